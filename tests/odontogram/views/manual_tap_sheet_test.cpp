// The manual tooth sheet in a small host over a chart of the document-database emulator.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "odontogram/findings_test_support.h"
#include "odontogram/views/manual_tap_sheet.h"
#include "odontogram/odontogram_test_support.h"
#include "ui/kv/kv_button.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace manual_tap_sheet_test {

namespace {

// The number is shared by repository(...) and seedPatient in loadChart, so the repository under
// test and the seeded patient p1 refer to the same person.
const char* kPersonalId = "19121212-1212";

class ManualSheetTest : public FindingsEmulatorTest {
 protected:
  // A fatal failure or a skip in the base SetUp only leaves that function, so it has to be asked
  // about here before anything is built on it. GoogleTest still runs TearDown after such an early
  // return, with repo null and sheet null.
  void SetUp() override {
    FindingsEmulatorTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(560, 900);
    repo = repository(kPersonalId);
  }
  // The sheet was given a reference to *repo, so it goes before the repository is disposed of and
  // freed. Deleting it by hand also takes it out of the window's children, so the window does not
  // delete it a second time. The base is torn down last.
  void TearDown() override {
    delete sheet;
    if (repo) repo->dispose();
    repo.reset();
    FindingsEmulatorTest::TearDown();
  }

  // A fatal assertion only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well. Tests that need stored findings seed them before the call and then wait
  // until forFdi shows them, as open reads the chart just once.
  void loadChart() {
    seedPatient("p1", kPersonalId);
    runTask(repo->load());
    ASSERT_TRUE(runTask(repo->firstSnapshot()));
  }
  // The sheet gets the first of the tooth's findings as the one to change, or none when the tooth
  // has no finding. Each call deletes the sheet before it, so a reference from an earlier call
  // must not be used afterwards, while closed and snacks go on counting across sheets.
  ManualTapSheet& open(int fdi) {
    const QList<Finding> shown = repo->forFdi(fdi);
    ManualTapSheet::Props props;
    props.fdi = fdi;
    props.actorId = QStringLiteral("clinicA");
    if (!shown.isEmpty()) props.existing = shown.front();
    // Closing is only counted and the sheet is not destroyed, so a test can still read its error
    // text after it has asked to close.
    props.onClose = [this] { ++closed; };
    props.showSnack = [this](const QString& text) { snacks << text; };
    delete sheet;
    sheet = new ManualTapSheet(*repo, props, &window);
    sheet->setGeometry(0, 0, 560, 900);
    sheet->show();
    window.show();
    return *sheet;
  }
  QAbstractButton* surface(ManualTapSheet& s, const char* letter) {
    for (QAbstractButton* b : s.surfaceButtons())
      if (b->text() == QLatin1String(letter)) return b;
    return nullptr;
  }
  // ASSERT_TRUE cannot be used in a function that returns a value, so a missing document is
  // recorded as a failure and an empty object is returned in its place.
  Json stored(const QString& id) {
    std::optional<Json> json = storedFinding("p1", id);
    EXPECT_TRUE(json.has_value()) << id.toStdString();
    return json.value_or(Json::object());
  }

  QWidget window;
  std::unique_ptr<FindingsRepository> repo;
  ManualTapSheet* sheet = nullptr;
  int closed = 0;
  QStringList snacks;
};

// Sorting by global x gives the letters as the eye meets them from left to right, whatever the
// order of the list or the layout direction. Two buttons at the same x have not been placed yet,
// and the text returned then matches no expected row.
QString letters(const QList<QAbstractButton*>& buttons) {
  QList<QAbstractButton*> sorted = buttons;
  std::sort(sorted.begin(), sorted.end(), [](QAbstractButton* a, QAbstractButton* b) {
    return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
  });
  QString out;
  int lastX = -1;
  for (QAbstractButton* b : sorted) {
    const int x = b->mapToGlobal(QPoint(0, 0)).x();
    if (x == lastX) return QStringLiteral("not laid out");
    lastX = x;
    out += b->text();
  }
  return out;
}

}  // namespace

