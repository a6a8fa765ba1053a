// The settings screen's visit audit, offscreen: the real audit store (in-memory preferences, signed
// out), the real checklist editor and delete dialog over a window, and a scripted file picker in
// place of the kit's chooser.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <memory>

#include "audits/builtin_fk_audit_profile.h"
#include "audits/views/audit_profile_editor_page.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/prefs/preferences.h"
#include "settings/settings_audit_section.h"
#include "settings/settings_dialogs.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/file_picker.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_audit_section_test {

namespace {

// The user's answer to the file dialog, given at once.
class ScriptedPicker : public FilePicker {
 public:
  // Three outcomes can be scripted: nullopt is a cancelled dialog, a file with bytes is a normal
  // pick, and a file whose bytes are nullopt could not be read. The answer stays in force until a
  // test sets another.
  std::optional<PickedFile> answer;
  QList<Request> requests;
  Task<std::optional<PickedFile>> pickFile(QWidget*, Request request) override {
    requests << request;
    co_return answer;
  }
};

// The section reaches the window, the editor and the dialog only through the hooks set here, so a
// test starts one of its tasks, works the page that appears in `window`, and then reads the result
// from `store` and `snacks`. The store begins with the built-in checklist alone, which is why the
// tests count profiles from 1.
class AuditSection : public ::testing::Test {
 protected:
  void SetUp() override {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(900, 800);
    window.show();
    auto repo = std::make_shared<VisitAuditRepo>(
        VisitAuditRepo::Options{[] { return std::optional<QString>(); }, [] { return false; }, {}, {}});
    // New ids come from a counter, "id-1", "id-2" and so on, so they are unique within a test and
    // the same on each run.
    store = std::make_unique<VisitAuditStore>(VisitAuditStore::Options{
        [] { return std::optional<QString>(); }, &prefs, repo, [this] { return QStringLiteral("id-%1").arg(++lastId); }});
    // Loading is finished before the section is made, so the tests start from a settled list of
    // profiles.
    runTask(store->ensureLoaded());
    catalogue = lookupAppLocalizations(QStringLiteral("en"));
    SettingsAuditSection::Hooks hooks;
    // Gives out a reference into `catalogue`, which must therefore live as long as the section can
    // ask for texts.
    hooks.texts = [this]() -> const AppLocalizations& { return *catalogue; };
    hooks.showSnack = [this](const QString& text) { snacks << text; };
    hooks.dialogParent = [this] { return &window; };
    hooks.openEditor = [this](std::optional<VisitAuditProfile> initial) {
      return pushAuditProfileEditor(&window, *store, std::move(initial));
    };
    hooks.confirmDelete = [this](VisitAuditProfile profile) {
      return showVisitAuditDeleteConfirmationDialog(&window, std::move(profile));
    };
    section = std::make_unique<SettingsAuditSection>(SettingsAuditSection::Services{store.get(), &picker}, hooks);
  }

  // The result of the wait is dropped, so this returns null when no editor appears in time;
  // callers must check the pointer before using it.
  AuditProfileEditorPage* editor() {
    AuditProfileEditorPage* page = nullptr;
    spinUntil([&] { return (page = window.findChild<AuditProfileEditorPage*>()) != nullptr; });
    return page;
  }
  // Starts `task`, and gives the checklist editor it opened.
  template <typename T>
  AuditProfileEditorPage* startEditing(Task<T> task) {
    // A new flag for each task, shared with the coroutine, so that a task still running from
    // before cannot mark the new one as done.
    running = std::make_shared<bool>(false);
    // The task ends only after the test has acted on the editor, so it cannot be waited for here.
    // The lambda takes the task and the flag as parameters because these are moved into the
    // coroutine's frame; captures would belong to the temporary lambda, which is gone at the end
    // of this statement while the coroutine is still suspended.
    [](Task<T> t, std::shared_ptr<bool> done) -> Task<void> {
      co_await std::move(t);
      *done = true;
    }(std::move(task), running);
    return editor();
  }
  // Waits for the task and also for the page to leave the window. With the first wait alone, the
  // next call of editor could find the old page.
  void waitDone() {
    ASSERT_TRUE(spinUntil([&] { return *running; }));
    ASSERT_TRUE(spinUntil([&] { return window.findChild<AuditProfileEditorPage*>() == nullptr; }));
  }

  QWidget window;
  MemoryPreferences prefs;
  int lastId = 0;
  std::unique_ptr<VisitAuditStore> store;
  ScriptedPicker picker;
  std::unique_ptr<AppLocalizations> catalogue;
  // Declared after the store, the picker and the catalogue it uses, so it is destroyed before
  // them.
  std::unique_ptr<SettingsAuditSection> section;
  QStringList snacks;
  std::shared_ptr<bool> running;
};

}  // namespace

