// The login card's controller without a screen: every path of signing in and registering against
// fakes of the sign-in facade and of the organisation calls.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/log_capture.h"
#include "accounts/login/login_fakes.h"
#include "accounts/login/organization_suggestion_labels.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace login_card_controller_test {

namespace {

using Field = LoginRegistrationField;
using Text = LoginTextField;

// The general texts, for failures without a message of their own. A wrong password and an unknown
// code both get the first one, so the user is not told which it was.
const QString kSignInFailed = QStringLiteral("Sign-in failed. Check your email and password and try again.");
const QString kRegistrationFailed = QStringLiteral("Registration failed. Check the details and try again.");

// The fakes record what the card asks of them in their `calls` lists and let a test replace single
// steps with its own coroutine. What the card sends out is gathered in `snacks` and `closes`. A
// test drives the card, lets the event loop run and then compares these records.
class LoginCardControllerTest : public ::testing::Test {
 protected:
  // Each test starts with a card that requires sign-in; tests that need another setting, other
  // timers or a clean state assign a new one.
  void SetUp() override { card = make(true); }

  // Makes a card with English texts and connects its two outgoing signals to the fixture's
  // records. With Qt's timers the search debounce takes real time; a test that passes fake timers
  // decides itself when it ends.
  std::unique_ptr<LoginCardController> make(bool requireSignIn, PeriodicTimerFactory timers = qtPeriodicTimers()) {
    auto c = std::make_unique<LoginCardController>(requireSignIn, deps, auth, catalogueOf(QStringLiteral("en")), nullptr,
                                                   std::move(timers));
    QObject::connect(c.get(), &LoginCardController::snackBar, [this](const QString& t) { snacks << t; });
    QObject::connect(c.get(), &LoginCardController::closeRequested, [this] { ++closes; });
    return c;
  }

  void fillAccount() {
    card->setText(Text::firstName, QStringLiteral(" Anna "));
    card->setText(Text::lastName, QStringLiteral("Berg"));
    card->setText(Text::email, QStringLiteral("  anna@clinic.se "));
    card->setText(Text::password, QStringLiteral("Secret-123"));
    card->setText(Text::confirmPassword, QStringLiteral("Secret-123"));
  }
  // Valid values for the six clinic fields, where the dentist count " 3 " reaches the clinic call
  // as 3. With the five account fields they make up the eleven that a full registration checks.
  void fillClinic() {
    card->setText(Text::clinicName, QStringLiteral("Smile AB"));
    card->setText(Text::organizationalId, QStringLiteral("556677-8899"));
    card->setText(Text::dentistCount, QStringLiteral(" 3 "));
    card->setText(Text::address, QStringLiteral("Storgatan 1"));
    card->setText(Text::postalCode, QStringLiteral("111 22"));
    card->setText(Text::city, QStringLiteral("Stockholm"));
  }
  // Lets the event loop run until the card is idle. A card that has been destroyed counts as idle
  // too, so the pointer is checked first.
  void settle() { spinUntil([&] { return !card || !card->busy(); }); }
  // Types into the clinic search and lets the debounce start the search.
  void typeSearch(const QString& text) { card->setText(Text::organizationSearch, text); }
  // Waits only for the debounce to end, not for an answer. Afterwards the search has been started
  // or found needless, and a search held back by a gate is still running.
  void waitForSearch() {
    ASSERT_TRUE(spinUntil([&] { return !card->searchScheduled(); }));
  }
  // Gives an empty text for a field without a message, so comparing it with the expected message
  // also fails when the message is missing.
  QString errorOf(Field f) const {
    const QString* m = card->fieldErrors().find(f);
    return m ? *m : QString();
  }
  // The card in "Join clinic" with an account created in the dialog.
  void toTenantWithAccount() {
    card->switchToRegister();
    card->selectRegistrationKind(LoginRegistrationKind::tenantUser);
    fillAccount();
    card->continueTenantRegistration();
    settle();
    // A fatal failure leaves only this helper, so its callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_TRUE(card->pendingAccount());
    // Drops the calls made while creating the account, so a test can compare the whole lists with
    // what happens after this point.
    auth.calls.clear();
    deps.calls.clear();
  }