TEST_F(ManualSheetTest, AnEmptyToothGetsANewManualFinding) {
  ASSERT_NO_FATAL_FAILURE(loadChart());
  ManualTapSheet& s = open(36);
  EXPECT_FALSE(s.selectedType().has_value());
  EXPECT_FALSE(s.addButton()->isEnabled());
  EXPECT_FALSE(s.showsDraftPill());
  EXPECT_EQ(s.historyTitle(), "");

  s.typeChip(FindingType::caries)->click();
  EXPECT_TRUE(s.addButton()->isEnabled());
  s.typeChip(FindingType::caries)->click();
  EXPECT_FALSE(s.addButton()->isEnabled()) << "tapping the chosen type again clears it";
  // The third tap chooses caries once more, as the second left no type and the add button
  // disabled.
  s.typeChip(FindingType::caries)->click();
  surface(s, "M")->click();
  surface(s, "O")->click();
  // The task is run directly instead of through a click on the button, so the save has ended
  // before the count and the stored document are read.
  runTask(s.add());
  EXPECT_EQ(closed, 1);
  ASSERT_EQ(repo->forFdi(36).size(), 1);
  const Finding saved = repo->forFdi(36).front();
  // The sheet was opened without an existing finding, so the id can only have been given on the
  // way to the store.
  EXPECT_FALSE(saved.id.isEmpty());
  const Json json = stored(saved.id);
  EXPECT_EQ(json["type"], "caries");
  EXPECT_EQ(json["surfaces"], Json::array({"M", "O"}));
  EXPECT_EQ(json["source"], "manual");
  EXPECT_EQ(json["createdBy"], "clinicA");

  // A crown drops its surfaces.
  ManualTapSheet& crown = open(46);
  crown.typeChip(FindingType::crown)->click();
  surface(crown, "M")->click();
  surface(crown, "D")->click();
  // The finding is only put together here and add is not run, so nothing is written for tooth 46.
  // Both surfaces were tapped, and the type alone decides that they are left out.
  EXPECT_TRUE(crown.findingToSave().surfaces.isEmpty());
}

// Only the type is changed in the sheet. The actor is clinicA, yet the finding must keep drOld as
// its creator and voice as its source, unlike a new finding, which gets clinicA and manual.
TEST_F(ManualSheetTest, ChangingAStoredFindingKeepsItsIdentityFlagAndNote) {
  seedFinding("p1", Json::parse(R"({"id":"f1","fdi":16,"type":"caries","surfaces":["O"],
      "createdAt":"2024-05-01T10:00:00Z","createdBy":"drOld","source":"voice","flagFollowUp":true,
      "note":"watch the margin","revision":1})"));
  ASSERT_NO_FATAL_FAILURE(loadChart());
  // The sheet takes its existing finding when it is opened, so opening before the finding has
  // arrived would test a new finding instead of a change.
  ASSERT_TRUE(spinUntil([&] { return repo->forFdi(16).size() == 1; }));
  ManualTapSheet& s = open(16);
  EXPECT_EQ(s.selectedType(), FindingType::caries);
  EXPECT_TRUE(surface(s, "O")->isChecked());
  s.typeChip(FindingType::restoration)->click();
  runTask(s.add());
  EXPECT_EQ(closed, 1);
  const Json json = stored("f1");
  EXPECT_EQ(json["type"], "restoration");
  EXPECT_EQ(json["surfaces"], Json::array({"O"}));
  EXPECT_EQ(json["createdBy"], "drOld");
  // This is the seeded instant, 10:00:00Z, written back with milliseconds. The comparison is of
  // text, so another time format would fail even if the time were the same.
  EXPECT_EQ(json["createdAt"], "2024-05-01T10:00:00.000Z");
  EXPECT_EQ(json["source"], "voice");
  // One save raises the seeded revision 1 to 2.
  EXPECT_EQ(json["revision"], 2);
  EXPECT_EQ(json["flagFollowUp"], true);
  EXPECT_EQ(json["note"], "watch the margin");
}

