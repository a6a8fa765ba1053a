// The signature field of the Settings tab in the product's whole window, over the Auth and the
// document-database emulators: a user signs in through the sign-in card, stores a signature name,
// signs out with the account card's button and signs in through the card again; the Settings tab
// then shows the stored name beside the sidebar's account name. The window keeps its signed-out
// Settings page until the sign-in has been followed, and that page starts a settings load of its
// own after the new page's: the new page must still get the loaded settings.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "accounts/login/login_input_field.h"
#include "accounts/login/login_page.h"
#include "app/my_app.h"
#include "base/async/periodic_timer.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firestore/fs_database.h"
#include "recordings/upload_sync_service.h"
#include "settings/settings_account_card.h"
#include "settings/settings_page.h"
#include "settings/settings_page_layout.h"
#include "shell/desktop_chrome.h"
#include "shell/home_scaffold.h"
#include "support/async_test.h"
#include "support/firestore_emulator.h"
#include "support/identity_harness.h"
#include "support/root_view_layers.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/locale_service.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace signature_after_sign_in_test {

namespace {

const QString kPassword = QStringLiteral("Secret-123");

// The root view inside a plain view, as the engine's view holds it in the product.
struct RootWindow : root_view_layers::RootViewHost {
  RootWindow() : RootViewHost(QSize(1280, 860)) {}
  ModalOverlay* signInModal() const {
    ModalOverlay* modal = ModalOverlay::find(app, QString::fromLatin1(LoginPage::kOverlayName));
    return modal && !modal->isClosing() ? modal : nullptr;
  }
  HomeScaffold* shell() const {
    auto* chrome = qobject_cast<DesktopChrome*>(app->content());
    return chrome ? qobject_cast<HomeScaffold*>(chrome->child()) : nullptr;
  }
  SettingsPage* settings() const {
    HomeScaffold* home = shell();
    return home ? qobject_cast<SettingsPage*>(home->page(ShellTabId::settings)) : nullptr;
  }
  LoginInputField* signatureField() const {
    SettingsPage* page = settings();
    auto* field = page ? page->findChild<LoginInputField*>(QStringLiteral("signatureNameField")) : nullptr;
    return field && field->isVisible() ? field : nullptr;
  }
  QString sidebarName() const {
    auto* label = app->findChild<KvLabel*>(QStringLiteral("sidebarUserLabel"));
    return label && label->isVisible() ? label->text() : QString();
  }

  // Signs in through the card of the sign-in prompt and waits until the card has gone.
  bool signInThroughTheCard(const QString& email) {
    if (!spinUntil([&] { return signInModal() && signInModal()->findChild<LoginInputField*>("signInEmail"); }))
      return false;
    auto* page = static_cast<LoginPage*>(signInModal()->content());
    auto* emailField = page->findChild<LoginInputField*>(QStringLiteral("signInEmail"));
    auto* passwordField = page->findChild<LoginInputField*>(QStringLiteral("signInPassword"));
    emailField->clear();
    QTest::keyClicks(emailField, email);
    passwordField->clear();
    QTest::keyClicks(passwordField, kPassword);
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("signInButton")), Qt::LeftButton);
    return spinUntil([&] { return !signInModal() && shell() && shell()->userState() && shell()->userState()->isSignedIn; },
                     30000);
  }
  // Opens the Settings tab and waits until its page has loaded the signed-in user's settings.
  bool openSettings() {
    shell()->selectTabByName(QStringLiteral("settings"));
    return spinUntil([&] { return settings() && !settings()->state()->loading() && signatureField(); }, 30000);
  }
};

// A timer that never ticks: the journal pass of the upload sync stays out of the test.
struct StillTimer : PeriodicTimer {};