  // The fakes stand before the card because members are destroyed in reverse order: a card that
  // goes away with a pending account still calls signOut on them.
  FakeLoginAuth auth;
  FakeLoginDependencies deps;
  std::unique_ptr<LoginCardController> card;
  QStringList snacks;
  int closes = 0;
};

// ---------------------------------------------------------------------------------------------
// E-mail sign-in

TEST_F(LoginCardControllerTest, EmailSignInSetsBusyBeforeTheWaitRefusesASecondPressAndCloses) {
  Gate gate;
  bool busyWhenCalled = false;
  // The lambda stays stored in the fake while its task waits. A coroutine lambda needs that, as
  // its captures live in the lambda object and not in the coroutine's own frame.
  auth.signIn = [&](QString, QString) -> Task<void> {
    // Read inside the call, when the card has not yet got a task to wait for; true here means that
    // the card set the flag before it called.
    busyWhenCalled = card->busy();
    co_await gate.wait();
  };
  card->setText(Text::email, QStringLiteral("  anna@clinic.se "));
  // Blanks can be part of a password, so they must reach the facade unchanged, unlike those around
  // the address.
  card->setText(Text::password, QStringLiteral(" pass word "));
  QSignalSpy changed(card.get(), &LoginCardController::changed);

  card->loginWithEmail();
  EXPECT_TRUE(card->busy());
  EXPECT_TRUE(busyWhenCalled) << "busy is set before the first wait";
  EXPECT_GE(changed.count(), 1);
  // The gate still holds the first sign-in. A second press, the Google button and the switch to
  // registration must all be refused now, which the single recorded call and the unchanged mode
  // show.
  card->loginWithEmail();
  card->loginWithGoogle();
  card->switchToRegister();
  EXPECT_EQ(auth.calls, QStringList{QStringLiteral("signIn anna@clinic.se  pass word ")})
      << "e-mail trimmed, password as typed, nothing else started";
  EXPECT_EQ(card->mode(), LoginAuthMode::signIn);

  gate.open();
  settle();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(card->busy());
  EXPECT_TRUE(snacks.isEmpty());
  EXPECT_TRUE(deps.calls.isEmpty()) << "the e-mail sign-in writes nothing to the user document";
}

TEST_F(LoginCardControllerTest, EmailSignInFailuresShowTheirTextAndKeepTheForm) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    QString expected;
  };
  // A disabled account, too many attempts and a missing network have their own texts. A wrong
  // password, an unknown code and an exception of another type all fall back to the general one.
  const Case cases[] = {
      {"disabled", [] { throw CloudAuthException("USER_DISABLED", "x"); }, "This account has been disabled."},
      {"throttled", [] { throw CloudAuthException("TOO_MANY_ATTEMPTS_TRY_LATER", "x"); },
       "Too many attempts — try again later."},
      {"network", [] { throw CloudAuthException("NETWORK", "x"); }, "No connection. Check your network and try again."},
      {"wrong password", [] { throw CloudAuthException("INVALID_LOGIN_CREDENTIALS", "x"); }, kSignInFailed},
      {"unknown code", [] { throw CloudAuthException("UNKNOWN", "x"); }, kSignInFailed},
      {"not a facade failure", [] { throw std::runtime_error("socket"); }, kSignInFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The card is kept from case to case, so only the records are reset. This also shows that a
    // failed sign-in leaves the card ready for the next attempt.
    snacks.clear();
    closes = 0;
    auth.signIn = [&](QString, QString) -> Task<void> {
      // The co_return after it makes the lambda a coroutine, so the exception travels in the task
      // and reaches the card where it awaits, not out of the call itself.
      c.raise();
      co_return;
    };
    card->setText(Text::email, QStringLiteral("anna@clinic.se"));
    card->loginWithEmail();
    settle();
    EXPECT_EQ(snacks, QStringList{c.expected});
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(card->busy());
    EXPECT_EQ(card->mode(), LoginAuthMode::signIn);
    EXPECT_EQ(card->text(Text::email), QStringLiteral("anna@clinic.se"));
  }
}

TEST_F(LoginCardControllerTest, AnUnverifiedAddressGetsANewLinkAndNobodyStaysSignedIn) {
  // The facade's rule for an unverified address: a new verification e-mail, sign-out, failure.
  auth.signIn = [&](QString, QString) -> Task<void> {
    auth.signedInUid = QStringLiteral("unverified");
    // Uses the fake's own methods, so the new e-mail is recorded as "verify" and the sign-out
    // empties signedInUid, both of which are checked below.
    co_await auth.sendEmailVerificationForCurrentUser();
    co_await auth.signOut();
    throw CloudAuthException(QStringLiteral("EMAIL_NOT_VERIFIED"), QStringLiteral("Email address has not been verified yet."));
  };
  card->loginWithEmail();
  settle();
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Verify your email address first — we've just sent you a new link.")});
  EXPECT_FALSE(auth.signedInUid);
  EXPECT_TRUE(auth.calls.contains(QStringLiteral("verify")));
  EXPECT_EQ(closes, 0);
}

// ---------------------------------------------------------------------------------------------
// Google and Apple

TEST_F(LoginCardControllerTest, ProviderSignInFailuresAndCancelShowTheGeneralTextOrNothing) {
  card->loginWithGoogle();  // the desktop host has no Google sign-in: the fake fails like it
  settle();
  // Pressed only after the first attempt has settled, since a busy card refuses a second sign-in
  // and there would be one message instead of two.
  card->loginWithApple();  // the identity service refuses provider sign-in
  settle();
  EXPECT_EQ(snacks, (QStringList{kSignInFailed, kSignInFailed}));

  snacks.clear();
  // No value, in contrast to an exception, means that the user closed the account picker; the card
  // goes back to idle without a message.
  auth.google = []() -> Task<std::optional<CloudProviderSignInResult>> { co_return std::nullopt; };
  card->loginWithGoogle();
  settle();
  EXPECT_TRUE(snacks.isEmpty()) << "a dismissed account picker is not a failure";
  EXPECT_FALSE(card->busy());
  EXPECT_EQ(card->mode(), LoginAuthMode::signIn);
  EXPECT_EQ(closes, 0);
}

