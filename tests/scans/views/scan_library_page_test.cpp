// The scan library tab offscreen, over the document-database emulator and loopback upload peers:
// its states, day groups, rows, master and detail at the narrow width, search, upload and the
// change of the signed-in user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTemporaryDir>
#include <QTimeZone>
#include <deque>

#include "base/time/app_clock.h"
#include "cloud/firestore/fs_paths.h"
#include "scans/views/scan_detail_page.h"
#include "scans/views/scan_library_page.h"
#include "scans/views/scan_library_widgets.h"
#include "scans/views/scan_picture.h"
#include "scans/views/scan_views_support.h"
#include "support/emulator_client_fixture.h"
#include "support/loopback_http_server.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_search_field.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_spinner.h"
#include "ui/kv/kv_text_field.h"
#include "ui/widgets/file_picker.h"
#include "ui/widgets/file_picker_view.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scan_library_page_test {

using namespace scan_views_test;

namespace {

// The fixed "now" of these tests, in local time because day labels and row times are local. A
// result 60 seconds older shows as 16:29 today and one 3600 seconds older as 15:30.
const QDateTime kNow(QDate(2025, 3, 7), QTime(16, 30), Qt::LocalTime);

// Answers each pick with the next scripted file (none: the user cancels), when the test says so.
class ScriptedPicker : public FilePicker {
 public:
  // Records the request, then takes the next answer off the queue. An empty queue and a queued
  // empty optional both act as a cancelled dialog. There is no co_await inside, so the pick does
  // not suspend and tests can look at the outcome straight after the click.
  Task<std::optional<PickedFile>> pickFile(QWidget*, Request request) override {
    requests.append(request);
    std::optional<PickedFile> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    co_return answer;
  }
  std::deque<std::optional<PickedFile>> answers;
  QList<Request> requests;
};

// Puts the library page on the emulator with a fixed clock. Documents reach the page through its
// watch of the database, uploads go through `service` and `target`, pictures come from the storage
// fake, and `users` announces who is signed in.
class ScanLibraryPageTest : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A fatal failure in the base's SetUp only returns from that function, so it has to be asked
    // for here before going on.
    if (HasFatalFailure()) return;
    AppClock::setNowForTesting([] { return kNow; });
  }
  void TearDown() override {
    // The clock override is global, so it is cleared after each test or the fixed date would reach
    // tests that run later in the same process.
    AppClock::setNowForTesting({});
    EmulatorClientFixture::TearDown();
  }

  // The width is left to the test because it decides between the narrow and the wide form of the
  // page. The window is not shown yet; open() does that once the page is in place.
  struct Window {
    explicit Window(int width, const QString& language = QStringLiteral("en")) {
      theme_install::install(AppTheme::forBrightness(Brightness::Light), &widget);
      AppLocalizationsScope::install(&widget, lookupAppLocalizations(language));
      widget.resize(width, 800);
      messenger = new SnackMessenger(&widget);
      messenger->setDisplayDuration(60'000);
    }
    QWidget widget;
    SnackMessenger* messenger;
  };

  // Returns without waiting for the first list, so a test can still see the waiting view. Tests
  // that need documents spin until the rows are there.
  ScanLibraryPage* open(Window& window) {
    ScanLibraryPage::Services services;
    services.repo.allowLoopbackHttpUploads = true;
    services.repo.http = http.get();
    services.repo.db = db.get();
    // The page learns about the user in two ways: it can ask this function at any time, and the
    // userChanges stream tells it of a change. Tests can move the first without the second.
    services.repo.currentUid = [uid = uid] { return *uid; };
    services.repo.signedUploadServiceUrl = service.url(QStringLiteral("/"));
    services.repo.ids = &ids;
    services.repo.storage = storage.client.get();
    services.picker = &picker;
    services.userChanges = users.stream();
    auto* page = new ScanLibraryPage(std::move(services), &window.widget);
    // No layout places the page in the window, so it gets the window's size by hand. This comes
    // before showing, since the width decides which form the page takes.
    page->setGeometry(window.widget.rect());
    window.widget.show();
    page->show();
    return page;
  }

  void writeResult(const QString& id, std::optional<QDateTime> detectedAt, const QString& text,
                   const QString& owner = QStringLiteral("u1")) {
    DocMap metadata{{"ownerUid", owner}};
    // The owner's watch lists only detected results; a missing time is stored as something else.
    metadata.insert("detectedAt", detectedAt ? DocValue(detectedAt->toUTC()) : DocValue(QStringLiteral("pending")));
    runTask(FsPaths::extractedText(*db).doc(id).set(
        DocMap{{"file", QStringLiteral("gs://b/users/%1/scans/%2.jpg").arg(owner, id)}, {"text", text}, {"metadata", metadata}}));
  }

  static QStringList rowTitles(ScanLibraryPage* page) {
    QStringList out;
    for (ScanLibraryRow* row : page->rows()) out.append(row->props().title);
    return out;
  }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

  // The value is set before the change is announced, so a page that reacts by asking for the
  // current user already gets the new one.
  void signIn(const std::optional<QString>& who) {
    *uid = who;
    users.add(who);
  }

  std::shared_ptr<std::optional<QString>> uid = std::make_shared<std::optional<QString>>(QStringLiteral("u1"));
  StreamController<std::optional<QString>> users;
  ScriptedPicker picker;
  StorageTestEnv storage;
  LoopbackHttpServer service;
  LoopbackHttpServer target;
  PendingScanIds ids;
};

}  // namespace

