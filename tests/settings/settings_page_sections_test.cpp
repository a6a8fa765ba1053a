// The Settings tab's journal, health-form, pilot-tools and visit-audit cards driven through the
// page, in a themed window (offscreen) over the document-database emulator: what a tap reaches and
// what the page shows afterwards. The callable client's native side and the URL launcher are
// faked at the channel, the file dialog by a scripted picker.
#include <gtest/gtest.h>

#include <QTest>

#include "accounts/developer_mode_service.h"
#include "accounts/login/login_test_window.h"
#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "accounts/users_repo.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/prefs/preferences.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/functions/callable_payload.h"
#include <QGraphicsOpacityEffect>
#include "onboarding/local_model_download_card.h"
#include "onboarding/model_card_fakes.h"
#include "onboarding/tour_controller.h"
#include "recording/views/voice_profile_card.h"
#include "scans/views/settings_scanned_documents_card.h"
#include "settings/settings_page.h"
#include "shell/home_scaffold.h"
#include "accounts/login/login_input_field.h"
#include <QAbstractButton>
#include "settings/settings_page_layout.h"
#include "settings/settings_sign_in_lock.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "support/fake_signed_in_user.h"
#include "support/firestore_emulator.h"
#include "support/still_voice_profile.h"
#include "ui/l10n/locale_service.h"
#include "ui/settings_kit/field_row.h"
#include "ui/settings_kit/settings_card.h"
#include "ui/theme/theme_mode_service.h"
#include "ui/theme/theme_preferences_repo.h"
#include "audits/views/settings_visit_audit_card.h"
#include "cloud/functions/callable_functions.h"
#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "forms/views/settings_qr_card.h"
#include "schedule/views/settings_journal_card.h"
#include "schedule/views/settings_pilot_tools_card.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/file_picker.h"
#include "forms/forms_repo.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_page_sections_test {

namespace {

class ScriptedPicker : public FilePicker {
 public:
  std::optional<PickedFile> answer;
  Task<std::optional<PickedFile>> pickFile(QWidget*, Request) override { co_return answer; }
};

const QString kDenyWrites = QStringLiteral(
    "rules_version = '2';\n"
    "service cloud.firestore { match /databases/{database}/documents { match /{document=**} {\n"
    "  allow read: if true; allow write: if false; } } }\n");

class SettingsPageSections : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = FirestoreEmulator::missingReason()) GTEST_FAIL() << qPrintable(*why);
    emulator = std::make_unique<FirestoreEmulator>();
    owner = emulator->makeClient();
    // The page's own client: signs as nobody, so that the rules apply to it.
    client = emulator->makeClient(std::nullopt);
    db = std::make_unique<FsDatabase>(FsDatabase::Options{client.get()});
    settings = std::make_unique<UserSettingsService>(UsersRepo(usersOptions()), WhisperPreferencesRepo(prefs));
    planMode = std::make_unique<PlanModeService>(UsersRepo(usersOptions()), *settings);
    auditRepo = std::make_shared<VisitAuditRepo>(
        VisitAuditRepo::Options{[this] { return user.uid(); }, [] { return true; }, db.get(), {}});
    audits = std::make_unique<VisitAuditStore>(
        VisitAuditStore::Options{[this] { return user.uid(); }, &prefs, auditRepo, [] { return QStringLiteral("id"); }});
    tour = std::make_unique<TourController>(TourController::Options{.preferences = &prefs});
    // Short snack bars, so that one after another each is seen on screen.
    SnackMessenger::of(&window.window)->setDisplayDuration(400);
  }
  void TearDown() override {
    delete page.data();
    if (emulator) runTask(emulator->reset());
  }

  UsersRepo::Options usersOptions() { return user.usersRepoOptions(db.get(), client.get()); }

  SettingsPage::Services services() {
    SettingsPage::Services s;
    s.state.users = usersOptions();
    s.state.settings = settings.get();
    s.state.planMode = planMode.get();
    s.state.developerMode = &developer;
    s.state.organizationCalls = [this](QString name, CallablePayload request) -> Task<QVariantMap> {
      return organizationCall(std::move(name), std::move(request));
    };
    s.state.updateDisplayName = [this](QString name) -> Task<void> {
      displayNames << name;
      co_return;
    };
    s.state.signOut = [this]() -> Task<void> {
      user.signOut();
      co_return;
    };
    s.state.loginDependencies = &window.deps;
    s.state.loginAuth = &window.auth;
    s.state.refreshLimit = refreshLimit;
    s.auditStore = audits.get();
    s.themes = &themes;
    s.locales = &locales;
    s.tour = tour.get();
    s.planCards = SettingsPlanCard::Embedded{
        .makeModelCard = [this](std::optional<QString> lang, QWidget* parent) {
          return new LocalModelDownloadCard(std::move(lang), recognition.services(), parent);
        },
        .makeVoiceProfileCard = [this](QWidget* parent) -> QWidget* {
          return new VoiceProfileCard(voice.services(), parent);
        }};
    s.openScannedDocuments = [this](QWidget*) { ++scannedOpened; };
    s.state.audit.picker = &picker;
    return s;
  }

  // The page in the window, once its cards are shown.
  SettingsPage* open() {
    page = new SettingsPage(services(), &window.window);
    page->setGeometry(window.window.rect());
    page->show();
    EXPECT_TRUE(spinUntil([&] { return page->content() && page->content()->isVisible(); }));
    return page;
  }

  void seed(const QString& uid, const DocMap& data) {
    runTask(owner->setDocument(QStringLiteral("users/") + uid, data, false));
  }
  DocMap stored(const QString& uid) {
    const std::optional<DocMap> doc = runTask(owner->getDocument(QStringLiteral("users/") + uid));
    return doc.value_or(DocMap{});
  }
  void signIn(const QString& uid, const QString& email) { user.signIn({uid, email, std::nullopt}); }

  SnackMessenger* snacks() { return SnackMessenger::of(&window.window); }
  bool snackShown(const QString& text) {
    return spinUntil([&] { return snacks()->currentText() == text; });
  }

  Task<QVariantMap> organizationCall(QString name, CallablePayload request) {
    calls << name;
    reviewingDuringCall = page->state()->reviewingRequests();
    if (failCalls) throw std::runtime_error("internal");
    co_return QVariantMap{};
  }

  LoginTestWindow window;
  FakeSignedInUser user;
  MemoryPreferences prefs;
  std::unique_ptr<FirestoreEmulator> emulator;
  std::unique_ptr<FirestoreRestClient> owner;
  std::unique_ptr<FirestoreRestClient> client;
  std::unique_ptr<FsDatabase> db;
  std::unique_ptr<UserSettingsService> settings;
  std::unique_ptr<PlanModeService> planMode;
  DeveloperModeService developer;
  ThemeModeService themes{ThemePreferencesRepo(prefs), [] {}};
  LocaleService locales{LocalePreferencesRepo(prefs)};
  std::shared_ptr<VisitAuditRepo> auditRepo;
  std::unique_ptr<VisitAuditStore> audits;
  std::unique_ptr<TourController> tour;
  model_card_fakes::Recognition recognition;
  StillVoiceProfile voice;
  std::chrono::milliseconds refreshLimit{8000};
  QPointer<SettingsPage> page;

  QStringList displayNames;
  QStringList calls;
  QSet<QString> reviewingDuringCall;
  bool failCalls = false;
  int scannedOpened = 0;
  ScriptedPicker picker;
};

}  // namespace