// Every failure the card handles leaves one line under "app.login" that says what failed, and no
// line carries what was typed (the failures here repeat the address and password in their texts).
TEST_F(LoginCardControllerTest, EveryHandledFailureIsLoggedWithoutWhatWasTyped) {
  // The fakes put this text into their exceptions. A card that logged the message of a sign-in
  // failure instead of its code would write the address and password to the log.
  const QString typed = QStringLiteral("anna@clinic.se Secret-123");
  struct Case {
    const char* name;
    std::function<void()> run;
    QString line;  // the whole line, or its start where the text is the fake's own
  };
  // Sign-in and registration exceptions are logged by their code, other exceptions by their text.
  // The order of the rows counts, as the fakes keep each replaced step: the clinic registration
  // needs an account creation that still succeeds, so it must come before the row that makes
  // creation fail.
  const Case cases[] = {
      {"e-mail sign-in refused",
       [&] {
         auth.signIn = [&](QString, QString) -> Task<void> {
           throw CloudAuthException("INVALID_LOGIN_CREDENTIALS", typed);
           co_return;
         };
         fillAccount();
         card->loginWithEmail();
       },
       "e-mail sign-in failed: sign-in service code INVALID_LOGIN_CREDENTIALS"},
      {"e-mail sign-in transport",
       [&] {
         auth.signIn = [&](QString, QString) -> Task<void> {
           throw std::runtime_error("connection reset");
           co_return;
         };
         fillAccount();
         card->loginWithEmail();
       },
       "e-mail sign-in failed: connection reset"},
      {"Google", [&] { card->loginWithGoogle(); }, "Google sign-in failed: No implementation found"},
      {"Apple", [&] { card->loginWithApple(); }, "Apple sign-in failed: sign-in service code UNKNOWN"},
      {"clinic registration",
       [&] {
         deps.clinic = []() -> Task<void> {
           throw OrganizationRegistrationException("organization-exists");
           co_return;
         };
         card->switchToRegister();
         fillAccount();
         fillClinic();
         card->registerAccount();
       },
       "registration failed: registration code organization-exists"},
      {"account creation",
       [&] {
         auth.create = [&](QString, QString) -> Task<CloudUser> {
           throw CloudAuthException("EMAIL_EXISTS", typed);
           co_return CloudUser{};
         };
         card->switchToRegister();
         card->selectRegistrationKind(LoginRegistrationKind::tenantUser);
         fillAccount();
         card->continueTenantRegistration();
       },
       "account creation failed: sign-in service code EMAIL_EXISTS"},
      {"clinic search",
       [&] {
         deps.search = [](QString) -> Task<QList<OrganizationSuggestion>> {
           throw std::runtime_error("search down");
           co_return QList<OrganizationSuggestion>{};
         };
         card->switchToRegister();
         card->selectRegistrationKind(LoginRegistrationKind::tenantUser);
         typeSearch(QStringLiteral("Smile"));
       },
       "clinic search failed: search down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new card for each case, so that the mode, the typed texts and an account left pending by
    // one case do not reach the next.
    card = make(true);
    // Made after the new card has replaced the old one, so that the single line expected below
    // comes from this case.
    LogCapture log;
    c.run();
    // Waits for the line itself, because the clinic search starts only after its debounce and
    // settle() could return before anything has failed.
    ASSERT_TRUE(spinUntil([&] { return !log.inCategory("app.login").isEmpty(); }));
    settle();
    const QStringList lines = log.inCategory("app.login");
    ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].startsWith(c.line)) << lines[0].toStdString();
    // Goes through the captured messages without regard to category, so typed data must not turn
    // up outside "app.login" either.
    for (const QString& line : log.messages()) {
      EXPECT_FALSE(line.contains("anna@clinic.se") || line.contains("Secret-123")) << line.toStdString();
    }
  }
}

TEST_F(LoginCardControllerTest, AnExistingProviderAccountStoresItsProfileAndCloses) {
  auth.apple = []() -> Task<CloudProviderSignInResult> {
    // The false marks an account that is not new, so the card stores the profile and closes
    // without a registration step. The fake records that profile as name, address, photo and user
    // id, parted by bars.
    co_return CloudProviderSignInResult{fakeUser("u1", "a@b.se", QStringLiteral("Anna")), false,
                                        QStringLiteral("https://photo")};
  };
  card->loginWithApple();
  settle();
  EXPECT_EQ(deps.calls, QStringList{QStringLiteral("profile Anna|a@b.se|https://photo|u1")});
  EXPECT_EQ(closes, 1);
}

TEST_F(LoginCardControllerTest, ANewProviderAccountCompletesTheClinicStepWithoutAccountFields) {
  auth.google = [&]() -> Task<std::optional<CloudProviderSignInResult>> {
    // The provider has already signed the user in when the card learns that the account is new.
    // From then on the card has to finish the registration or sign the account out.
    auth.signedInUid = QStringLiteral("g1");
    co_return CloudProviderSignInResult{fakeUser("g1", "g@b.se"), true, std::nullopt};
  };
  // The card fills in the address itself in this flow, and textReplaced has to announce a text
  // that was not typed.
  QSignalSpy replaced(card.get(), &LoginCardController::textReplaced);
  card->loginWithGoogle();
  settle();
  EXPECT_EQ(card->mode(), LoginAuthMode::registration);
  ASSERT_TRUE(card->pendingAccount());
  EXPECT_EQ(card->pendingAccount()->uid, QStringLiteral("g1"));
  EXPECT_EQ(card->text(Text::email), QStringLiteral("g@b.se"));
  EXPECT_GE(replaced.count(), 1);
  EXPECT_TRUE(deps.calls.isEmpty()) << "no profile is written for such an account";
  EXPECT_FALSE(auth.calls.contains(QStringLiteral("verify")));

  fillClinic();  // account fields stay empty: they are not asked for
  card->registerAccount();
  settle();
  // Recorded as address, city, clinic name, dentist count, organization number and postal code. No
  // profile or signature call stands before it, unlike in a registration by e-mail.
  EXPECT_EQ(deps.calls, QStringList{QStringLiteral("clinic Storgatan 1|Stockholm|Smile AB|3|556677-8899|111 22")});
  // filter() keeps the entries that contain "create"; a size of zero means that no second account
  // was made next to the provider's.
  EXPECT_FALSE(auth.calls.filter(QStringLiteral("create")).size());
  EXPECT_EQ(card->mode(), LoginAuthMode::registrationSuccess);
  EXPECT_FALSE(card->newAccountCreated()) << "no verification note for a provider account";
  EXPECT_FALSE(auth.signedInUid);
}

// ---------------------------------------------------------------------------------------------
// New clinic