TEST_F(ScanLibraryPageTest, SignedOutShowsTheLockAndNoUpload) {
  *uid = std::nullopt;
  Window window(1280);
  ScanLibraryPage* page = open(window);
  // Checked without waiting: a page made with nobody signed in must start with the lock and not
  // pass through the spinner first.
  EXPECT_EQ(page->view(), ScanLibraryPage::View::signedOut);
  EXPECT_FALSE(page->uploadButton());
  EXPECT_EQ(page->header()->subtitle()->text(), "Health declarations, referrals & consents");
  auto* title = page->findChild<QLabel*>(QStringLiteral("scanStatusTitle"));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "Please sign in first");
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("scanStatusIcon"))->property("codePoint").toUInt(), 0xE897u);
  // The message wraps onto as many lines as it needs, none of them cut off.
  auto* message = page->findChild<QLabel*>(QStringLiteral("scanStatusMessage"));
  ASSERT_TRUE(message);
  // The height a wrapping label needs depends on its width, so the comparison below means
  // something only after the layout has given the label one.
  ASSERT_TRUE(spinUntil([&] { return message->isVisible() && message->width() > 0; }));
  EXPECT_GE(message->height(), message->heightForWidth(message->width())) << message->width();
}

TEST_F(ScanLibraryPageTest, WaitsWithASpinnerThenShowsTheEmptyOrFailedCard) {
  Window window(1280);
  ScanLibraryPage* page = open(window);
  // Before the first list: the count for none and a spinner.
  EXPECT_EQ(page->view(), ScanLibraryPage::View::waiting);
  EXPECT_EQ(page->header()->subtitle()->text(), "0 documents \u00B7 newest first \u00B7 health declarations, referrals & consents");
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("scanLibraryWaiting")));
  ASSERT_TRUE(spinUntil([&] { return page->view() == ScanLibraryPage::View::empty; }));
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("scanStatusIcon"))->property("codePoint").toUInt(), 0xE5FAu);
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("scanStatusTitle"))->text(), "No scans yet");

  // A watch the database refuses: the same card with the error icon, no error text.
  runTask(emulator->setRules(kDenyAll));
  Window other(1280);
  // A new page is opened because its watch then starts under the refusing rules, while the first
  // page's watch began before them.
  ScanLibraryPage* failing = open(other);
  ASSERT_TRUE(spinUntil([&] { return failing->view() == ScanLibraryPage::View::failed; }));
  EXPECT_EQ(failing->findChild<QWidget*>(QStringLiteral("scanStatusIcon"))->property("codePoint").toUInt(), 0xE000u);
  // The title is the same as for an empty library, so the icon and the view value are what tell
  // the two apart.
  EXPECT_EQ(failing->findChild<QLabel*>(QStringLiteral("scanStatusTitle"))->text(), "No scans yet");
}

