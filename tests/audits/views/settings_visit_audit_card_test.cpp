// The audit's settings card and checklist editor, offscreen over the real audit store (in-memory
// preferences, signed out, a fixed clock and counted ids). A small host wires the card's callbacks
// as the settings screen does, so the whole way from a tap to the stored checklist is seen.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <algorithm>

#include "audits/builtin_fk_audit_profile.h"
#include "audits/views/audit_profile_editor_page.h"
#include "audits/views/audit_texts.h"
#include "audits/views/settings_visit_audit_card.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/prefs/preferences.h"
#include "base/text/bidi_text.h"
#include "base/time/app_clock.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/http/authed_http.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/settings_kit/settings_switch_row.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_visit_audit_card_test {

namespace {

const PreciseDateTime kNow(QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::LocalTime), 0);

QStringList menuEntries(AuditProfileRow* row) {
  row->openMenu();
  QStringList entries;
  for (QAction* a : row->menu()->actions()) entries << a->text() + QLatin1Char('=') + a->data().toString();
  row->menu()->close();
  return entries;
}

void choose(AuditProfileRow* row, const QString& value) {
  row->openMenu();
  for (QAction* a : row->menu()->actions())
    if (a->data().toString() == value) a->trigger();
}

// The settings screen's answers to the card, in short.
struct Host {
  Host(QWidget* window, VisitAuditStore& store) : window(window), store(store) {}

  SettingsVisitAuditCard::Callbacks callbacks() {
    SettingsVisitAuditCard::Callbacks c;
    c.onAutoAuditChanged = [this](bool on) {
      reports << QStringLiteral("auto %1").arg(on);
      detach(store.setAutoAudit(on), "host");
    };
    c.onActivate = [this](const VisitAuditProfile& p) {
      reports << QStringLiteral("activate ") + p.id;
      detach(store.setActiveProfile(p.id), "host");
    };
    c.onImport = [this] { reports << QStringLiteral("import"); };
    c.onCreate = [this] { detach(edit(std::nullopt, true), "host"); };
    c.onEdit = [this](const VisitAuditProfile& p) { detach(edit(p, false), "host"); };
    c.onDuplicate = [this](const VisitAuditProfile& p) {
      const QString name = p.name + audit_texts::copySuffix.in(window);
      detach(edit(store.draftDuplicateProfile(name, p), true), "host");
    };
    c.onDelete = [this](const VisitAuditProfile& p) { reports << QStringLiteral("delete ") + p.id; };
    return c;
  }

  Task<void> edit(std::optional<VisitAuditProfile> profile, bool activate) {
    Task<std::optional<VisitAuditProfile>> editing = pushAuditProfileEditor(window, store, std::move(profile));
    const std::optional<VisitAuditProfile> saved = co_await std::move(editing);
    ++closedEditors;
    if (saved && activate) {
      Task<void> activating = store.setActiveProfile(saved->id);
      co_await std::move(activating);
    }
  }

  AuditProfileEditorPage* editor() const {
    ModalOverlay* overlay = ModalOverlay::find(window, QStringLiteral("auditProfileEditor"));
    return overlay ? qobject_cast<AuditProfileEditorPage*>(overlay->content()) : nullptr;
  }

  QWidget* window;
  VisitAuditStore& store;
  QStringList reports;
  int closedEditors = 0;
};

class VisitAuditViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppClock::setPreciseNowForTesting([] { return kNow; });
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(900, 900);
    window.show();
  }
  void TearDown() override { AppClock::setPreciseNowForTesting({}); }

  VisitAuditStore& store() {
    if (!_store) {
      auto repo = std::make_shared<VisitAuditRepo>(
          VisitAuditRepo::Options{[] { return std::optional<QString>(); }, [] { return false; }, {}, {}});
      _store = std::make_unique<VisitAuditStore>(VisitAuditStore::Options{
          [] { return std::optional<QString>(); }, &prefs, repo, [this] { return QStringLiteral("id-%1").arg(++lastId); }});
    }
    return *_store;
  }
  SettingsVisitAuditCard* makeCard() {
    card = new SettingsVisitAuditCard(store(), host.callbacks(), &window);
    card->resize(700, 800);
    card->show();
    return card;
  }

  QWidget window;
  MemoryPreferences prefs;
  int lastId = 0;
  std::unique_ptr<VisitAuditStore> _store;
  Host host{&window, store()};
  QPointer<SettingsVisitAuditCard> card;
};

}  // namespace