TEST_F(LoginCardControllerTest, InvalidRegistrationFieldsShowMessagesAndSendNothing) {
  card->switchToRegister();
  // The one field that is filled has a bad value and the others are empty, so each of the eleven
  // fields gets a message. The check needs no call, which is why the results can be read without
  // settling.
  card->setText(Text::email, QStringLiteral("not-an-address"));
  card->registerAccount();
  EXPECT_TRUE(auth.calls.isEmpty());
  EXPECT_TRUE(deps.calls.isEmpty());
  EXPECT_FALSE(card->busy());
  EXPECT_EQ(errorOf(Field::firstName), QStringLiteral("Required"));
  EXPECT_EQ(errorOf(Field::email), QStringLiteral("Enter a valid email address."));
  EXPECT_EQ(errorOf(Field::city), QStringLiteral("Required"));
  EXPECT_EQ(card->fieldErrors().size(), 11) << "every account and clinic field";

  // Typing clears only the named fields' messages; the password clears both password messages.
  QSignalSpy changed(card.get(), &LoginCardController::changed);
  card->clearRegistrationFieldErrors({Field::password, Field::confirmPassword});
  EXPECT_FALSE(card->fieldErrors().contains(Field::password));
  EXPECT_FALSE(card->fieldErrors().contains(Field::confirmPassword));
  EXPECT_TRUE(card->fieldErrors().contains(Field::city));
  card->clearRegistrationFieldErrors({Field::password});
  EXPECT_EQ(changed.count(), 1) << "no redraw when the field had no message";
}

TEST_F(LoginCardControllerTest, RegisteringANewClinicCreatesTheAccountRegistersAndEndsSignedOut) {
  card->switchToRegister();
  fillAccount();
  fillClinic();
  card->registerAccount();
  settle();

  // Comparing the whole list pins the order and rules out extra calls. The two fakes record
  // separately, so nothing is said here about how their calls interleave.
  EXPECT_EQ(auth.calls, (QStringList{QStringLiteral("create anna@clinic.se Secret-123"),
                                     QStringLiteral("displayName Anna Berg"), QStringLiteral("verify"),
                                     QStringLiteral("signOut")}));
  // The dash stands where a provider account has its photo address; an account made by e-mail has
  // none.
  EXPECT_EQ(deps.calls, (QStringList{QStringLiteral("profile Anna Berg|anna@clinic.se|-|new-uid"),
                                     QStringLiteral("signature Anna Berg"),
                                     QStringLiteral("clinic Storgatan 1|Stockholm|Smile AB|3|556677-8899|111 22")}));
  EXPECT_FALSE(auth.signedInUid) << "success ends signed out";
  EXPECT_EQ(card->mode(), LoginAuthMode::registrationSuccess);
  EXPECT_EQ(card->successKind(), LoginRegistrationKind::adminClinic);
  EXPECT_TRUE(card->newAccountCreated());
  EXPECT_FALSE(card->pendingAccount());
  EXPECT_FALSE(card->busy());
  EXPECT_TRUE(snacks.isEmpty());
  // The address stays for the next sign-in; every other field is empty.
  EXPECT_EQ(card->text(Text::email), QStringLiteral("  anna@clinic.se "));
  // Goes through the fields by number instead of naming them, so the check covers the whole range
  // up to kLoginTextFieldCount.
  for (int i = 0; i < kLoginTextFieldCount; ++i) {
    if (Text(i) != Text::email) {
      EXPECT_TRUE(card->text(Text(i)).isEmpty()) << i;
    }
  }

  // Leaving the success page drops the mark of a new account, so the verification note does not
  // return later. The address stays as it was typed, blanks included.
  card->switchToSignIn();
  settle();
  EXPECT_EQ(card->mode(), LoginAuthMode::signIn);
  EXPECT_FALSE(card->newAccountCreated());
  EXPECT_EQ(card->text(Text::email), QStringLiteral("  anna@clinic.se "));
}

TEST_F(LoginCardControllerTest, ATakenOrganizationIdKeepsTheAccountAndTheNextPressOnlyRepeatsTheClinicStep) {
  int attempts = 0;
  deps.clinic = [&]() -> Task<void> {
    // Refuses the first call alone, so the second press meets a clinic step that succeeds.
    if (++attempts == 1) throw OrganizationRegistrationException(QStringLiteral("organization-exists"));
    co_return;
  };
  card->switchToRegister();
  fillAccount();
  fillClinic();
  card->registerAccount();
  settle();
  EXPECT_EQ(errorOf(Field::organizationId), QStringLiteral("A clinic with that organizational ID already exists."));
  EXPECT_EQ(card->fieldErrors().size(), 1);
  ASSERT_TRUE(card->pendingAccount());
  EXPECT_EQ(auth.signedInUid, QStringLiteral("new-uid")) << "the account stays signed in for the retry";
  EXPECT_EQ(card->mode(), LoginAuthMode::registration);

  // Cleared so that the list shows only the second press: a lone signOut means that neither the
  // account creation nor the verification e-mail was repeated.
  auth.calls.clear();
  card->registerAccount();
  settle();
  EXPECT_EQ(auth.calls, QStringList{QStringLiteral("signOut")}) << "no second account";
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(card->mode(), LoginAuthMode::registrationSuccess);
  // Still true, although this press created nothing: the account was made in the same dialog, and
  // its address still has to be verified.
  EXPECT_TRUE(card->newAccountCreated());
}

