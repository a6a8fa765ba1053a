// The Settings tab's journal, health-form, pilot-tools and visit-audit cards driven through the
// page, in a themed window (offscreen) over the document-database emulator: what a tap reaches and
// what the page shows afterwards. The callable client's native side and the URL launcher are
// faked at the channel, the file dialog by a scripted picker.
#include <gtest/gtest.h>

#include <QTest>

#include "accounts/admin_functions_repo.h"
#include "audits/views/settings_visit_audit_card.h"
#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "forms/forms_repo.h"
#include "forms/views/settings_qr_card.h"
#include "schedule/views/settings_journal_card.h"
#include "schedule/views/settings_pilot_tools_card.h"
#include "settings/settings_page.h"
#include "settings/settings_page_fixture.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/widgets/file_picker.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_page_sections_test {

namespace {

// Hands back whatever `answer` holds at the moment of the call and ignores the parent widget and
// the request, so a test sets `answer` before the tap. Left unset, it gives no file.
class ScriptedPicker : public FilePicker {
 public:
  std::optional<PickedFile> answer;
  Task<std::optional<PickedFile>> pickFile(QWidget*, Request) override { co_return answer; }
};

// The page's services with the scripted file picker behind the audit card's import.
class SettingsPageSections : public SettingsPageFixture {
 protected:
  SettingsPage::Services services() override {
    SettingsPage::Services s = SettingsPageFixture::services();
    // The page gets a plain pointer to a fixture member. That holds because TearDown deletes the
    // page before the fixture's members are destroyed.
    s.state.audit.picker = &picker;
    return s;
  }

  ScriptedPicker picker;
};

}  // namespace

TEST_F(SettingsPageSections, AJournalModeThatWasNotStoredShowsTheStoredOneAgainAndSaysSo) {
  signIn("u1", "dr@example.com");
  open();
  // These rules still allow reads, so the stored mode can be fetched again while the write of the
  // new one is refused.
  runTask(emulator->setRules(kDenyWrites));
  SettingsJournalCard* card = page->content()->journalCard();
  card->props().onIntegrationChanged(QStringLiteral("Tolbek"));
  EXPECT_TRUE(snackShown(QStringLiteral("Could not save the setting.")));
  // Asks the page for its card on every look instead of using `card`, so the check does not rest
  // on the same widget outliving a rebuild.
  ASSERT_TRUE(spinUntil([&] { return page->content()->journalCard()->props().integration == "DizoduRorari"; }));
  EXPECT_FALSE(page->content()->journalCard()->tolbekBlock());
}

TEST_F(SettingsPageSections, InDeveloperModeThePilotCardsActionsEndInTheHostsFailureOutcome) {
  seed("u1", DocMap{{"journalIntegration", "Tolbek"}, {"tolbekApiKey", "sk-1"}, {"tolbekClinicId", "c1"}});
  signIn("u1", "dr@example.com");
  developer.activate();
  SettingsPage::Services s = services();
  // The base services leave the pilot tools' repository unset, so it is supplied here. The test
  // installs no handler for the functions channel, which is why the call ends in the "Unable to
  // establish connection" text below.
  s.state.journal.pilot.emplace(AdminFunctionsRepo([this] { return user.uid(); }, [] { return true; }));
  ASSERT_TRUE(open(s)->content());
  ASSERT_TRUE(spinUntil([&] { return page->content()->pilotToolsCard() != nullptr; }));
  SettingsPilotToolsCard* pilot = page->content()->pilotToolsCard();
  // The click is sent once and not repeated, so the card must already allow a run when it comes.
  ASSERT_TRUE(spinUntil([&] { return page->content()->pilotToolsCard()->props().canRun; }));
  QTest::mouseClick(pilot->buttons()[2], Qt::LeftButton);  // the dry run asks nothing
  const QString missing = QStringLiteral("unknown Unable to establish connection on channel: \"plugins/cloud_functions\".");
  EXPECT_TRUE(snackShown(QStringLiteral("Pilot seed failed: ") + missing));
  // The same failure is told twice in different words: briefly in the snack bar, and in the card's
  // output with the function's name and a closing line break.
  const QString detail = QStringLiteral("seedTolbekPilotData failed: ") + missing + u'\n';
  EXPECT_TRUE(spinUntil([&] { return page->content()->pilotToolsCard()->props().output == detail; }));
  EXPECT_FALSE(page->content()->pilotToolsCard()->props().busy);
}

TEST_F(SettingsPageSections, TheAuditCardsImportReachesTheStoreAndTheCard) {
  open();
  // The import adds to the store's list, so the store's own load has to be over first.
  ASSERT_TRUE(spinUntil([&] { return audits->isLoaded(); }));
  picker.answer = PickedFile{QStringLiteral("rutiner.md"), QByteArray("# Rutiner\n- Samtycke\n")};
  QTest::mouseClick(page->content()->visitAuditCard()->importButton(), Qt::LeftButton);
  EXPECT_TRUE(snackShown(QStringLiteral("Checklist imported and now active.")));
  // One imported file leaves two rows, so the list holds another entry besides the new checklist.
  // Index 1 is the row that must be the active one.
  ASSERT_TRUE(spinUntil([&] { return page->content()->visitAuditCard()->rows().size() == 2; }));
  EXPECT_TRUE(page->content()->visitAuditCard()->rows()[1]->isActive());
}

TEST_F(SettingsPageSections, OpenLiveFormHandsTheClinicsNewestFormToTheLauncher) {
  QStringList launched;
  // Stands in for the native launcher and reports success, so no browser opens. `launched` is
  // declared first because the handler writes to it by reference.
  FakeMethodHandler launcher(QString::fromLatin1(plugin_channels::kUrlLauncher),
                             [&](const QString&, const QVariant& args) {
                               launched << args.toMap().value(QStringLiteral("url")).toString();
                               return engine::MethodResult::success(true);
                             });
  runTask(owner->setDocument(QStringLiteral("clinics/u1/forms/f1"),
                             DocMap{{"formUrl", "https://forms.example.com/f1"},
                                    {"qrCodeUrl", "https://qr.example.com/f1"},
                                    {"createdAt", QDateTime::currentDateTimeUtc()}},
                             false));
  signIn("u1", "dr@example.com");
  SettingsPage::Services s = services();
  FormsRepo::Options forms;
  // The clinic's id is the user's uid, so "u1" leads to the document seeded under
  // clinics/u1/forms.
  forms.currentClinicId = [this] { return user.uid(); };
  forms.database = db.get();
  s.state.healthForms.formsRepo = std::make_shared<FormsRepo>(forms);
  open(s);
  // Two waits: first for the form's address to reach the card's props, then for the button, which
  // may not exist until then.
  ASSERT_TRUE(spinUntil([&] { return page->content() && page->content()->qrCard()->props().formUrl.has_value(); }));
  ASSERT_TRUE(spinUntil([&] { return page->content()->qrCard()->openLiveButton() != nullptr; }));
  QTest::mouseClick(page->content()->qrCard()->openLiveButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !launched.isEmpty(); }));
  // Comparing the whole list also shows that the one click led to a single launch with the form's
  // address, not the QR image's.
  EXPECT_EQ(launched, QStringList{QStringLiteral("https://forms.example.com/f1")});
}

}  // namespace settings_page_sections_test