// Grouping walks the list in order and starts a group when the day changes. Here a is today, b
// yesterday and c today again, so c opens a second "Today" instead of joining a. d is older and
// gets a written-out date; e has no time and falls to the fallback day.
TEST_F(ScanLibraryPageTest, GroupsOnlyConsecutiveDaysAndPlacesUndatedOnTheEpochsDay) {
  const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QStringLiteral("en"));
  const AppLocalizations& l10n = *english;
  auto doc = [](const QString& id, std::optional<QDateTime> at) {
    DocMap data{{"text", id}};
    // Times go in as UTC while the expected labels are local days, so the grouping has to convert
    // back before it compares dates.
    if (at) data.insert("metadata", DocMap{{"detectedAt", at->toUTC()}});
    return document(std::move(data), id);
  };
  const ScannedDocumentList list{doc("a", QDateTime(kNow.date(), QTime(9, 0), Qt::LocalTime)),
                                 doc("b", QDateTime(kNow.date().addDays(-1), QTime(12, 0), Qt::LocalTime)),
                                 doc("c", QDateTime(kNow.date(), QTime(8, 0), Qt::LocalTime)),
                                 doc("d", QDateTime(QDate(2025, 3, 3), QTime(8, 0), Qt::LocalTime)), doc("e", {})};
  const QList<ScanLibraryPage::DayGroup> groups = ScanLibraryPage::groupByDay(list, l10n);
  QStringList labels;
  for (const auto& g : groups) labels << g.label;
  // The expected label is computed and not written out, because the local date of the epoch
  // depends on the time zone: west of UTC it is still December 31. The literal check below
  // therefore runs only where the offset is zero or more.
  const QString epochDay = ScanLibraryPage::dayLabel(scanned_document::fallbackScannedDocumentDetectedAt(), l10n);
  EXPECT_EQ(labels, (QStringList{"Today", "Yesterday", "Today", "Monday, March 3", epochDay}));
  if (QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime).offsetFromUtc() >= 0) {
    EXPECT_EQ(epochDay, "Thursday, January 1");
  }
  // The date's word order and lower-case names come from the language passed in, so the label does
  // not depend on the language of the machine.
  EXPECT_EQ(ScanLibraryPage::dayLabel(QDateTime(QDate(2025, 3, 3), QTime(8, 0), Qt::LocalTime),
                                      *lookupAppLocalizations(QStringLiteral("sv"))),
            "m\u00E5ndag 3 mars");
}

// Lines are trimmed and empty ones dropped before the split. "A\n \nB\n  C  " gives A, B and C: A
// is the title and "B · C" the snippet. A single line leaves nothing over, and the row then shows
// its replacement text in italics.
TEST_F(ScanLibraryPageTest, RowsTakeTheFirstLineAsTitleAndTheRestAsSnippet) {
  struct Case {
    const char* name;
    DocMap data;
    QString title;
    QString snippet;  // as shown
    bool italic;
  };
  const Case cases[] = {
      {"one line", DocMap{{"text", "  Referral  "}}, "Referral", "No text extracted", true},
      {"blank lines dropped", DocMap{{"text", "A\n \nB\n  C  "}}, "A", "B \u00B7 C", false},
      {"no text, a file", DocMap{{"text", ""}, {"file", "gs://b/x/page.jpg"}}, "page.jpg", "No text extracted", true},
      {"nothing at all", DocMap{}, "(no text recognized)", "No text extracted", true},
  };
  Window window(800);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScannedDocumentRef d = document(c.data);
    // The title falls back in steps: the first text line, then the file name, then a fixed phrase.
    // A document whose text is empty but which has a file gets "page.jpg".
    const QString title = d->hasText() ? d->firstTextLine() : (d->filename().isEmpty() ? QStringLiteral("(no text recognized)") : d->filename());
    EXPECT_EQ(title, c.title);
    // The row is built directly, without a page or a list, so these checks cover only what it
    // shows for the given values.
    ScanLibraryRow row({.title = title,
                        .meta = QString(),
                        .snippet = ScanLibraryPage::snippetFor(*d),
                        .emptySnippet = QStringLiteral("No text extracted")},
                       &window.widget);
    EXPECT_EQ(row.shownSnippet(), c.snippet);
    EXPECT_EQ(row.snippetIsItalic(), c.italic);
  }
}