TEST_F(LoginCardControllerTest, RegistrationFailuresGoUnderTheirFieldOrIntoASnackBar) {
  struct Case {
    const char* name;
    bool inClinicStep;  // else in the account creation
    std::function<void()> raise;
    std::optional<Field> field;
    QString text;
  };
  // Codes about the number go under the organization id, and a clinic that no longer exists goes
  // under the search field. Address and password problems from the account creation go under their
  // own fields. What fits no field becomes a snack bar, with the general text unless the cause is
  // the network.
  const Case cases[] = {
      {"org exists", true, [] { throw OrganizationRegistrationException("organization-exists"); },
       Field::organizationId, "A clinic with that organizational ID already exists."},
      {"org id invalid", true, [] { throw OrganizationRegistrationException("invalid-organization-id"); },
       Field::organizationId, "Enter a valid 10-digit organization number (digits only)."},
      {"org gone", true, [] { throw OrganizationRegistrationException("organization-not-found"); },
       Field::organizationSearch, kRegistrationFailed},
      {"other org code", true, [] { throw OrganizationRegistrationException("permission-denied"); }, std::nullopt,
       kRegistrationFailed},
      {"clinic step transport", true, [] { throw std::runtime_error("reset"); }, std::nullopt, kRegistrationFailed},
      {"address in use", false, [] { throw CloudAuthException("EMAIL_EXISTS", "x"); }, Field::email,
       "An account already exists for that email."},
      {"weak password", false, [] { throw CloudAuthException("WEAK_PASSWORD", "x"); }, Field::password,
       "Use a stronger password with at least 6 characters."},
      {"invalid address", false, [] { throw CloudAuthException("INVALID_EMAIL", "x"); }, Field::email,
       "Enter a valid email address."},
      {"network", false, [] { throw CloudAuthException("NETWORK", "x"); }, std::nullopt,
       "No connection. Check your network and try again."},
      {"unknown", false, [] { throw CloudAuthException("UNKNOWN", "x"); }, std::nullopt, kRegistrationFailed},
      {"not a facade failure", false, [] { throw std::runtime_error("x"); }, std::nullopt, kRegistrationFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that fails in the clinic step leaves a pending account. With the same card the next
    // press would skip the account creation, and the later rows could not fail there.
    card = make(true);
    snacks.clear();
    // For a clinic-step case the creation succeeds, and the exception comes from deps.clinic
    // below. Otherwise it is thrown here and the clinic step is not reached.
    auth.create = [&](QString email, QString) -> Task<CloudUser> {
      if (!c.inClinicStep) c.raise();
      co_return fakeUser("new-uid", email);
    };
    deps.clinic = [&]() -> Task<void> {
      c.raise();
      co_return;
    };
    card->switchToRegister();
    fillAccount();
    fillClinic();
    card->registerAccount();
    settle();
    EXPECT_FALSE(card->busy());
    EXPECT_EQ(card->mode(), LoginAuthMode::registration);
    EXPECT_EQ(bool(card->pendingAccount()), c.inClinicStep) << "an account exists only once created";
    if (c.field) {
      EXPECT_EQ(card->fieldErrors().size(), 1);
      EXPECT_EQ(errorOf(*c.field), c.text);
      EXPECT_TRUE(snacks.isEmpty());
    } else {
      EXPECT_TRUE(card->fieldErrors().isEmpty());
      EXPECT_EQ(snacks, QStringList{c.text});
    }
  }
}

TEST_F(LoginCardControllerTest, FailedProfileStepsAreOnlyLoggedAndTheFlowGoesOn) {
  // Display name, profile, signature and verification e-mail are all made to fail at once. None of
  // them stops the registration: the account exists by then, so each failure leaves one log line
  // and the clinic step still runs.
  auth.displayName = [](QString) -> Task<void> {
    throw CloudAuthException("UNKNOWN", "name refused");
    co_return;
  };
  deps.profile = []() -> Task<void> {
    throw std::runtime_error("profile refused");
    co_return;
  };
  deps.signature = []() -> Task<void> {
    throw std::runtime_error("signature refused");
    co_return;
  };
  auth.verify = []() -> Task<void> {
    throw CloudAuthException("UNKNOWN", "mail refused");
    co_return;
  };
  // Capturing has to begin before the press, as the user sees nothing of these failures and only
  // the log tells of them.
  LogCapture log;
  card->switchToRegister();
  fillAccount();
  fillClinic();
  card->registerAccount();
  settle();
  EXPECT_EQ(card->mode(), LoginAuthMode::registrationSuccess);
  EXPECT_TRUE(snacks.isEmpty());
  EXPECT_EQ(log.startingWith("registration displayName update failed: ").size(), 1);
  EXPECT_EQ(log.startingWith("registration profile persist failed: ").size(), 1);
  EXPECT_EQ(log.startingWith("registration signature seed failed: ").size(), 1);
  EXPECT_EQ(log.startingWith("registration verification email failed: ").size(), 1);
}

// ---------------------------------------------------------------------------------------------
// Join clinic

TEST_F(LoginCardControllerTest, CreatingTheAccountOfAJoiningUserChecksOnlyTheAccountFields) {
  card->switchToRegister();
  card->selectRegistrationKind(LoginRegistrationKind::tenantUser);
  // Five characters are below the minimum of eight. The other account fields are still empty, so
  // all five of them get a message.
  card->setText(Text::password, QStringLiteral("short"));
  card->continueTenantRegistration();
  EXPECT_TRUE(auth.calls.isEmpty());
  EXPECT_EQ(errorOf(Field::password), QStringLiteral("Use at least 8 characters."));
  EXPECT_EQ(card->fieldErrors().size(), 5) << "the clinic fields are not checked";

  // Valid values replace the bad ones, and the next press clears the messages and creates the
  // account. The card stays in registration with the account signed in, because the clinic is
  // still to be chosen.
  fillAccount();
  card->continueTenantRegistration();
  settle();
  ASSERT_TRUE(card->pendingAccount());
  EXPECT_TRUE(card->fieldErrors().isEmpty());
  EXPECT_TRUE(card->newAccountCreated());
  EXPECT_EQ(card->mode(), LoginAuthMode::registration);
  EXPECT_EQ(auth.signedInUid, QStringLiteral("new-uid"));
}

TEST_F(LoginCardControllerTest, TheSearchStartsOnce260msAfterTheLastKeystroke) {
  using std::chrono::milliseconds;
  // With a clock moved by hand the limits can be checked to the millisecond and the test does not
  // wait for the debounce.
  FakeTimers timers;
  // The timer factory is handed over in the constructor, so the card from SetUp has to be
  // replaced.
  card = make(true, timers.factory());
  ASSERT_NO_FATAL_FAILURE(toTenantWithAccount());
  // With a debounce of 260 ms, "S" is typed at 0, "Sm" at 200 and "Smi" at 459. Nothing may start
  // at 718, and the one search starts at 719. If a keystroke did not restart the wait, "S" would
  // already be searched for at 260.
  const milliseconds debounce(LoginCardController::kSearchDebounceMs);
  typeSearch(QStringLiteral("S"));
  timers.advance(debounce - milliseconds(60));
  typeSearch(QStringLiteral("Sm"));
  EXPECT_TRUE(card->searchScheduled());
  // Past the debounce of the first keystroke, short of the second's.
  timers.advance(debounce - milliseconds(1));
  typeSearch(QStringLiteral("Smi"));
  timers.advance(debounce - milliseconds(1));
  // Lets the event loop run for a moment, so that a search started too early has time to show up
  // in the list.
  EXPECT_TRUE(holdsFor(20, [&] { return deps.calls.isEmpty(); }))
      << "nothing before the debounce has passed since the last keystroke";
  EXPECT_TRUE(card->searchScheduled());
  timers.advance(milliseconds(1));
  ASSERT_TRUE(spinUntil([&] { return !deps.calls.isEmpty(); }));
  EXPECT_FALSE(card->searchScheduled());
  // Four more debounces pass without typing. The timers come from a factory for periodic ones, so
  // a timer left running would start the search again.
  timers.advance(debounce * 4);
  EXPECT_TRUE(holdsFor(20, [&] { return deps.calls == QStringList{QStringLiteral("search Smi")}; })) << "one search";
  EXPECT_EQ(deps.calls, QStringList{QStringLiteral("search Smi")});

  // One character or only blanks: the list is emptied without a call.
  deps.calls.clear();
  // The second text is three characters long, which shows that the length is counted after
  // trimming.
  for (const QString& text : {QStringLiteral("S"), QStringLiteral("   ")}) {
    typeSearch(text);
    timers.advance(debounce);
    waitForSearch();
    EXPECT_TRUE(card->organizationSuggestions().isEmpty());
    EXPECT_FALSE(card->searchingOrganizations());
  }
  EXPECT_TRUE(deps.calls.isEmpty());
}

TEST_F(LoginCardControllerTest, OnlyTheNewestSearchWritesResultsErrorsOrTheSearchingFlag) {
  ASSERT_NO_FATAL_FAILURE(toTenantWithAccount());
  // Two gates let the answers come in the wrong order: the search for "Smile" starts first and is
  // answered last.
  Gate older;
  Gate newer;
  bool olderFails = false;
  deps.search = [&](QString query) -> Task<QList<OrganizationSuggestion>> {
    if (query == u"Smile") {
      co_await older.wait();
      if (olderFails) throw std::runtime_error("search down");
      co_return QList<OrganizationSuggestion>{clinicHit("old", "Old", "1")};
    }
    co_await newer.wait();
    co_return QList<OrganizationSuggestion>{clinicHit("new", "Smiley", "2")};
  };
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "older fails" : "older answers");
    // The gates of the first round are open already, so each round needs new ones before its
    // searches start.
    older = Gate();
    newer = Gate();
    olderFails = failing;
    typeSearch(QStringLiteral("Smile"));
    // The first search must really have started before the text changes. Typing on within the
    // debounce would replace it, and there would be no older answer to ignore.
    waitForSearch();
    EXPECT_TRUE(card->searchingOrganizations());
    typeSearch(QStringLiteral("Smiley"));
    waitForSearch();
    newer.open();
    // The flag has to fall with the newest answer, although the older search is still waiting at
    // its gate.
    ASSERT_TRUE(spinUntil([&] { return !card->searchingOrganizations(); }));
    ASSERT_EQ(card->organizationSuggestions().size(), 1);
    EXPECT_EQ(card->organizationSuggestions()[0].id, QStringLiteral("new"));

    // The late answer arrives now, as a result in the first round and as an exception in the
    // second. Neither may touch the list, the error text or the searching flag.
    older.open();
    EXPECT_TRUE(holdsFor(20, [&] {
      return card->organizationSuggestions().size() == 1 && card->organizationSuggestions()[0].id == u"new";
    })) << "the older answer never replaces the newer";
    ASSERT_EQ(card->organizationSuggestions().size(), 1);
    EXPECT_EQ(card->organizationSuggestions()[0].id, QStringLiteral("new"));
    EXPECT_FALSE(card->organizationSearchError());
    EXPECT_FALSE(card->searchingOrganizations());
  }

  // The newest search failing shows the search failure and keeps the list.
  deps.search = [](QString) -> Task<QList<OrganizationSuggestion>> {
    throw std::runtime_error("search down");
    co_return QList<OrganizationSuggestion>{};
  };
  typeSearch(QStringLiteral("Smiles"));
  waitForSearch();
  ASSERT_TRUE(spinUntil([&] { return !card->searchingOrganizations(); }));
  EXPECT_EQ(card->organizationSearchError(), QStringLiteral("Could not search clinics right now."));
  EXPECT_EQ(card->organizationSuggestions().size(), 1);
}