TEST_F(VisitAuditViewsTest, TheCardListsTheChecklistsAndReportsEachGesture) {
  makeCard();
  EXPECT_TRUE(spinUntil([&] { return store().isLoaded(); })) << "the card starts the load";
  runTask(store().saveProfile(QStringLiteral("- Anamnes"), QStringLiteral("Egen"), VisitAuditProfileSource::custom));
  ASSERT_TRUE(spinUntil([&] { return card->rows().size() == 2; })) << "rebuilt after the change";

  AuditProfileRow* builtIn = card->rows()[0];
  AuditProfileRow* own = card->rows()[1];
  EXPECT_EQ(bidi_text::withoutControls(builtIn->nameView()->text()),
            QStringLiteral("Försäkringskassan — journalunderlag • Built-in"));
  EXPECT_EQ(builtIn->countView()->text(), QStringLiteral("8 requirements"));
  EXPECT_EQ(own->nameView()->text(), QStringLiteral("Egen"));
  EXPECT_EQ(own->countView()->text(), QStringLiteral("1 requirements"));
  EXPECT_TRUE(builtIn->isActive());
  EXPECT_FALSE(own->isActive());
  EXPECT_EQ(menuEntries(builtIn), QStringList{"Duplicate and edit=duplicate"});
  EXPECT_EQ(menuEntries(own), QStringList({"Edit=edit", "Duplicate and edit=duplicate", "Delete=delete"}));

  // A tap on a row, the switch and the two buttons report; the host's answer rebuilds the card.
  // (Each change of the store rebuilds the card: the views are looked up again after each.)
  const int builds = card->builds();
  QTest::mouseClick(own, Qt::LeftButton, {}, QPoint(40, own->height() / 2));
  QTest::mouseClick(card->switchRow(), Qt::LeftButton);
  QTest::mouseClick(card->importButton(), Qt::LeftButton);
  choose(card->rows()[1], QStringLiteral("delete"));
  EXPECT_EQ(host.reports, QStringList({"activate id-1", "auto 0", "import", "delete id-1"}));
  ASSERT_TRUE(spinUntil([&] { return card->builds() >= builds + 2 && card->rows()[1]->isActive(); }));
  EXPECT_FALSE(card->rows()[0]->isActive());
  EXPECT_FALSE(card->switchRow()->props().value);

  // An active id that names no checklist marks no row.
  runTask(store().setActiveProfile(QStringLiteral("gone")));
  ASSERT_TRUE(spinUntil([&] { return !card->rows()[1]->isActive(); }));
  EXPECT_FALSE(card->rows()[0]->isActive());
}

TEST_F(VisitAuditViewsTest, TheEditorSavesNonBlankTextPreviewsTheRulesAndReturnsTheSavedChecklist) {
  std::optional<VisitAuditProfile> result;
  bool closed = false;
  auto* page = new AuditProfileEditorPage(store(), std::nullopt,
                                          [&](std::optional<VisitAuditProfile> r) {
                                            closed = true;
                                            result = std::move(r);
                                          },
                                          &window);
  page->resize(900, 900);
  page->show();

  // No rules: the muted hint; white space cannot be saved.
  ASSERT_TRUE(page->noRulesHint());
  EXPECT_EQ(page->noRulesHint()->text(),
            QStringLiteral("No requirements found yet — use ## headings or bullet lists (-)."));
  page->markdownController()->setText(QStringLiteral(" \n\t "));
  EXPECT_FALSE(page->saveButton()->props().onPressed);

  // 45 rule headings: 40 titles and the note.
  QString many = QStringLiteral("# Lista\n");
  for (int i = 1; i <= 45; ++i) many += QStringLiteral("## Krav %1\n").arg(i);
  page->markdownController()->setText(many);
  EXPECT_EQ(page->previewTitles().size(), 40);
  EXPECT_EQ(page->previewTitles().last(), QStringLiteral("Krav 40"));
  ASSERT_TRUE(page->overLimitNote());
  EXPECT_EQ(page->overLimitNote()->text(), QStringLiteral("Only the first 40 requirements are used."));
  EXPECT_FALSE(page->noRulesHint());

  // The field keeps at most 20,000 characters.
  page->markdownController()->setText(QString(20005, u'x'));
  EXPECT_EQ(page->markdownController()->text().size(), 20000);
  EXPECT_EQ(page->counterView()->text(), QStringLiteral("20000/20000"));

  // An empty name saves as the default name; the result is the saved checklist.
  page->markdownController()->setText(QStringLiteral("- Anamnes\n"));
  ASSERT_TRUE(page->saveButton()->props().onPressed);
  QTest::mouseClick(page->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return closed; }));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->name, QStringLiteral("Custom checklist"));
  EXPECT_EQ(result->source, VisitAuditProfileSource::custom);
  EXPECT_EQ(store().profiles().last(), *result);
  delete page;
}