TEST_F(ScanLibraryPageTest, NarrowWindowsOpenTheDetailPageWideOnesFillThePane) {
  writeResult("new", kNow.addSecs(-60), "Referral\nTooth 16");
  writeResult("old", kNow.addSecs(-3600), "Consent\nSigned");
  // The two widths lie on either side of the limit: one below it is narrow, the limit itself is
  // already wide.
  for (int width : {kKvNarrowBelow - 1, kKvNarrowBelow}) {
    SCOPED_TRACE(width);
    Window window(width);
    ScanLibraryPage* page = open(window);
    ASSERT_TRUE(spinUntil([&] { return page->rows().size() == 2; }));
    // The newest comes first: "new" was detected at 16:29 and "old" at 15:30.
    EXPECT_EQ(rowTitles(page), (QStringList{"Referral", "Consent"}));
    EXPECT_EQ(page->header()->subtitle()->text(), "2 documents \u00B7 newest first \u00B7 health declarations, referrals & consents");
    EXPECT_EQ(page->rows()[1]->props().meta, "15:30 \u00B7 1 page");
    const bool narrow = width < kKvNarrowBelow;
    if (narrow) {
      EXPECT_FALSE(page->detail());
      EXPECT_FALSE(page->rows()[0]->props().selected);
      click(page->rows()[1]);
      ASSERT_TRUE(spinUntil([&] { return ModalOverlay::find(&window.widget, QString::fromLatin1(ScanDetailPage::kRouteName)); }));
      // In a narrow window the tap opens a page over the list and leaves no choice behind, so no
      // row is marked.
      EXPECT_FALSE(page->selectedId());
      continue;
    }
    ASSERT_TRUE(page->detail());
    // Nobody has chosen yet, but in a wide window the first document fills the pane and its row is
    // marked.
    EXPECT_TRUE(page->rows()[0]->props().selected);
    EXPECT_EQ(page->detail()->titleLabel()->text(), "Referral");
    EXPECT_EQ(page->detail()->metaLabel()->text(), "Today \u00B7 16:29");
    // Sets up the check after the next click: choosing another document must bring the pane back
    // to its text, whatever segment was open before.
    page->detail()->setSegment(QStringLiteral("image"));
    EXPECT_EQ(page->detail()->segments()->props().selectedId, "image");
    click(page->rows()[1]);
    // The size is asked first because the update may replace the list, and reading the second row
    // of a shorter one would be out of range.
    ASSERT_TRUE(spinUntil([&] { return page->rows().size() == 2 && page->rows()[1]->props().selected; }));
    EXPECT_FALSE(page->rows()[0]->props().selected);
    EXPECT_EQ(page->detail()->titleLabel()->text(), "Consent");
    EXPECT_EQ(page->detail()->segment(), "text");
    EXPECT_FALSE(ModalOverlay::find(&window.widget, QString::fromLatin1(ScanDetailPage::kRouteName)));

    // A search that hides the chosen document keeps it in the pane; the line keeps the spaces.
    QTest::keyClicks(page->searchField()->editor(), QStringLiteral(" zz "));
    ASSERT_TRUE(page->noMatchLabel());
    EXPECT_EQ(page->noMatchLabel()->text(), "No documents match \u201C zz \u201D.");
    EXPECT_TRUE(page->rows().isEmpty());
    // This document was chosen by a click, so the search does not move the pane away from it.
    // Without a choice the pane follows the first match, as the test on hidden rows shows.
    EXPECT_EQ(page->detail()->titleLabel()->text(), "Consent");
    // Copy puts the text on the clipboard and says so with the check icon.
    click(page->detail()->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Consent\nSigned");
    ASSERT_TRUE(spinUntil([&] { return window.messenger->currentText() == "Copied to clipboard"; }));
    ASSERT_TRUE(window.messenger->currentIcon());
    EXPECT_EQ(window.messenger->currentIcon()->glyph, SnackIcon::success().glyph);
  }
}

// The pane's picture is fetched once for its document: a search that keeps the document and a
// new list neither ask for it again nor put the spinner back.
TEST_F(ScanLibraryPageTest, ThePanesPictureStaysThroughSearchAndListUpdates) {
  // The object lies at the address that writeResult() builds for "new", and the token is set as
  // well, so that the pane's picture can reach the shown state.
  storage.fake.putObject("b", "users/u1/scans/new.jpg", jpegBytes(), "image/jpeg");
  storage.fake.setDownloadTokens("b", "users/u1/scans/new.jpg", "tok");
  writeResult("new", kNow.addSecs(-60), "Referral\nTooth 16");
  Window window(kKvNarrowBelow + 200);
  ScanLibraryPage* page = open(window);
  ASSERT_TRUE(spinUntil([&] { return page->rows().size() == 1 && page->detail(); }));
  page->detail()->setSegment(QStringLiteral("image"));
  ASSERT_TRUE(spinUntil([&] {
    return page->detail()->picture() && page->detail()->picture()->state() == ScanPictureView::State::shown;
  }));
  // The guarded pointer becomes null if the view is deleted. That tells a kept view from a new one
  // that happens to get the same address.
  const QPointer<ScanPictureView> picture = page->detail()->picture();
  const qsizetype asked = storage.fake.requests().size();

  // "Refer" matches the first document but not the one written next, so the list grows while the
  // visible rows do not change.
  QTest::keyClicks(page->searchField()->editor(), QStringLiteral("Refer"));
  writeResult("old", kNow.addSecs(-3600), "Consent\nSigned");
  timers.advance(std::chrono::seconds(30));
  // One row but a count starting with 2: the header counts all documents, not the matches. The
  // count is also the sign that the new list has reached the page.
  ASSERT_TRUE(spinUntil([&] { return page->rows().size() == 1 && page->header()->subtitle()->text().startsWith("2 "); }));
  // Lets work that the update queued run first, so that a late rebuild of the pane would show in
  // the checks below.
  QApplication::processEvents();
  EXPECT_EQ(page->detail()->picture(), picture.data());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->state(), ScanPictureView::State::shown);
  EXPECT_FALSE(page->detail()->imageSpinner());
  // An unchanged request count shows that the picture was not fetched again, which the shown state
  // alone would not prove.
  EXPECT_EQ(storage.fake.requests().size(), asked);
  EXPECT_EQ(page->detail()->segment(), "image");
}