TEST_F(LoginCardControllerTest, PickingAClinicWritesItsLabelStartsNoSearchAndEditingDropsIt) {
  ASSERT_NO_FATAL_FAILURE(toTenantWithAccount());
  const auto smile = clinicHit("c1", "Smile AB", "5566778899");
  deps.search = [&](QString) -> Task<QList<OrganizationSuggestion>> {
    co_return QList<OrganizationSuggestion>{smile, clinicHit("c2", "Smiley", "1122334455")};
  };
  typeSearch(QStringLiteral("Smi"));
  waitForSearch();
  // Two results are needed for the next step, since a single one would be taken without asking.
  // The fake answers without a gate, so they are there once the debounce has ended.
  ASSERT_EQ(card->organizationSuggestions().size(), 2);
  card->registerAccount();  // nothing chosen among two: a message, nothing sent
  EXPECT_EQ(errorOf(Field::organizationSearch), QStringLiteral("Select a clinic from the search results."));
  EXPECT_TRUE(deps.calls.filter(QStringLiteral("join")).isEmpty());

  // The card writes the label into the search field itself. That change must not be taken for
  // typing, or it would schedule a search and drop the clinic just chosen.
  card->selectOrganization(smile);
  EXPECT_EQ(card->text(Text::organizationSearch), QStringLiteral("Smile AB (5566778899)"));
  EXPECT_FALSE(card->searchScheduled());
  EXPECT_TRUE(card->organizationSuggestions().isEmpty());
  EXPECT_FALSE(card->fieldErrors().contains(Field::organizationSearch));
  ASSERT_TRUE(card->selectedOrganization());

  // Only the closing bracket is gone. Even so small an edit drops the choice, because the text no
  // longer matches the chosen clinic, and the search is scheduled anew.
  typeSearch(QStringLiteral("Smile AB (5566778899"));
  EXPECT_FALSE(card->selectedOrganization());
  EXPECT_TRUE(card->searchScheduled());
}