TEST_F(VisitAuditViewsTest, AFailedSaveKeepsThePageAndSaveIsOffWhileSaving) {
  // A store whose first load waits for a cloud copy that never comes, until 4 s have passed.
  LoopbackHttpServer silent;
  silent.neverAnswer();
  AuthedHttp http{AuthedHttp::Options{{}, {}, [](const QUrl&) { return false; }}};
  FirestoreRestClient rest{FirestoreRestClient::Options{
      &http, [] { return QStringLiteral("demo-p"); },
      [&silent] { return QStringLiteral("http://%1/v1/").arg(silent.authority()); }}};
  FakeTimers timers;
  FsDatabase db{FsDatabase::Options{&rest, std::chrono::seconds(30), timers.factory()}};
  auto signedIn = [] { return std::optional<QString>(QStringLiteral("uidAnna")); };
  VisitAuditStore waiting(VisitAuditStore::Options{
      signedIn, &prefs, std::make_shared<VisitAuditRepo>(VisitAuditRepo::Options{signedIn, {}, &db, timers.factory()}),
      {}});

  // Saving over the built-in id fails: the page stays, with Save on again.
  LogCapture log;
  int closes = 0;
  auto* page = new AuditProfileEditorPage(waiting, builtinFkAuditProfile(),
                                          [&](std::optional<VisitAuditProfile>) { ++closes; }, &window);
  page->show();
  page->save();
  EXPECT_TRUE(page->isSaving());
  EXPECT_FALSE(page->saveButton()->props().onPressed) << "off while saving";
  ASSERT_TRUE(spinUntil([&] { return silent.requests().size() == 1; }));
  timers.advance(std::chrono::seconds(4));
  ASSERT_TRUE(spinUntil([&] { return !page->isSaving(); }));
  EXPECT_TRUE(page->saveButton()->props().onPressed);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(log.messages().contains(QStringLiteral(
      "audit checklist save failed: Invalid argument (id): builtin profile is read-only: \"builtin_fk_journalunderlag\"")));
  delete page;
}

TEST_F(VisitAuditViewsTest, TheHostDuplicatesCreatesAndEditsThroughTheEditor) {
  makeCard();
  ASSERT_TRUE(spinUntil([&] { return store().isLoaded(); }));

  // Duplicating the built-in checklist opens the editor on its text under the copy's name.
  choose(card->rows()[0], QStringLiteral("duplicate"));
  ASSERT_TRUE(spinUntil([&] { return host.editor() != nullptr; }));
  EXPECT_EQ(host.editor()->nameController()->text(), QStringLiteral("Försäkringskassan — journalunderlag (copy)"));
  EXPECT_EQ(host.editor()->markdownController()->text(), builtinFkAuditProfile().markdown);

  // Leaving adds nothing.
  host.editor()->leave();
  ASSERT_TRUE(spinUntil([&] { return host.closedEditors == 1 && !host.editor(); }));
  EXPECT_EQ(store().profiles().size(), 1);

  // Saving the copy adds a custom checklist and makes it active.
  choose(card->rows()[0], QStringLiteral("duplicate"));
  ASSERT_TRUE(spinUntil([&] { return host.editor() != nullptr; }));
  host.editor()->save();
  ASSERT_TRUE(spinUntil([&] { return host.closedEditors == 2 && store().profiles().size() == 2; }));
  const VisitAuditProfile copy = store().profiles()[1];
  EXPECT_EQ(copy.source, VisitAuditProfileSource::custom);
  EXPECT_EQ(copy.name, QStringLiteral("Försäkringskassan — journalunderlag (copy)"));
  ASSERT_TRUE(spinUntil([&] { return store().activeProfileId() == copy.id; }));

  // A new checklist, made active too.
  QTest::mouseClick(card->createButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return host.editor() != nullptr; }));
  EXPECT_TRUE(host.editor()->nameController()->text().isEmpty());
  host.editor()->nameController()->setText(QStringLiteral("Ny"));
  host.editor()->markdownController()->setText(QStringLiteral("- Samtycke"));
  host.editor()->save();
  ASSERT_TRUE(spinUntil([&] { return host.closedEditors == 3 && store().activeProfile().name == QStringLiteral("Ny"); }));

  // Editing the copy keeps its id, source and place, and the active choice.
  const QString activeBefore = store().activeProfileId();
  ASSERT_TRUE(spinUntil([&] { return card->rows().size() == 3; }));
  choose(card->rows()[1], QStringLiteral("edit"));
  ASSERT_TRUE(spinUntil([&] { return host.editor() != nullptr; }));
  host.editor()->nameController()->setText(QStringLiteral("Omdöpt"));
  host.editor()->save();
  ASSERT_TRUE(spinUntil([&] { return host.closedEditors == 4; }));
  const VisitAuditProfile edited = store().profiles()[1];
  EXPECT_EQ(edited.id, copy.id);
  EXPECT_EQ(edited.source, VisitAuditProfileSource::custom);
  EXPECT_EQ(edited.name, QStringLiteral("Omdöpt"));
  EXPECT_EQ(store().activeProfileId(), activeBefore);
}