TEST_F(ManualSheetTest, AnAiDraftIsStoredAsTheUsersFindingUnderItsId) {
  Finding draft = findingOf(R"({"id":"odo_r1_24|caries|D","fdi":24,"type":"caries","surfaces":["D"],
      "createdAt":"2024-05-01T10:00:00Z","createdBy":"ai-draft","source":"voice","recordingId":"r1"})");
  // The draft is set before the chart is loaded and has to be there afterwards: open finds it
  // through forFdi(24) like a stored finding.
  repo->setSessionDrafts({draft});
  ASSERT_NO_FATAL_FAILURE(loadChart());
  ManualTapSheet& s = open(24);
  EXPECT_TRUE(s.showsDraftPill());
  runTask(s.add());
  const Json json = stored("odo_r1_24|caries|D");
  // Accepting the draft replaces ai-draft with the actor, while the id and the recording it came
  // from stay.
  EXPECT_EQ(json["createdBy"], "clinicA");
  EXPECT_EQ(json["recordingId"], "r1");
}

TEST_F(ManualSheetTest, TheSurfaceRowKeepsThePicturesLeftAndRight) {
  const struct {
    int fdi;
    Qt::LayoutDirection direction;
    const char* row;
  } cases[] = {{11, Qt::LeftToRight, "DIMBL"}, {36, Qt::LeftToRight, "MODBL"}, {11, Qt::RightToLeft, "DIMBL"},
               {36, Qt::RightToLeft, "MODBL"}, {21, Qt::LeftToRight, "MIDBL"}, {46, Qt::LeftToRight, "DOMBL"}};
  for (const auto& c : cases) {
    // The direction is set before the sheet is made, so the new child takes it over from the
    // window.
    window.setLayoutDirection(c.direction);
    ManualTapSheet& s = open(c.fdi);
    // Until the layout has run the buttons share one x, and letters would return its failure text.
    ASSERT_TRUE(spinUntil([&] { return s.surfaceButtons().front()->x() != s.surfaceButtons().back()->x(); }));
    EXPECT_EQ(letters(s.surfaceButtons()), c.row) << c.fdi << (c.direction == Qt::RightToLeft ? " rtl" : "");
  }
}

// Clearing works on the whole tooth and not just on the finding the sheet was opened with: open
// passes one finding, yet both on 36 go. Tooth 17 has none, so its sheet closes without a message,
// which gives three closings but two messages.
TEST_F(ManualSheetTest, HealthyClearsTheToothAndCountsWhatWent) {
  seedFinding("p1", Json::parse(R"({"id":"a","fdi":36,"type":"caries","createdAt":"2024-05-01T10:00:00Z"})"));
  seedFinding("p1", Json::parse(R"({"id":"b","fdi":36,"type":"watch","createdAt":"2024-05-02T10:00:00Z"})"));
  seedFinding("p1", Json::parse(R"({"id":"c","fdi":16,"type":"crown","createdAt":"2024-05-02T10:00:00Z"})"));
  ASSERT_NO_FATAL_FAILURE(loadChart());
  ASSERT_TRUE(spinUntil([&] { return repo->forFdi(36).size() == 2; }));
  runTask(open(36).markHealthy());
  runTask(open(16).markHealthy());
  runTask(open(17).markHealthy());
  EXPECT_EQ(snacks, (QStringList{"Tooth 36: cleared 2 findings.", "Tooth 16: cleared 1 finding."}));
  EXPECT_EQ(closed, 3);
  // The cleared finding keeps its document and is only marked as deleted, which is what lets the
  // history offer it again.
  EXPECT_EQ(stored("a")["deleted"], true);
}