TEST_F(LoginCardControllerTest, ASingleResultIsTakenAndTheRequestEndsSignedOutWithTheVerificationNote) {
  ASSERT_NO_FATAL_FAILURE(toTenantWithAccount());
  deps.search = [](QString) -> Task<QList<OrganizationSuggestion>> {
    co_return QList<OrganizationSuggestion>{clinicHit("c1", "Smile AB", "5566778899")};
  };
  typeSearch(QStringLiteral("Smile"));
  waitForSearch();
  // No clinic has been picked. With exactly one result the card takes that one, where two results
  // would give the message to select a clinic.
  card->registerAccount();
  settle();
  EXPECT_EQ(deps.calls.filter(QStringLiteral("join")), QStringList{QStringLiteral("join c1")});
  EXPECT_EQ(auth.calls, QStringList{QStringLiteral("signOut")});
  EXPECT_FALSE(auth.signedInUid);
  EXPECT_EQ(card->mode(), LoginAuthMode::registrationSuccess);
  EXPECT_EQ(card->successKind(), LoginRegistrationKind::tenantUser);
  EXPECT_TRUE(card->newAccountCreated()) << "the account was created by the earlier step";
  // The form itself goes back to its first kind for the next use, while successKind keeps the kind
  // that was just completed for the success page.
  EXPECT_EQ(card->registrationKind(), LoginRegistrationKind::adminClinic);
  EXPECT_TRUE(card->text(Text::organizationSearch).isEmpty());
  EXPECT_FALSE(card->selectedOrganization());
}

TEST_F(LoginCardControllerTest, SwitchingTheKindEmptiesResultsChoiceAndMessagesButKeepsTexts) {
  ASSERT_NO_FATAL_FAILURE(toTenantWithAccount());
  const auto smile = clinicHit("c1", "Smile AB", "5566778899");
  deps.search = [&](QString) -> Task<QList<OrganizationSuggestion>> { co_return QList<OrganizationSuggestion>{smile}; };
  typeSearch(QStringLiteral("Smile"));
  waitForSearch();
  // Typed while the other kind is chosen, to show that a text outlives the switches in both
  // directions.
  card->setText(Text::clinicName, QStringLiteral("Typed"));
  card->selectRegistrationKind(LoginRegistrationKind::adminClinic);
  card->registerAccount();  // leaves clinic messages behind
  // Fatal, because finding no messages after the switch proves nothing unless there were some
  // before it.
  ASSERT_FALSE(card->fieldErrors().isEmpty());
  card->selectRegistrationKind(LoginRegistrationKind::tenantUser);
  EXPECT_TRUE(card->organizationSuggestions().isEmpty());
  EXPECT_FALSE(card->selectedOrganization());
  EXPECT_TRUE(card->fieldErrors().isEmpty());
  EXPECT_EQ(card->text(Text::clinicName), QStringLiteral("Typed"));
  EXPECT_EQ(card->text(Text::organizationSearch), QStringLiteral("Smile"));
}

// ---------------------------------------------------------------------------------------------
// Leaving

