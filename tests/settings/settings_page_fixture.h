// The Settings tab in a themed window (offscreen) over the document-database emulator: the page's
// services (settings, plan mode, developer mode, visit audits, themes, languages, the tour, the
// plan card's embedded cards), a fake signed-in user, a client that the rules apply to and the
// owner's client that seeds and reads past them. A fixture that adds a service overrides
// services() and starts from this one's.
#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QSet>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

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
#include "onboarding/local_model_download_card.h"
#include "onboarding/model_card_fakes.h"
#include "onboarding/tour_controller.h"
#include "recording/views/voice_profile_card.h"
#include "settings/settings_page.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/firestore_emulator.h"
#include "support/snack_log.h"
#include "support/still_voice_profile.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/theme_mode_service.h"
#include "ui/theme/theme_preferences_repo.h"
#include "ui/widgets/app_messenger.h"

class SettingsPageFixture : public ::testing::Test {
 protected:
  // Rules under which everyone reads and nobody writes.
  static inline const QString kDenyWrites = QStringLiteral(
      "rules_version = '2';\n"
      "service cloud.firestore {\n"
      "  match /databases/{database}/documents {\n"
      "    match /{document=**} {\n"
      "      allow read: if true;\n"
      "      allow write: if false;\n"
      "    }\n"
      "  }\n"
      "}\n");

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
    snackLog = std::make_unique<SnackLog>(SnackMessenger::of(&window.window));
  }
  void TearDown() override {
    delete page.data();
    if (emulator) runTask(emulator->reset());
  }

  UsersRepo::Options usersOptions() { return user.usersRepoOptions(db.get(), client.get()); }

  virtual SettingsPage::Services services() {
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
    return s;
  }

  // The page over `s` in the window, once its cards are shown.
  SettingsPage* open(SettingsPage::Services s) {
    page = new SettingsPage(std::move(s), &window.window);
    page->setGeometry(window.window.rect());
    page->show();
    EXPECT_TRUE(spinUntil([&] { return page->content() && page->content()->isVisible(); }));
    return page;
  }
  SettingsPage* open() { return open(services()); }

  void seed(const QString& uid, const DocMap& data) {
    runTask(owner->setDocument(QStringLiteral("users/") + uid, data, false));
  }
  DocMap stored(const QString& uid) {
    const std::optional<DocMap> doc = runTask(owner->getDocument(QStringLiteral("users/") + uid));
    return doc.value_or(DocMap{});
  }
  void signIn(const QString& uid, const QString& email) { user.signIn({uid, email, std::nullopt}); }

  SnackMessenger* snacks() { return SnackMessenger::of(&window.window); }
  // Whether a snack bar with `text` was shown since the last one this found (a short one can come
  // and go between two looks on a busy machine).
  bool snackShown(const QString& text) { return snackLog->saw(text); }
  std::unique_ptr<SnackLog> snackLog;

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
};