// A search hides and shows the rows the list already has: the matches in order under their days,
// the first match in the pane while nothing is chosen, and every row the same one again after.
TEST_F(ScanLibraryPageTest, ASearchHidesAndShowsTheRowsItAlreadyHas) {
  writeResult("r1", kNow.addSecs(-60), "Referral\nTooth 16");
  writeResult("c1", kNow.addDays(-1), "Consent\nSigned");
  writeResult("r2", kNow.addDays(-1).addSecs(-3600), "Referral\nTooth 26");
  Window window(kKvNarrowBelow + 200);
  ScanLibraryPage* page = open(window);
  ASSERT_TRUE(spinUntil([&] { return page->rows().size() == 3; }));
  // Remembers each row object under its name, so that after every search the rows can be compared
  // by address and not just by content.
  QHash<QString, ScanLibraryRow*> made;
  for (ScanLibraryRow* row : page->rows()) made.insert(row->objectName(), row);
  const auto shownIds = [&] {
    QStringList out;
    for (ScanLibraryRow* row : page->rows()) out << row->objectName().mid(QStringLiteral("scanRow_").size());
    return out;
  };
  // The cases run one after another on the same page. "tooth 26" finds r2 by its second line and
  // in another letter case, so the search covers the whole text. r1 is then hidden, and "Today"
  // goes with it, since a day without rows has no label. The last, empty search must restore the
  // first state in full.
  struct Case {
    QString search;
    QStringList rows;
    QStringList days;
    QString selected;  // empty: no row is marked
  };
  const QList<Case> cases = {
      {QString(), {"r1", "c1", "r2"}, {"Today", "Yesterday"}, "r1"},
      {QStringLiteral("tooth 26"), {"r2"}, {"Yesterday"}, "r2"},
      {QStringLiteral("referral"), {"r1", "r2"}, {"Today", "Yesterday"}, "r1"},
      {QStringLiteral("consent"), {"c1"}, {"Yesterday"}, "c1"},
      {QStringLiteral("zz"), {}, {}, QString()},
      {QString(), {"r1", "c1", "r2"}, {"Today", "Yesterday"}, "r1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search.toStdString());
    page->setSearchText(c.search);
    // There is no waiting after setSearchText(): rows, day labels and marks have to be right when
    // it returns.
    EXPECT_EQ(shownIds(), c.rows);
    EXPECT_EQ(page->groupLabels(), c.days);
    EXPECT_EQ(page->noMatchLabel() != nullptr, c.rows.isEmpty());
    for (ScanLibraryRow* row : page->rows()) {
      EXPECT_EQ(made.value(row->objectName()), row) << "the row is the one the list made";
      // Checks both directions: the expected row is marked and the others are not. r1 and r2 share
      // the title "Referral", so the pane's title alone could not tell them apart.
      EXPECT_EQ(row->props().selected, row->objectName() == QStringLiteral("scanRow_") + c.selected);
    }
    if (!c.selected.isEmpty()) {
      ASSERT_TRUE(page->detail());
      EXPECT_EQ(page->detail()->titleLabel()->text(), c.selected == u"c1" ? "Consent" : "Referral");
    }
  }
}

TEST_F(ScanLibraryPageTest, AnotherUserOrSignOutDropsListSelectionAndSearchAtOnce) {
  writeResult("mine", kNow.addSecs(-60), "Mine");
  writeResult("theirs", kNow.addSecs(-60), "Theirs", QStringLiteral("u2"));
  Window window(1280);
  ScanLibraryPage* page = open(window);
  ASSERT_TRUE(spinUntil([&] { return page->rows().size() == 1; }));
  // Gives the page a choice and a search to lose; without them the checks after the change of user
  // would pass on an untouched page.
  page->select(QStringLiteral("mine"));
  page->setSearchText(QStringLiteral("mi"));
  EXPECT_EQ(page->searchField()->editor()->text(), "mi");

  signIn(QStringLiteral("u2"));
  // Asked straight after the announcement, with no event loop in between. The first user's
  // documents, choice and search must be gone before the second user's list arrives, not when it
  // replaces them.
  EXPECT_TRUE(page->documents().isEmpty());
  EXPECT_FALSE(page->selectedId());
  EXPECT_TRUE(page->searchText().isEmpty());
  EXPECT_FALSE(page->detail());
  EXPECT_EQ(page->view(), ScanLibraryPage::View::waiting);
  ASSERT_TRUE(spinUntil([&] { return page->rows().size() == 1; }));
  EXPECT_EQ(rowTitles(page), QStringList{"Theirs"});
  EXPECT_TRUE(page->searchField()->editor()->text().isEmpty());

  // Signing out goes directly to the lock, without a waiting view, because there is no list to
  // wait for.
  signIn(std::nullopt);
  EXPECT_EQ(page->view(), ScanLibraryPage::View::signedOut);
  EXPECT_TRUE(page->documents().isEmpty());
  EXPECT_FALSE(page->uploadButton());
}

TEST_F(ScanLibraryPageTest, UploadsAChosenPictureAndListsItsResultLater) {
  Window window(1280);
  ScanLibraryPage* page = open(window);
  ASSERT_TRUE(spinUntil([&] { return page->view() == ScanLibraryPage::View::empty; }));

  // Cancelled: nothing is sent, nothing is said.
  picker.answers.push_back(std::nullopt);
  click(page->uploadButton());
  ASSERT_EQ(picker.requests.size(), 1);
  EXPECT_EQ(picker.requests[0].extensions, (QStringList{"jpg", "jpeg"}));
  EXPECT_TRUE(holdsFor(200, [&] { return window.messenger->currentText().isEmpty() && !page->isUploading(); }));
  EXPECT_TRUE(service.requests().isEmpty());

  // Granted and stored: the button is off meanwhile, "Upload started" after.
  service.enqueue(ScriptedResponse::json(
      200, QStringLiteral(R"({"uploadUrl":"%1","gsUri":"gs://b/users/u1/scans/up.jpg"})")
               .arg(target.url(QStringLiteral("/put?sig=1")).toString())
               .toUtf8()));
  // The grant and this answer are queued before the click, since the requests may arrive as soon
  // as the upload starts.
  target.enqueue(ScriptedResponse{200, {}});
  picker.answers.push_back(PickedFile{QStringLiteral("page.jpg"), jpegBytes()});
  click(page->uploadButton());
  // The upload state is set within the click itself, which leaves no moment in which a second
  // click could start another upload.
  EXPECT_TRUE(page->isUploading());
  EXPECT_FALSE(page->uploadButton()->isEnabled());
  ASSERT_TRUE(spinUntil([&] { return !page->isUploading(); }));
  EXPECT_EQ(window.messenger->currentText(), "Upload started \u2014 text appears here once OCR finishes.");
  EXPECT_EQ(window.messenger->currentIcon()->glyph, SnackIcon::success().glyph);
  EXPECT_TRUE(page->uploadButton()->isEnabled());
  ASSERT_EQ(target.requests().size(), 1);
  EXPECT_EQ(target.requests()[0].body, jpegBytes());

  // The upload adds no row of its own. The row appears when the result document is written and the
  // page's watch delivers it, which is why the message speaks of text that comes later.
  writeResult("up", kNow, "Uploaded page");
  ASSERT_TRUE(spinUntil([&] { return page->rows().size() == 1; }));
  EXPECT_EQ(rowTitles(page), QStringList{"Uploaded page"});
}

// The two cases fail at different points: one before any request, for lack of a user, the other
// after a successful grant, when the storage target answers 403. Both must end with the error icon
// and with the page no longer uploading.
TEST_F(ScanLibraryPageTest, UploadFailuresSayWhyWithTheErrorIcon) {
  struct Case {
    const char* name;
    bool signOutFirst;
    QString message;
  };
  const Case cases[] = {
      {"signed out after the page was made", true, "Please sign in first"},
      // The service's own answer ("403 denied") goes to the log, not to the screen.
      {"the PUT is refused", false, "Scan failed: The scan service is not available right now. Try again later."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *uid = QStringLiteral("u1");
    Window window(1280);
    // The page is opened while the user is still signed in. That is why the upload button exists
    // in the signed-out case and the missing user shows only when the upload begins.
    ScanLibraryPage* page = open(window);
    ASSERT_TRUE(spinUntil([&] { return page->view() == ScanLibraryPage::View::empty; }));
    if (c.signOutFirst) {
      *uid = std::nullopt;  // the page has not heard of it yet
    } else {
      service.enqueue(ScriptedResponse::json(
          200, QStringLiteral(R"({"uploadUrl":"%1","gsUri":"gs://b/x.jpg"})")
                   .arg(target.url(QStringLiteral("/put")).toString())
                   .toUtf8()));
      target.enqueue(ScriptedResponse{403, "denied"});
    }
    picker.answers.push_back(PickedFile{QStringLiteral("page.jpg"), jpegBytes()});
    click(page->uploadButton());
    ASSERT_TRUE(spinUntil([&] { return window.messenger->currentText() == c.message; }));
    EXPECT_EQ(window.messenger->currentIcon()->glyph, SnackIcon::failure().glyph);
    // The message can appear a little before the upload state is cleared, so the end is waited for
    // separately. It also means that no upload is left running when the window goes.
    ASSERT_TRUE(spinUntil([&] { return !page->isUploading(); }));
  }
}


// A slow upload says that it runs: a turning spinner and a line beside the (disabled) button until
// it ends; the dialog opens in the user's pictures folder, not the program's working folder.
TEST_F(ScanLibraryPageTest, ASlowUploadShowsThatItRunsAndTheDialogOpensInThePictures) {
  Window window(1280);
  ScanLibraryPage* page = open(window);
  ASSERT_TRUE(spinUntil([&] { return page->view() == ScanLibraryPage::View::empty; }));
  // Looked up anew on each call, because the widget may come and go with the upload and a kept
  // pointer could outlive it.
  auto progress = [&] { return page->findChild<QWidget*>(QStringLiteral("scanUploadProgress")); };
  EXPECT_FALSE(progress());

  service.enqueue(ScriptedResponse::json(
      200, QStringLiteral(R"({"uploadUrl":"%1","gsUri":"gs://b/users/u1/scans/up.jpg"})")
               .arg(target.url(QStringLiteral("/put?sig=1")).toString())
               .toUtf8()));
  ScriptedResponse slow{200, {}};
  // The delay sits on the storage target, so the grant is quick and the upload itself stays open
  // long enough to look at spinner, text and button.
  slow.delayMs = 1500;
  target.enqueue(slow);
  picker.answers.push_back(PickedFile{QStringLiteral("page.jpg"), jpegBytes()});
  click(page->uploadButton());
  ASSERT_EQ(picker.requests.size(), 1);
  EXPECT_EQ(picker.requests[0].startIn, FilePicker::StartIn::pictures);
  ASSERT_TRUE(spinUntil([&] { return progress() && progress()->isVisible(); }));
  auto* spinner = progress()->findChild<KvSpinner*>();
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->isSpinning());
  auto* text = progress()->findChild<KvLabel*>(QStringLiteral("scanUploadProgressText"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "Uploading capture\u2026");
  EXPECT_FALSE(page->uploadButton()->isEnabled());
  // While the upload runs, the line beside the button is the only notice; the message waits for
  // the end.
  EXPECT_TRUE(window.messenger->currentText().isEmpty());

  ASSERT_TRUE(spinUntil([&] { return !page->isUploading(); }));
  // Removing the progress widget and hiding it are both accepted.
  EXPECT_TRUE(spinUntil([&] { return !progress() || !progress()->isVisible(); }));
  EXPECT_EQ(window.messenger->currentText(), "Upload started \u2014 text appears here once OCR finishes.");
}

// The kit's chooser opens in the folder its request names, never in the working folder.
TEST(KitFilePicker, TheChooserOpensInThePicturesOrTheHomeFolder) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const QString before = QDir::currentPath();
  // The working folder is moved to an empty temporary one that is neither of the expected folders.
  // A chooser that fell back on the working folder would then show a different path and fail.
  ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
  QWidget window;
  window.resize(800, 600);
  window.show();
  for (const FilePicker::StartIn startIn : {FilePicker::StartIn::pictures, FilePicker::StartIn::home}) {
    const QString expected = FilePicker::startFolder(startIn);
    // Canonical paths resolve links, so one folder reached by two spellings still compares as
    // equal.
    EXPECT_NE(QDir(expected).canonicalPath(), QDir(elsewhere.path()).canonicalPath());
    EXPECT_TRUE(QFileInfo(expected).isDir()) << expected.toStdString();
    if (startIn == FilePicker::StartIn::home) {
      EXPECT_EQ(expected, QDir::homePath());
    }
    FilePicker::Request request;
    request.title = QStringLiteral("Pick");
    request.startIn = startIn;
    bool done = false;
    // The lambda captures nothing and takes what it needs as parameters. Parameters live in the
    // coroutine's own frame, whereas captures live in the lambda object, which a detached
    // coroutine could outlast.
    auto picking = [](FilePicker::Request r, QWidget* context, bool* finished) -> Task<void> {
      Task<std::optional<PickedFile>> pick = FilePicker::kit().pickFile(context, std::move(r));
      const std::optional<PickedFile> file = co_await std::move(pick);
      EXPECT_FALSE(file);
      *finished = true;
    };
    detach(picking(request, &window, &done), "test: pick");
    FilePickerView* chooser = nullptr;
    // The chooser is built some time after the pick starts, so it is searched for until it exists.
    ASSERT_TRUE(spinUntil([&] { return (chooser = window.findChild<FilePickerView*>()) != nullptr; }));
    EXPECT_EQ(QDir(chooser->folder()).canonicalPath(), QDir(expected).canonicalPath());
    KvModalPage* modal = KvModalPage::find(&window);
    ASSERT_TRUE(modal);
    // Closing the modal without a value is the same as cancelling: the pick ends and gives no
    // file.
    modal->close(std::nullopt);
    // The coroutine writes through a pointer to this round's `done`, so the round must not end
    // before it has finished.
    ASSERT_TRUE(spinUntil([&] { return done; }));
  }
  // The working folder belongs to the whole process, and the temporary one is deleted when the
  // test ends, so the old folder is put back for the tests that follow.
  QDir::setCurrent(before);
}

}  // namespace scan_library_page_test