TEST_F(LoginCardControllerTest, UseAnotherAccountSignsThePendingAccountOut) {
  ASSERT_NO_FATAL_FAILURE(toTenantWithAccount());
  // The card signs the account out first and leaves the registration form only when that has
  // worked. That order is why the failing sign-out below keeps both the form and the pending
  // account.
  card->switchToSignIn();
  settle();
  EXPECT_EQ(auth.calls, QStringList{QStringLiteral("signOut")});
  EXPECT_FALSE(auth.signedInUid);
  EXPECT_EQ(card->mode(), LoginAuthMode::signIn);
  EXPECT_FALSE(card->pendingAccount());

  // A sign-out that fails leaves the card in the registration form.
  ASSERT_NO_FATAL_FAILURE(toTenantWithAccount());
  auth.signOutStep = []() -> Task<void> {
    throw std::runtime_error("sign-out failed");
    co_return;
  };
  LogCapture log;
  card->switchToSignIn();
  // Runs the event loop for a fixed time instead of waiting for a condition, since the expected
  // outcome is that nothing changes.
  spinFor(10);
  EXPECT_EQ(card->mode(), LoginAuthMode::registration);
  EXPECT_TRUE(card->pendingAccount());
}

TEST_F(LoginCardControllerTest, SkipClosesOnlyWhenSignInIsNotRequiredAndAlsoWhileBusy) {
  card->skip();
  EXPECT_EQ(closes, 0);
  // This card does not require sign-in, so skip() may close it, even while a sign-in waits at the
  // gate and other actions are refused.
  card = make(false);
  Gate gate;
  auth.signIn = [&](QString, QString) -> Task<void> { co_await gate.wait(); };
  card->loginWithEmail();
  ASSERT_TRUE(card->busy());
  card->skip();
  EXPECT_EQ(closes, 1);
  // Lets the waiting sign-in finish while `gate` still exists; the coroutine refers to this local
  // object, which goes away with the test.
  gate.open();
  settle();
}

TEST_F(LoginCardControllerTest, ResultsArrivingAfterTheCardIsGoneAreDropped) {
  ASSERT_NO_FATAL_FAILURE(toTenantWithAccount());
  // One gate holds back both the sign-in and the search, so after the card is gone one of them
  // succeeds and the other fails.
  Gate gate;
  auth.signIn = [&](QString, QString) -> Task<void> { co_await gate.wait(); };
  deps.search = [&](QString) -> Task<QList<OrganizationSuggestion>> {
    co_await gate.wait();
    throw std::runtime_error("late failure");
  };
  typeSearch(QStringLiteral("Smile"));
  waitForSearch();
  ASSERT_TRUE(card->searchingOrganizations());
  card->loginWithEmail();
  // Destroys the card while two of its operations are waiting. When they resume they must notice
  // that it is gone before they use it, close anything or show a message.
  card.reset();
  gate.open();
  spinFor(20);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(snacks.isEmpty());
}

// The safety rule: a registration abandoned part-way never leaves its account signed in.
TEST_F(LoginCardControllerTest, AnAccountCreatedAfterTheCardIsGoneIsSignedOut) {
  Gate created;
  auth.create = [&](QString email, QString) -> Task<CloudUser> {
    co_await created.wait();
    // The account becomes signed in only after the card has gone, so the card had nothing to sign
    // out when it was destroyed. The registration that is still running has to do it.
    auth.signedInUid = QStringLiteral("new-uid");
    co_return fakeUser("new-uid", email);
  };
  card->switchToRegister();
  fillAccount();
  fillClinic();
  card->registerAccount();
  card.reset();
  created.open();
  // Both conditions are needed: no user is signed in before the account exists either, so the
  // first alone could be met before the sign-out happened.
  ASSERT_TRUE(spinUntil([&] { return !auth.signedInUid && auth.calls.contains(QStringLiteral("signOut")); }));
  EXPECT_TRUE(deps.calls.filter(QStringLiteral("clinic")).isEmpty()) << "the clinic step is not taken";
}

TEST_F(LoginCardControllerTest, APendingAccountIsSignedOutWhenTheCardGoes) {
  ASSERT_NO_FATAL_FAILURE(toTenantWithAccount());
  ASSERT_TRUE(auth.signedInUid);
  // Here the account is already pending, so destroying the card is what has to start the sign-out.
  // It runs as a task, hence the wait for its effect.
  card.reset();
  ASSERT_TRUE(spinUntil([&] { return !auth.signedInUid; }));
}

TEST_F(LoginCardControllerTest, ClosingDuringTheClinicStepSignsOutAndTheLateAnswerChangesNothing) {
  Gate clinicStep;
  deps.clinic = [&]() -> Task<void> { co_await clinicStep.wait(); };
  card->switchToRegister();
  fillAccount();
  fillClinic();
  card->registerAccount();
  // Checked without running the event loop: the fakes answer at once, so registerAccount() returns
  // with the account created and only the clinic step waiting at its gate.
  ASSERT_TRUE(auth.signedInUid);
  card.reset();
  ASSERT_TRUE(spinUntil([&] { return !auth.signedInUid; }));
  // Emptied once the sign-out is done, so that a second sign-out or any other call made by the
  // resumed clinic step would show.
  auth.calls.clear();
  clinicStep.open();
  spinFor(20);
  EXPECT_TRUE(auth.calls.isEmpty());
}

TEST_F(LoginCardControllerTest, ANewProviderAccountArrivingAfterTheCardIsGoneIsSignedOut) {
  Gate picker;
  auth.google = [&]() -> Task<std::optional<CloudProviderSignInResult>> {
    co_await picker.wait();
    // Signed in only after the card has gone, and marked as new by the true below. No card is left
    // to hold it as pending, so the sign-in flow itself has to sign it out.
    auth.signedInUid = QStringLiteral("g1");
    co_return CloudProviderSignInResult{fakeUser("g1", "g@b.se"), true, std::nullopt};
  };
  card->loginWithGoogle();
  card.reset();
  picker.open();
  // Waits for the recorded call too, because signedInUid is also empty before the picker has
  // answered.
  ASSERT_TRUE(spinUntil([&] { return !auth.signedInUid && auth.calls.contains(QStringLiteral("signOut")); }));
}

}  // namespace

}  // namespace login_card_controller_test