TEST_F(AuditSection, AnImportIsSizedBeforeItIsReadAndSaysWhatHappened) {
  struct Case {
    const char* name;
    std::optional<PickedFile> picked;
    QStringList snacks;
    int added;
  };
  // The import limit is inclusive: a file of exactly kMaxImportBytes is read, one byte more is
  // refused. The store's own limit on the text is a separate one, so this file is imported but
  // cut.
  const QByteArray exactlyOneMiB(SettingsAuditSection::kMaxImportBytes, 'a');
  // One byte more, and not even text: refused on its size alone.
  QByteArray tooLarge(SettingsAuditSection::kMaxImportBytes + 1, '\xff');
  // The cases share one store and run in order, so their imports add up: the short checklist
  // becomes profile 1 and the cut one profile 2, which the checks after the loop rely on.
  const Case cases[] = {
      {"cancelled", std::nullopt, {}, 0},
      {"a short checklist", PickedFile{QStringLiteral("krav.md"), QByteArray("# Mina krav\n- Anamnes\n")},
       {QStringLiteral("Checklist imported and now active.")}, 1},
      {"exactly 1 MiB", PickedFile{QStringLiteral("big.txt"), exactlyOneMiB},
       {QStringLiteral("Checklist imported — it exceeded the size limit and was truncated.")}, 1},
      {"one byte more", PickedFile{QStringLiteral("huge.md"), tooLarge},
       {QStringLiteral("The file is too large to import (max 1 MB).")}, 0},
      {"unreadable", PickedFile{QStringLiteral("locked.md"), std::nullopt}, {QStringLiteral("Could not read the file.")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snacks.clear();
    picker.answer = c.picked;
    const qsizetype before = store->profiles().size();
    // Made anew for each case, so that only this import's log lines are counted.
    LogCapture log;
    // Can be run to its end in one go, because the scripted picker answers without a user.
    runTask(section->importAuditProfile());
    EXPECT_EQ(snacks, c.snacks);
    EXPECT_EQ(store->profiles().size(), before + c.added);
    if (c.added) {
      EXPECT_EQ(store->activeProfileId(), store->profiles().last().id) << "the import is active";
    }
    // Only the unreadable file is logged; a cancelled dialog and a file that is too large are not.
    // The test of `picked` comes first because `bytes` may not be read from an empty optional.
    EXPECT_EQ(log.startingWith(QStringLiteral("audit import failed:")).size(), c.picked && !c.picked->bytes ? 1 : 0);
  }
  // The name comes from the heading "# Mina krav", not from the file name krav.md. Index 0 is the
  // built-in checklist.
  EXPECT_EQ(store->profiles()[1].name, QStringLiteral("Mina krav"));
  EXPECT_EQ(store->profiles()[2].markdown.size(), VisitAuditStore::kMaxMarkdownLength);
  EXPECT_EQ(picker.requests.first().extensions, (QStringList{"md", "markdown", "txt"}));
}

TEST_F(AuditSection, ACopyIsStoredOnlyWhenSavedAndThenActive) {
  const VisitAuditProfile builtIn = builtinFkAuditProfile();
  AuditProfileEditorPage* page = startEditing(section->duplicateAuditProfile(builtIn));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->nameController()->text(), builtIn.name + QStringLiteral(" (copy)"));
  // Leaving without saving must still end the task, or waitDone would time out.
  page->leave();
  waitDone();
  EXPECT_EQ(store->profiles().size(), 1) << "a copy left unsaved stores nothing";

  page = startEditing(section->duplicateAuditProfile(builtIn));
  ASSERT_TRUE(page);
  page->save();
  waitDone();
  ASSERT_EQ(store->profiles().size(), 2);
  EXPECT_EQ(store->activeProfileId(), store->profiles().last().id);
  EXPECT_EQ(store->profiles().last().markdown, builtIn.markdown);
}

TEST_F(AuditSection, AnEditKeepsTheActiveChecklistAndANewOneBecomesActive) {
  AuditProfileEditorPage* page = startEditing(section->createProfile());
  ASSERT_TRUE(page);
  page->markdownController()->setText(QStringLiteral("- Anamnes\n"));
  page->save();
  waitDone();
  ASSERT_EQ(store->profiles().size(), 2);
  // A copy, so its id stays at hand while the stored profile is edited below.
  const VisitAuditProfile created = store->profiles().last();
  EXPECT_EQ(store->activeProfileId(), created.id);

  // The new checklist is active at this point. Activating the built-in one first lets the last
  // check tell an edit that leaves the activation alone from one that activates what it saves.
  runTask(section->setActiveProfile(builtinFkAuditProfile()));
  page = startEditing(section->editProfile(created));
  ASSERT_TRUE(page);
  page->markdownController()->setText(QStringLiteral("- Anamnes\n- Status\n"));
  page->save();
  waitDone();
  EXPECT_EQ(store->profiles().last().markdown, QStringLiteral("- Anamnes\n- Status\n"));
  EXPECT_EQ(store->activeProfileId(), QString(kBuiltinFkAuditProfileId)) << "an edit changes no activation";

  runTask(section->setAutoAudit(false));
  EXPECT_FALSE(store->autoAudit());
}

TEST_F(AuditSection, OnlyAConfirmedDeleteDeletesAndNeverTheBuiltInChecklist) {
  runTask(store->saveProfile(QStringLiteral("- A\n"), QStringLiteral("Egen"), VisitAuditProfileSource::custom));
  // Copied out of the store, since it is still needed after the dialog has been answered.
  const VisitAuditProfile own = store->profiles().last();
  // Opens the dialog, clicks the button with the given object name and waits until all is over.
  // Its ASSERTs leave only the lambda, so the counts checked after each call are what show the
  // outcome.
  const auto answer = [&](const char* button, VisitAuditProfile profile) {
    running = std::make_shared<bool>(false);
    [](Task<void> t, std::shared_ptr<bool> done) -> Task<void> {
      co_await std::move(t);
      *done = true;
    }(section->deleteAuditProfile(profile), running);
    KvModalPage* page = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (page = KvModalPage::find(&window)) != nullptr; }));
    QTest::mouseClick(page->findChild<KvButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return *running; }));
    // The dialog must be gone before the next answer, which would otherwise find this one and
    // click in it.
    ASSERT_TRUE(spinUntil([&] { return KvModalPage::find(&window) == nullptr; }));
  };
  answer(settings_dialogs::kCancelButton, own);
  EXPECT_EQ(store->profiles().size(), 2);
  // The confirm button is used on purpose: the dialog opens for the built-in checklist too, and
  // even a confirmed delete must leave it in place.
  answer(settings_dialogs::kConfirmButton, builtinFkAuditProfile());
  EXPECT_EQ(store->profiles().size(), 2) << "the built-in checklist survives";
  answer(settings_dialogs::kConfirmButton, own);
  EXPECT_EQ(store->profiles().size(), 1);
}