// The built-in checklist's row in the Arabic interface, narrower than its name: the line reads from
// the right, keeps the Swedish name's start whole and loses its end, with the ellipsis at the
// line's left end; every glyph lies inside the label (the first letter is not clipped), and the
// label inside its row.
TEST_F(VisitAuditViewsTest, ANameTooLongForItsRowLosesItsEndInTheArabicInterface) {
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("ar")));
  window.setLayoutDirection(Qt::RightToLeft);
  makeCard();
  ASSERT_TRUE(spinUntil([&] { return store().isLoaded() && !card->rows().isEmpty(); }));
  card->resize(360, 800);
  AuditProfileRow* row = card->rows()[0];
  KvLabel* name = row->nameView();
  ASSERT_TRUE(spinUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return name->width() > 0 && name->width() < name->sizeHint().width();
  })) << name->width() << " of " << name->sizeHint().width();
  const QString full = bidi_text::withoutControls(name->text());
  ASSERT_EQ(full, QStringLiteral("Försäkringskassan — journalunderlag • ") + audit_texts::builtIn.in(name));

  const QStringList lines = name->linesForWidth(name->width());
  ASSERT_EQ(lines.size(), 1);
  const QString shown = lines.first();
  const QString kept = bidi_text::withoutControls(shown);
  const QChar ellipsis(0x2026);
  ASSERT_TRUE(kept.endsWith(ellipsis)) << kept.toStdString();
  EXPECT_TRUE(kept.startsWith(QStringLiteral("Försäkringskassan"))) << kept.toStdString();
  EXPECT_TRUE(full.startsWith(kept.chopped(1).trimmed())) << kept.toStdString();

  // Each glyph where the label draws it: the ellipsis leftmost, none beyond the label's edges.
  const KvLabel::Props& p = name->props();
  QTextLayout layout(shown, kv_paint::font(name, p.fontSize, p.fontWeight, p.letterSpacing));
  layout.setTextOption(name->textOption());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(name->width());
  layout.endLayout();
  double ellipsisLeft = -1, othersLeft = 1e9;
  for (int i = 0; i < shown.size(); ++i) {
    if (bidi_text::withoutControls(shown.mid(i, 1)).trimmed().isEmpty()) continue;
    const QList<QGlyphRun> runs = layout.glyphRuns(i, 1);
    ASSERT_FALSE(runs.isEmpty()) << i;
    const QRectF box = runs.front().boundingRect();
    EXPECT_GE(box.left(), -0.5) << "glyph " << i << " (" << QString(shown.at(i)).toStdString() << ") clipped on the left";
    EXPECT_LE(box.right(), name->width() + 0.5) << "glyph " << i << " clipped on the right";
    if (shown.at(i) == ellipsis) ellipsisLeft = box.left();
    else othersLeft = std::min(othersLeft, box.left());
  }
  EXPECT_GE(ellipsisLeft, 0);
  EXPECT_LT(ellipsisLeft, othersLeft) << "the ellipsis ends the line on its left";
  EXPECT_TRUE(row->rect().contains(name->geometry()));
}

