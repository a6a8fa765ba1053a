// The login dialog end to end with the product's clients: the sign-in facade against the Auth
// emulator, and the organisation callables against the test functions of the Functions emulator
// (tests/support/functions/organizations.js), which play the backend's part. Run by scripts/test;
// by hand: scripts/lib/with_peers.sh build/tests/test_widgets --gtest_filter='LoginRegistrationEmulator*'
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include "cloud/cloud_endpoints.h"
#include "cloud/auth/cloud_auth.h"
#include "support/identity_harness.h"
#include "accounts/login/login_auth.h"
#include "accounts/login/login_input_field.h"
#include "accounts/login/login_page_dependencies.h"
#include "accounts/login/login_test_window.h"
#include "accounts/login/login_views.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace login_registration_emulator_test {

namespace {

// Registers accounts through the dialog's real widgets and checks the outcome in three places: the
// card's controller, the signed-in user of CloudAuth and the mail codes held by the Auth emulator.
// A test switches the card to registration, types into the fields, clicks, waits for the
// controller to stop being busy and then reads the results. The signed-in user is reached through
// static calls and outlives a dialog, so the session is settled before the dialog opens and signed
// out after it is gone. A fresh e-mail per test keeps accounts and mail counts apart.
class LoginRegistrationEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto authority = IdentityHarness::emulatorAuthority();
    // A skip returns from here with harness and window still null. TearDown runs all the same, so
    // it has to cope with both being empty.
    if (!authority || qEnvironmentVariableIsEmpty(CloudEndpoints::kFunctionsEmulatorVariable))
      GTEST_SKIP() << "needs the Auth and Functions emulators: run through scripts/test";
    harness = std::make_unique<IdentityHarness>(*authority);
    runTask(harness->client().restoreSession());
    window = std::make_unique<LoginTestWindow>();
    open();
  }
  void TearDown() override {
    // The dialog goes first, while the client it talks to still exists. The short spin lets work
    // it left queued run before the user is checked and signed out.
    window.reset();
    spinFor(50);
    if (harness && CloudAuth::currentUser()) runTask(CloudAuth::signOut());
  }

  // The dialog with the product's dependencies and sign-in facade.
  void open() {
    // LoginTestWindow::open() would pass its fakes, so its steps are repeated here with the real
    // ones. Overlay and page must both be set, because card(), controller() and settle() read
    // them.
    window->overlay = showLoginModal(&window->window, true, LoginPageDependencies::defaults(), LoginAuth::cloud());
    window->page = static_cast<LoginPage*>(window->overlay->content());
    window->settle();
  }
  LoginCardController& card() { return window->controller(); }
  // Asked for anew on each call, since the card swaps its content when the mode changes. A pointer
  // kept across such a switch may be stale.
  QWidget* content() { return window->card()->content(); }
  LoginInputField* field(const char* name) { return content()->findChild<LoginInputField*>(name); }
  // A failed ASSERT leaves this helper but not the test that called it. Keys are added to what the
  // field already holds, so a field is filled once, while empty.
  void type(const char* name, const QString& text) {
    LoginInputField* f = field(name);
    ASSERT_TRUE(f) << name;
    f->setFocus();
    QTest::keyClicks(f, text);
  }
  void click(const char* name) {
    auto* b = content()->findChild<QAbstractButton*>(name);
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // A card that has not started its work also counts as idle, so call this after the click that
  // starts it. The 30 seconds leave room for several round trips to the emulators.
  bool idle() { return spinUntil([&] { return !card().busy(); }, 30000); }
  // Empty both when the wrapper is absent and when it shows no message, so waiting for a non-empty
  // result covers a form that is still being rebuilt.
  QString message(const char* wrapper) {
    auto* w = content()->findChild<LoginFieldWithError*>(wrapper);
    return w && w->message() ? *w->message() : QString();
  }
  // The emulator may list codes of other kinds for the address, hence the filter. The result is a
  // running total since the account was created, not the number of new mails.
  int verificationMails(const QString& email) {
    int n = 0;
    for (const auto& code : harness->oobCodes(email))
      if (code.toObject().value("requestType").toString() == "VERIFY_EMAIL") ++n;
    return n;
  }
  // The blanks around the first name and before the e-mail are deliberate: the tests expect them
  // gone from the account. The password meets the whole policy, with ten characters, both cases, a
  // digit and a hyphen.
  void fillAccount(const QString& email) {
    type("firstName", " Anna ");
    type("lastName", "Berg");
    type("registerEmail", QStringLiteral("  ") + email);
    type("registerPassword", "Secret-123");
    type("confirmPassword", "Secret-123");
  }
  // The number is a parameter because it decides the outcome: 990011-2233 is accepted, while
  // 112233-4455 is refused as already registered.
  void fillClinic(const QString& organizationalId) {
    type("clinicName", " Smile Norr AB ");
    type("organizationalId", organizationalId);
    type("dentistCount", " 3 ");
    type("address", "Norrgatan 2");
    type("postalCode", "113 30");
    type("city", "Stockholm");
  }

  std::unique_ptr<IdentityHarness> harness;
  std::unique_ptr<LoginTestWindow> window;
};