TEST_F(ManualSheetTest, RestoringTheLastDeletedFindingRemovesTheHistory) {
  seedFinding("p1", Json::parse(R"({"id":"r","fdi":36,"type":"restoration","surfaces":["M","O"],
      "createdAt":"2024-05-01T10:00:00Z","deleted":true,"deletedAt":"2024-05-03T11:45:00Z","deletedByName":"Dr Berg"})"));
  ASSERT_NO_FATAL_FAILURE(loadChart());
  ASSERT_TRUE(spinUntil([&] { return repo->deletedForFdi(36).size() == 1; }));
  ManualTapSheet& s = open(36);
  EXPECT_EQ(s.historyTitle(), "HISTORY · 1 DELETED");
  s.expandHistory();
  EXPECT_EQ(s.historyRows(), QStringList{"Restoration · MO"});
  // The assertion must be fatal, since front() on an empty list is undefined.
  ASSERT_EQ(s.restoreButtons().size(), 1);
  // A click gives no task to run to its end, so the result is awaited through the history title,
  // which turns empty when no deleted finding is left.
  s.restoreButtons().front()->click();
  ASSERT_TRUE(spinUntil([&] { return s.historyTitle().isEmpty(); }));
  EXPECT_EQ(repo->forFdi(36).size(), 1);
  EXPECT_EQ(closed, 0) << "the sheet stays open";
}

// A change the chart did not write keeps the sheet open with the error.
TEST_F(ManualSheetTest, AChangeThatIsNotWrittenKeepsTheSheetOpen) {
  // The sheet is opened before loadChart, so both adding and clearing are refused for want of a
  // loaded chart.
  ManualTapSheet& early = open(36);
  early.typeChip(FindingType::caries)->click();
  runTask(early.add());
  runTask(early.markHealthy());
  EXPECT_EQ(closed, 0) << "the chart has not loaded";
  EXPECT_EQ(early.errorText(), "Couldn't save to the odontogram — try again");

  ASSERT_NO_FATAL_FAILURE(loadChart());
  // The rules change only after the chart has loaded, so this failure comes from the refused write
  // and not from the cause tested above.
  runTask(emulator->setRules(kReadOnly));
  ManualTapSheet& s = open(36);
  s.typeChip(FindingType::caries)->click();
  runTask(s.add());
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(s.errorText(), "Couldn't save to the odontogram — try again");
  EXPECT_TRUE(s.addButton()->isEnabled()) << "the dentist can try again";

  runTask(emulator->setRules(kAllowAll));
  // The same sheet is used again without choosing a type, so the choice must have outlived the
  // failed save. Success also clears the old error.
  runTask(s.add());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(s.errorText(), "");
}

TEST(ManualSheetDrag, FollowsThePointerBetweenTheLimitsAndIsDraggedAwayBelowHalfTheLowest) {
  struct Case {
    double toY;
    double shown;
    bool away;
  };
  // A window 1000 high, the sheet at 62 %, grabbed at y = 500.
  const Case cases[] = {
      {300, 0.82, false},  // up by a fifth
      {100, 0.92, false},  // no higher than 92 %
      {700, 0.42, false},
      {800, 0.40, false},  // no lower than 40 % while held...
      {850, 0.40, false},  // ...and 27 % asked for is not yet away
      {950, 0.40, true},   // 17 %: less than half of 40 %
  };
  // The share asked for is 0.62 + (500 - y) / 1000. moveTo returns it held between 0.40 and 0.92,
  // while release judges the value before it is held: y = 850 asks for 0.27 and stays, y = 950
  // asks for 0.17, below 0.20, and goes away.
  for (const Case& c : cases) {
    ManualSheetDrag drag;
    drag.begin(500, ManualSheetDrag::kOpen);
    EXPECT_NEAR(drag.moveTo(c.toY, 1000), c.shown, 1e-9) << c.toY;
    EXPECT_EQ(drag.release(), c.away) << c.toY;
    EXPECT_FALSE(drag.dragging());
  }
  ManualSheetDrag idle;
  EXPECT_DOUBLE_EQ(idle.moveTo(0, 1000), ManualSheetDrag::kOpen) << "no drag without a press";
  EXPECT_FALSE(idle.release());
}