// The product's follower of the sign-in that keeps the process-wide user settings to the signed-in
// account (cleared at a sign-out, loaded at a sign-in), with the device offline: no pass uploads.
std::unique_ptr<UploadSyncService> startSettingsFollower(StreamController<QStringList>& connectivity) {
  UploadSyncService::Options options;
  options.checkConnectivity = []() -> Task<QStringList> { co_return QStringList{QStringLiteral("none")}; };
  options.connectivityChanges = [&connectivity] { return connectivity.stream(); };
  options.timers = [](std::chrono::milliseconds, std::function<void()>) -> std::unique_ptr<PeriodicTimer> {
    return std::make_unique<StillTimer>();
  };
  auto service = std::make_unique<UploadSyncService>(std::move(options));
  service->start();
  return service;
}

std::optional<QString> storedSignatureName(const QString& uid) {
  const DocMap data = runTask(FsDatabase::instance().collection("users").doc(uid).get()).data();
  const DocValue value = data.value(QStringLiteral("signatureName"));
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

}  // namespace

TEST(SignatureAfterSignIn, TheSettingsTabShowsTheStoredSignatureAfterASignOutAndASignInThroughTheCard) {
  const auto authority = IdentityHarness::emulatorAuthority();
  if (!authority) GTEST_SKIP() << IdentityHarness::missingEmulatorMessage().toStdString();
  if (const auto missing = FirestoreEmulator::missingReason()) FAIL() << missing->toStdString();
  runTask(LocaleService::instance().setLocale(QLocale(QStringLiteral("en"))));
  IdentityHarness harness(*authority);
  const QString email = IdentityHarness::uniqueEmail();
  const QString uid = harness.createVerifiedUser(email, kPassword);
  // The user document as the local cloud's demo account has it: a name, no signature yet.
  runTask(CloudAuth::signInWithEmailPassword(email, kPassword));
  runTask(FsDatabase::instance().collection("users").doc(uid).set(
      DocMap{{QStringLiteral("displayName"), QStringLiteral("Demo")}, {QStringLiteral("email"), email}}));
  runTask(CloudAuth::signOut());
  runTask(harness.client().restoreSession());

  StreamController<QStringList> connectivity;
  const std::unique_ptr<UploadSyncService> follower = startSettingsFollower(connectivity);
  RootWindow w;
  ASSERT_TRUE(w.signInThroughTheCard(email));
  ASSERT_TRUE(w.openSettings());
  EXPECT_EQ(w.signatureField()->text(), QString()) << "no signature stored yet";

  // The user types a signature name and submits it: it is stored and becomes the account's name.
  LoginInputField* field = w.signatureField();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("Dr Demo Ek"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return storedSignatureName(uid) == QStringLiteral("Dr Demo Ek"); }, 30000));
  ASSERT_TRUE(spinUntil([&] {
    const auto user = CloudAuth::currentUser();
    return user && user->displayName == QStringLiteral("Dr Demo Ek");
  }, 30000));

  // Signed out with the account card's button; the sign-in prompt opens again.
  auto* signOut = w.settings()->findChild<QWidget*>(QStringLiteral("accountAuthButton"));
  ASSERT_TRUE(signOut);
  QTest::mouseClick(signOut, Qt::LeftButton, {}, signOut->rect().center());
  ASSERT_TRUE(spinUntil([&] { return !CloudAuth::currentUser() && w.signInModal(); }, 30000));

  // Signed in again through the card: the sidebar names the account, the field shows the signature.
  ASSERT_TRUE(w.signInThroughTheCard(email));
  ASSERT_TRUE(w.openSettings());
  EXPECT_TRUE(spinUntil([&] { return w.sidebarName() == QStringLiteral("Dr Demo Ek"); })) << w.sidebarName().toStdString();
  EXPECT_TRUE(spinUntil([&] { return w.signatureField() && w.signatureField()->text() == QStringLiteral("Dr Demo Ek"); }))
      << (w.signatureField() ? w.signatureField()->text().toStdString() : std::string("no field"));
  EXPECT_EQ(w.settings()->state()->signatureNameController()->text(), QStringLiteral("Dr Demo Ek"));

  runTask(CloudAuth::signOut());
  runTask(LocaleService::instance().setLocale(std::nullopt));
}

}  // namespace signature_after_sign_in_test