TEST_F(LoginRegistrationEmulator, RegisteringANewClinicEndsSignedOutWithAVerificationMail) {
  const QString email = IdentityHarness::uniqueEmail();
  card().switchToRegister();
  fillAccount(email);
  fillClinic("990011-2233");
  click("registrationPrimary");
  ASSERT_TRUE(idle());
  // The kind was never clicked, so this is also the default path. On failure the text under the
  // organisation number is printed, as a refused number leaves the card in the register form.
  ASSERT_EQ(card().mode(), LoginAuthMode::registrationSuccess) << message("organizationalIdWrapper").toStdString();
  EXPECT_EQ(card().successKind(), LoginRegistrationKind::adminClinic);
  EXPECT_FALSE(CloudAuth::currentUser()) << "success ends signed out";
  EXPECT_EQ(verificationMails(email), 1);
  EXPECT_TRUE(content()->findChild<QWidget*>("verificationNote"));

  // Unverified, the new account cannot sign in: a new link, and nobody signed in.
  click("backToLogin");
  ASSERT_TRUE(spinUntil([&] { return field("signInEmail") != nullptr; }));
  // The field keeps the text as typed, two leading blanks included; trimming happens on use, as
  // the sign-in with it further down shows.
  EXPECT_EQ(field("signInEmail")->text(), QStringLiteral("  ") + email);
  type("signInPassword", "Secret-123");
  click("signInButton");
  ASSERT_TRUE(idle());
  EXPECT_FALSE(CloudAuth::currentUser());
  // One mail from the registration and one from the refused sign-in make 2.
  EXPECT_EQ(verificationMails(email), 2);
  EXPECT_FALSE(window->overlay->isClosing());

  // Verified, it signs in with the name given at registration, and the dialog closes.
  harness->verifyEmail(email);
  // Both fields kept their text after the refusal, so a second click sends the same credentials
  // again.
  click("signInButton");
  ASSERT_TRUE(idle());
  ASSERT_TRUE(CloudAuth::currentUser());
  EXPECT_EQ(CloudAuth::currentUser()->displayName, "Anna Berg");
  EXPECT_TRUE(window->overlay->isClosing());
}

TEST_F(LoginRegistrationEmulator, ATakenOrganizationIdKeepsTheAccountUntilAnotherAccountIsChosen) {
  const QString email = IdentityHarness::uniqueEmail();
  card().switchToRegister();
  fillAccount(email);
  fillClinic("112233-4455");  // the backend knows this number already
  click("registrationPrimary");
  ASSERT_TRUE(idle());
  // The message reaches the rebuilt form a little after the controller turns idle, so it is waited
  // for.
  ASSERT_TRUE(spinUntil([&] { return !message("organizationalIdWrapper").isEmpty(); }));
  EXPECT_EQ(message("organizationalIdWrapper"), "A clinic with that organizational ID already exists.");
  ASSERT_TRUE(CloudAuth::currentUser()) << "the new account stays signed in for the clinic step";
  EXPECT_EQ(CloudAuth::currentUser()->email, email);
  EXPECT_FALSE(content()->findChild<LoginRegistrationAccountFields*>()) << "the form now sets up the clinic";

  click("registrationBack");  // "Use another account"
  ASSERT_TRUE(spinUntil([&] { return card().mode() == LoginAuthMode::signIn; }));
  // No wait here: the user has to be gone by the time the card shows the sign-in mode.
  EXPECT_FALSE(CloudAuth::currentUser());
}

TEST_F(LoginRegistrationEmulator, JoiningAClinicSearchesTheBackendAndSendsTheRequest) {
  const QString email = IdentityHarness::uniqueEmail();
  card().switchToRegister();
  click("kindTenantUser");
  // The other kind brings a new form by cross-fade. Typing before it ends could reach fields that
  // are on their way out.
  window->settle();
  fillAccount(email);
  click("registrationPrimary");  // "Create account and search clinics"
  ASSERT_TRUE(idle());
  // The first click creates just the account. The search field appears after that, and the same
  // button then sends the request.
  ASSERT_TRUE(card().pendingAccount());
  ASSERT_TRUE(spinUntil([&] { return field("organizationSearch") != nullptr; }));
  type("organizationSearch", "smile");
  ASSERT_TRUE(spinUntil([&] { return !card().organizationSuggestions().isEmpty(); }, 30000));
  ASSERT_EQ(card().organizationSuggestions().size(), 1);
  EXPECT_EQ(card().organizationSuggestions()[0].id, "org-smile");
  click("registrationPrimary");  // "Send access request", the single hit taken
  ASSERT_TRUE(idle());
  ASSERT_EQ(card().mode(), LoginAuthMode::registrationSuccess);
  EXPECT_EQ(card().successKind(), LoginRegistrationKind::tenantUser);
  EXPECT_FALSE(CloudAuth::currentUser());
  EXPECT_EQ(verificationMails(email), 1);
}

TEST_F(LoginRegistrationEmulator, ClosingTheDialogMidRegistrationSignsThePendingAccountOut) {
  const QString email = IdentityHarness::uniqueEmail();
  card().switchToRegister();
  fillAccount(email);
  // A taken number stops the registration halfway: the account exists and is signed in, but has no
  // clinic.
  fillClinic("112233-4455");
  click("registrationPrimary");
  ASSERT_TRUE(idle());
  ASSERT_TRUE(CloudAuth::currentUser());
  window->overlay->close();  // the dialog goes with its account half set up
  // The sign-out runs on after the dialog has closed, so it is awaited. The stored session must go
  // too, or a later start could restore the half-finished account.
  ASSERT_TRUE(spinUntil([&] { return !CloudAuth::currentUser(); }, 10000));
  EXPECT_FALSE(harness->hasStoredSession());
}

}  // namespace

}  // namespace login_registration_emulator_test