TEST_F(AuditSection, TheDeleteDialogQuotesTheNameInEachLanguage) {
  const struct {
    const char* language;
    QString title;
    QString body;
    QString cancel;
    QString confirm;
  } cases[] = {
      {"en", QStringLiteral("Delete the checklist?"),
       QStringLiteral("“Egen” will be deleted permanently. Completed audits are not affected."), QStringLiteral("Cancel"),
       QStringLiteral("Delete")},
      {"sv", QStringLiteral("Ta bort kravlistan?"),
       QStringLiteral("”Egen” tas bort permanent. Genomförda granskningar påverkas inte."), QStringLiteral("Avbryt"),
       QStringLiteral("Ta bort")},
      {"uk", QStringLiteral("Видалити контрольний список?"),
       QStringLiteral("«Egen» буде видалено назавжди. Завершені перевірки це не зачепить."), QStringLiteral("Скасувати"),
       QStringLiteral("Видалити")},
      {"ar", QStringLiteral("حذف قائمة التحقق؟"), QStringLiteral("سيتم حذف «Egen» نهائيًا. لن تتأثر عمليات التدقيق المكتملة."),
       QStringLiteral("إلغاء"), QStringLiteral("حذف")},
  };
  // Made by hand and never stored: the dialog is called directly here, without the section or the
  // store.
  VisitAuditProfile profile;
  profile.id = QStringLiteral("p1");
  profile.name = QStringLiteral("Egen");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Replaces the catalogue on the same window before the dialog opens, so each round's dialog is
    // built in its own language.
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QString::fromLatin1(c.language)));
    running = std::make_shared<bool>(false);
    [](Task<bool> t, std::shared_ptr<bool> done) -> Task<void> {
      co_await std::move(t);
      *done = true;
    }(showVisitAuditDeleteConfirmationDialog(&window, profile), running);
    KvModalPage* page = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (page = KvModalPage::find(&window)) != nullptr; }));
    EXPECT_EQ(page->titleView()->text(), c.title);
    EXPECT_EQ(page->findChild<KvLabel*>(QString::fromLatin1(settings_dialogs::kBodyText))->text(), c.body);
    EXPECT_EQ(page->findChild<KvButton*>(QString::fromLatin1(settings_dialogs::kCancelButton))->props().label, c.cancel);
    EXPECT_EQ(page->findChild<KvButton*>(QString::fromLatin1(settings_dialogs::kConfirmButton))->props().label, c.confirm);
    // Closes the dialog without choosing a button. The task's answer is dropped, as only the texts
    // matter here.
    page->close(std::nullopt);
    // Both conditions are needed before the next language: the task has ended, and
    // KvModalPage::find can no longer return this page.
    ASSERT_TRUE(spinUntil([&] { return *running && KvModalPage::find(&window) == nullptr; }));
  }
}

}  // namespace settings_audit_section_test