TEST_F(ManualSheetTest, TheOpenedSheetIsDraggedByItsTopAndAwayItCloses) {
  ASSERT_NO_FATAL_FAILURE(loadChart());
  window.show();
  bool done = false;
  // The lambda captures nothing on purpose. Parameters are copied into the coroutine's frame, but
  // captures would live in the lambda object, which is gone at the end of this statement while the
  // coroutine still waits. The returned task is dropped too, so done is the only sign that it has
  // ended.
  [](QWidget* context, FindingsRepository* r, bool* finished) -> Task<void> {
    co_await showManualTapSheet(context, QStringLiteral("clinicA"), std::nullopt, 36, {}, *r);
    *finished = true;
  }(&window, repo.get(), &done);
  ManualTapSheet* shown = nullptr;
  // The heights measured below mean something only once both the sheet and its parent have been
  // laid out.
  ASSERT_TRUE(spinUntil([&] {
    shown = window.findChild<ManualTapSheet*>();
    return shown && shown->isVisible() && shown->height() > 0 && shown->parentWidget()->height() > 0;
  }));
  const int frameHeight = shown->parentWidget()->height();
  const int before = shown->height();
  const QPointF grab = shown->mapToGlobal(QPointF(shown->width() / 2.0, 10));
  // Positions are kept in global coordinates and mapped at each send, because the sheet's own
  // origin moves when its height changes. A point fixed in the sheet would drift with it.
  auto send = [&](QEvent::Type type, QPointF global) {
    QMouseEvent e(type, shown->mapFromGlobal(global), global, Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown, &e);
  };

  // A press below the handle's strip drags nothing.
  send(QEvent::MouseButtonPress, shown->mapToGlobal(QPointF(shown->width() / 2.0, 200)));
  send(QEvent::MouseMove, shown->mapToGlobal(QPointF(shown->width() / 2.0, 0)));
  send(QEvent::MouseButtonRelease, shown->mapToGlobal(QPointF(shown->width() / 2.0, 0)));
  EXPECT_EQ(shown->height(), before);

  send(QEvent::MouseButtonPress, grab);
  send(QEvent::MouseMove, grab - QPointF(0, 100));
  // The sheet grows by the 100 pixels moved, unless 92 % of the frame comes first. One pixel is
  // allowed for rounding.
  EXPECT_NEAR(shown->height(), std::min(before + 100, qRound(frameHeight * 0.92)), 1);
  // A whole frame height downwards asks for a share below zero. The sheet stays at 40 % while it
  // is held and closes only on the release.
  send(QEvent::MouseMove, grab + QPointF(0, frameHeight));
  EXPECT_NEAR(shown->height(), qRound(frameHeight * 0.40), 1) << "held at its lowest";
  EXPECT_FALSE(done);
  send(QEvent::MouseButtonRelease, grab + QPointF(0, frameHeight));
  EXPECT_TRUE(spinUntil([&] { return done; })) << "dragged away, the sheet closes";
}

// A host loop that deletes what was scheduled for deletion as soon as it has processed the events
// (as QTest's waits do) removes the closed overlay before anything posted to it: the wait for the
// sheet must still end.
TEST_F(ManualSheetTest, TheWaitForTheSheetEndsWhenTheOverlayIsDeletedFirst) {
  ASSERT_NO_FATAL_FAILURE(loadChart());
  window.show();
  for (const bool deleteOnly : {false, true}) {
    SCOPED_TRACE(deleteOnly ? "deleted without closing" : "closed");
    bool done = false;
    [](QWidget* context, FindingsRepository* r, bool* finished) -> Task<void> {
      Task<void> sheet = showManualTapSheet(context, QStringLiteral("clinicA"), std::nullopt, 36, {}, *r);
      co_await std::move(sheet);
      *finished = true;
    }(&window, repo.get(), &done);
    ModalOverlay* overlay = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      overlay = window.findChild<ModalOverlay*>();
      return overlay && overlay->content() && !overlay->content()->graphicsEffect();
    }));
    if (deleteOnly)
      delete overlay;
    else
      overlay->close();
    // The 15 seconds are only an upper limit, as the wait returns once done is set. The coroutine
    // must end in both rounds, also when the overlay is destroyed without close() having been
    // called.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    // The second round looks for its overlay with findChild, so the first must be gone or it could
    // be found again.
    EXPECT_TRUE(spinUntil([&] { return !window.findChild<ModalOverlay*>(); }));
  }
}

}  // namespace manual_tap_sheet_test