// Settings that could not be read in full are named on the card, with where their text is kept,
// in each language of the interface: at every start while the copy exists, and also settings kept
// under an account that is not one of this computer.
TEST_F(VisitAuditViewsTest, SettingsThatCouldNotBeReadAreNamedWithWhereTheyAreKept) {
  prefs.setString(QStringLiteral("visitAudit:local"), QStringLiteral("{\"version\":1,\"autoAXdit\":false}"));
  prefs.setString(QStringLiteral("visitAudit:uidAnXa"), QStringLiteral("{\"version\":1}"));
  prefs.setStringList(QStringLiteral("knownOwners"), {QStringLiteral("uidAnna")});
  const QStringList expected = {
      "The audit settings stored on this computer could not be read in full. What could be read is in use; as they "
      "stood, they were kept in: memory:1",
      "Audit settings are stored on this computer for an account that has not signed in on it. They are kept as they "
      "are, in: visitAudit:uidAnXa",
  };
  auto notices = [this] {
    QStringList out;
    for (QWidget* notice : card->findChildren<QWidget*>(QStringLiteral("auditKeptNotice")))
      for (const KvLabel* label : notice->findChildren<KvLabel*>()) out << bidi_text::withoutControls(label->text());
    return out;
  };
  makeCard();
  ASSERT_TRUE(spinUntil([&] { return notices() == expected; })) << notices().join('\n').toStdString();
  EXPECT_FALSE(card->switchRow()->props().value) << "visits are not audited while the switch does not read";
  for (const char* language : {"sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QString::fromLatin1(language)));
    delete card;
    makeCard();
    ASSERT_TRUE(spinUntil([&] { return notices().size() == 2; }));
    for (int i = 0; i < 2; ++i) {
      EXPECT_NE(notices()[i], expected[i]) << "in the interface's language";
      EXPECT_TRUE(notices()[i].endsWith(expected[i].section(QStringLiteral(": "), -1))) << notices()[i].toStdString();
    }
  }
  // Once the copy is gone, nothing is said of it.
  MemoryPreferences clean;
  clean.setString(QStringLiteral("visitAudit:local"), QStringLiteral("{\"version\":1,\"autoAudit\":false}"));
  VisitAuditStore readable(VisitAuditStore::Options{
      [] { return std::optional<QString>(); }, &clean,
      std::make_shared<VisitAuditRepo>(
          VisitAuditRepo::Options{[] { return std::optional<QString>(); }, [] { return false; }, {}, {}}),
      [] { return QStringLiteral("id"); }});
  auto* quiet = new SettingsVisitAuditCard(readable, host.callbacks(), &window);
  ASSERT_TRUE(spinUntil([&] { return readable.isLoaded(); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(quiet->findChildren<QWidget*>(QStringLiteral("auditKeptNotice")).isEmpty());
  delete quiet;
}

// Every change the card and the editor make, over settings that read whole, that read only in part
// and that are not stored yet, while the disk refuses every write: the change fails its caller, the
// card shows exactly what a new reading of the disk gives and says that the change was not saved;
// with room again, the next change is stored and the notice goes.
TEST_F(VisitAuditViewsTest, AChangeTheDiskRefusesIsNeverShownAsSaved) {
  const QString whole = QStringLiteral(
      "{\"version\":1,\"autoAudit\":true,\"activeProfileId\":\"p1\",\"profiles\":[{\"id\":\"p1\",\"name\":"
      "\"Ett\",\"source\":\"custom\",\"markdown\":\"- Ett\",\"updatedAt\":\"2026-03-01T10:00:00.000\"}]}");
  const struct {
    const char* what;
    std::optional<QString> stored;
  } states[] = {
      {"settings that read whole", whole},
      {"settings whose switch does not read", QString(whole).replace(QStringLiteral("autoAudit"), QStringLiteral("autoAXdit"))},
      {"settings whose list does not read", QString(whole).replace(QStringLiteral("profiles"), QStringLiteral("prXfiles"))},
      {"nothing stored", std::nullopt},
  };
  struct Change {
    const char* what;
    std::function<Task<void>(VisitAuditStore&)> make;
  };
  // Each made with named locals: a temporary inside a co_await expression is destroyed twice by GCC 12.
  const Change changes[] = {
      {"the switch", [](VisitAuditStore& s) -> Task<void> {
         Task<void> saving = s.setAutoAudit(!s.autoAudit());
         co_await std::move(saving);
       }},
      {"a new checklist", [](VisitAuditStore& s) -> Task<void> {
         Task<VisitAuditProfile> saving =
             s.saveProfile(QStringLiteral("- Ny"), QStringLiteral("Ny"), VisitAuditProfileSource::custom);
         co_await std::move(saving);
       }},
      {"an edited checklist", [](VisitAuditStore& s) -> Task<void> {
         Task<VisitAuditProfile> saving = s.saveProfile(QStringLiteral("- Ändrad"), QStringLiteral("Ändrad"),
                                                        VisitAuditProfileSource::custom, QStringLiteral("p1"));
         co_await std::move(saving);
       }},
      {"the active checklist", [](VisitAuditStore& s) -> Task<void> {
         const QString next = s.activeProfileId() == QStringLiteral("p1") ? QString(kBuiltinFkAuditProfileId)
                                                                          : QStringLiteral("p1");
         Task<void> saving = s.setActiveProfile(next);
         co_await std::move(saving);
       }},
      {"a deleted checklist", [](VisitAuditStore& s) -> Task<void> {
         Task<void> saving = s.deleteProfile(QStringLiteral("p1"));
         co_await std::move(saving);
       }},
      {"an import", [](VisitAuditStore& s) -> Task<void> {
         Task<ImportedVisitAuditProfile> saving =
             s.importProfileMarkdown(QStringLiteral("lista.md"), QStringLiteral("# Importerad\n- Regel"));
         co_await std::move(saving);
       }},
  };
  // What a reading of the disk now gives, as the card shows it.
  struct Shown {
    bool autoAudit;
    QString active;
    QStringList profiles;
    bool operator==(const Shown&) const = default;
  };
  auto reread = [](MemoryPreferences& disk) {
    VisitAuditStore fresh(VisitAuditStore::Options{
        [] { return std::optional<QString>(); }, &disk,
        std::make_shared<VisitAuditRepo>(
            VisitAuditRepo::Options{[] { return std::optional<QString>(); }, [] { return false; }, {}, {}}),
        [] { return QStringLiteral("fresh"); }});
    runTask(fresh.ensureLoaded());
    QStringList profiles;
    for (const VisitAuditProfile& p : fresh.profiles()) profiles << p.id + QLatin1Char('=') + p.name;
    return Shown{fresh.autoAudit(), fresh.activeProfileId(), profiles};
  };
  auto shownBy = [](SettingsVisitAuditCard* c, VisitAuditStore& s) {
    QStringList profiles;
    for (AuditProfileRow* row : c->rows()) profiles << row->props().profile.id + QLatin1Char('=') + row->props().profile.name;
    return Shown{c->switchRow()->props().value, s.activeProfileId(), profiles};
  };
  auto refusalNotices = [](SettingsVisitAuditCard* c) {
    QStringList out;
    for (QWidget* notice : c->findChildren<QWidget*>(QStringLiteral("auditKeptNotice")))
      for (const KvLabel* label : notice->findChildren<KvLabel*>()) {
        const QString text = bidi_text::withoutControls(label->text());
        if (text.startsWith(QStringLiteral("Your change to the audit settings could not be saved"))) out << text;
      }
    return out;
  };
  for (const auto& state : states) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(state.what) + ", " + change.what);
      MemoryPreferences disk;
      if (state.stored) disk.setString(QStringLiteral("visitAudit:local"), *state.stored);
      VisitAuditStore store(VisitAuditStore::Options{
          [] { return std::optional<QString>(); }, &disk,
          std::make_shared<VisitAuditRepo>(
              VisitAuditRepo::Options{[] { return std::optional<QString>(); }, [] { return false; }, {}, {}}),
          [] { return QStringLiteral("new"); }});
      auto* shown = new SettingsVisitAuditCard(store, {}, &window);
      shown->show();
      runTask(store.ensureLoaded());
      const Shown before = reread(disk);
      ASSERT_TRUE(spinUntil([&] { return shownBy(shown, store) == before; }));

      disk.setFailing(true);
      bool failed = false;
      try {
        runTask(change.make(store));
      } catch (const std::exception&) {
        failed = true;
      }
      EXPECT_TRUE(failed) << "the change failed its caller";
      disk.setFailing(false);
      const Shown stored = reread(disk);
      EXPECT_EQ(stored, before) << "nothing reached the disk";
      ASSERT_TRUE(spinUntil([&] { return shownBy(shown, store) == stored && refusalNotices(shown).size() == 1; }))
          << refusalNotices(shown).join('\n').toStdString();

      // With room again, a change is stored, shown and the notice goes.
      runTask(store.setAutoAudit(!store.autoAudit()));
      const Shown after = reread(disk);
      EXPECT_NE(after.autoAudit, stored.autoAudit);
      ASSERT_TRUE(spinUntil([&] { return shownBy(shown, store) == after && refusalNotices(shown).isEmpty(); }));
      delete shown;
    }
  }
}

}  // namespace settings_visit_audit_card_test