TEST_F(SettingsPageSections, AJournalModeThatWasNotStoredShowsTheStoredOneAgainAndSaysSo) {
  signIn("u1", "dr@example.com");
  open();
  runTask(emulator->setRules(kDenyWrites));
  SettingsJournalCard* card = page->content()->journalCard();
  card->props().onIntegrationChanged(QStringLiteral("Tolbek"));
  EXPECT_TRUE(snackShown(QStringLiteral("Could not save the setting.")));
  ASSERT_TRUE(spinUntil([&] { return page->content()->journalCard()->props().integration == "DizoduRorari"; }));
  EXPECT_FALSE(page->content()->journalCard()->tolbekBlock());
}

TEST_F(SettingsPageSections, InDeveloperModeThePilotCardsActionsEndInTheHostsFailureOutcome) {
  seed("u1", DocMap{{"journalIntegration", "Tolbek"}, {"tolbekApiKey", "sk-1"}, {"tolbekClinicId", "c1"}});
  signIn("u1", "dr@example.com");
  developer.activate();
  SettingsPage::Services s = services();
  s.state.journal.pilot.emplace(AdminFunctionsRepo([this] { return user.uid(); }, [] { return true; }));
  page = new SettingsPage(s, &window.window);
  page->setGeometry(window.window.rect());
  page->show();
  ASSERT_TRUE(spinUntil([&] { return page->content() && page->content()->isVisible(); }));
  ASSERT_TRUE(spinUntil([&] { return page->content()->pilotToolsCard() != nullptr; }));
  SettingsPilotToolsCard* pilot = page->content()->pilotToolsCard();
  ASSERT_TRUE(spinUntil([&] { return page->content()->pilotToolsCard()->props().canRun; }));
  QTest::mouseClick(pilot->buttons()[2], Qt::LeftButton);  // the dry run asks nothing
  const QString missing = QStringLiteral("unknown Unable to establish connection on channel: \"plugins/cloud_functions\".");
  EXPECT_TRUE(snackShown(QStringLiteral("Pilot seed failed: ") + missing));
  const QString detail = QStringLiteral("seedTolbekPilotData failed: ") + missing + u'\n';
  EXPECT_TRUE(spinUntil([&] { return page->content()->pilotToolsCard()->props().output == detail; }));
  EXPECT_FALSE(page->content()->pilotToolsCard()->props().busy);
}

TEST_F(SettingsPageSections, TheAuditCardsImportReachesTheStoreAndTheCard) {
  open();
  ASSERT_TRUE(spinUntil([&] { return audits->isLoaded(); }));
  picker.answer = PickedFile{QStringLiteral("rutiner.md"), QByteArray("# Rutiner\n- Samtycke\n")};
  QTest::mouseClick(page->content()->visitAuditCard()->importButton(), Qt::LeftButton);
  EXPECT_TRUE(snackShown(QStringLiteral("Checklist imported and now active.")));
  ASSERT_TRUE(spinUntil([&] { return page->content()->visitAuditCard()->rows().size() == 2; }));
  EXPECT_TRUE(page->content()->visitAuditCard()->rows()[1]->isActive());
}

TEST_F(SettingsPageSections, OpenLiveFormHandsTheClinicsNewestFormToTheLauncher) {
  QStringList launched;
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
  forms.currentClinicId = [this] { return user.uid(); };
  forms.database = db.get();
  s.state.healthForms.formsRepo = std::make_shared<FormsRepo>(forms);
  page = new SettingsPage(s, &window.window);
  page->setGeometry(window.window.rect());
  page->show();
  ASSERT_TRUE(spinUntil([&] { return page->content() && page->content()->qrCard()->props().formUrl.has_value(); }));
  ASSERT_TRUE(spinUntil([&] { return page->content()->qrCard()->openLiveButton() != nullptr; }));
  QTest::mouseClick(page->content()->qrCard()->openLiveButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !launched.isEmpty(); }));
  EXPECT_EQ(launched, QStringList{QStringLiteral("https://forms.example.com/f1")});
}

}  // namespace settings_page_sections_test
