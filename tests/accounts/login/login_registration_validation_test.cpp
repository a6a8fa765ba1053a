// The registration rules and every text an issue or a failure code turns into.
#include <gtest/gtest.h>

#include "ui/l10n/app_localizations.h"
#include "accounts/login/login_messages.h"
#include "accounts/login/login_registration_validation.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace login_registration_validation_test {

namespace {

using Field = LoginRegistrationField;
using Issue = LoginRegistrationIssue;
using Issues = std::vector<std::pair<Field, Issue>>;

// Checks the registration rules and the texts shown for their issues, using tables of cases and no
// window or backend. Rule cases start from the valid form built here, change it and compare the
// complete list of issues, so an unexpected extra issue fails as surely as a missing one. Further
// tables cover the password policy, the fields that account failure codes belong to, and the texts
// for issues and codes. The form must stay free of issues itself, or the cases built on it would
// report more than their own edit.
LoginRegistrationInput validForm() {
  return {.address = "Storgatan 1",
          .city = "Stockholm",
          .clinicName = "Smile AB",
          .confirmPassword = "Secret-123",
          .dentistCount = "3",
          .email = "anna@clinic.se",
          .firstName = "Anna",
          .lastName = "Berg",
          .organizationalId = "556677-8899",
          .password = "Secret-123",
          .postalCode = "111 22",
          .hasExistingAccount = false,
          .hasSelectedOrganization = false,
          .isAdminClinic = true};
}

// Gives a plain vector of pairs, so that one EXPECT_EQ compares fields, issues and their order.
Issues entries(const LoginRegistrationIssues& issues) { return issues.entries(); }

TEST(LoginRegistrationValidation, EachFieldRuleGivesItsIssue) {
  struct Case {
    const char* name;
    // Works on the case's own copy of the form, so no edit carries over to the next case.
    std::function<void(LoginRegistrationInput&)> edit;
    // In the order the rules report, not sorted; empty for a form that passes.
    Issues expected;
  };
  // The two passwords are judged separately. With the password emptied, "Secret-123" is still
  // compared with "" and gives a mismatch beside the required issue, whereas an empty confirmation
  // gives required alone. "secret" breaks several policy rules but yields one issue, the length.
  // For the organisation number the digits count and the hyphen does not: 556677-8899 and
  // 5566778899 both have ten and pass, 556677-889 has nine and fails.
  const Case cases[] = {
      {"valid", [](auto&) {}, {}},
      {"names of blanks", [](auto& f) { f.firstName = "  "; f.lastName = "\t"; },
       {{Field::firstName, Issue::required}, {Field::lastName, Issue::required}}},
      {"inner blanks in a name", [](auto& f) { f.firstName = "Anna Maria"; }, {}},
      {"e-mail with blanks around", [](auto& f) { f.email = "  anna@clinic.se  "; }, {}},
      {"e-mail empty", [](auto& f) { f.email = " "; }, {{Field::email, Issue::required}}},
      {"e-mail with a blank inside", [](auto& f) { f.email = "an na@clinic.se"; }, {{Field::email, Issue::invalidEmail}}},
      {"e-mail without a dot after @", [](auto& f) { f.email = "anna@clinic"; }, {{Field::email, Issue::invalidEmail}}},
      {"e-mail with two @", [](auto& f) { f.email = "anna@x@clinic.se"; }, {{Field::email, Issue::invalidEmail}}},
      {"e-mail ending in a dot", [](auto& f) { f.email = "anna@clinic."; }, {{Field::email, Issue::invalidEmail}}},
      {"password empty, confirmation compared anyway", [](auto& f) { f.password = ""; },
       {{Field::password, Issue::required}, {Field::confirmPassword, Issue::passwordMismatch}}},
      {"confirmation empty", [](auto& f) { f.confirmPassword = ""; }, {{Field::confirmPassword, Issue::required}}},
      {"confirmation with a trailing blank", [](auto& f) { f.confirmPassword = "Secret-123 "; },
       {{Field::confirmPassword, Issue::passwordMismatch}}},
      {"weak password matching its confirmation", [](auto& f) { f.password = f.confirmPassword = "secret"; },
       {{Field::password, Issue::passwordTooShort}}},
      {"clinic fields blank", [](auto& f) { f.clinicName = f.organizationalId = f.dentistCount = f.address = f.postalCode = f.city = " "; },
       {{Field::clinicName, Issue::required}, {Field::organizationId, Issue::required}, {Field::dentistCount, Issue::required},
        {Field::address, Issue::required}, {Field::postalCode, Issue::required}, {Field::city, Issue::required}}},
      {"organisation number of ten digits", [](auto& f) { f.organizationalId = "5566778899"; }, {}},
      {"organisation number of nine digits", [](auto& f) { f.organizationalId = "556677-889"; },
       {{Field::organizationId, Issue::invalidOrganizationId}}},
      {"organisation number of eleven digits", [](auto& f) { f.organizationalId = "55667788990"; },
       {{Field::organizationId, Issue::invalidOrganizationId}}},
      {"no dentists", [](auto& f) { f.dentistCount = "0"; }, {{Field::dentistCount, Issue::invalidDentistCount}}},
      {"a decimal dentist count", [](auto& f) { f.dentistCount = "1.5"; }, {{Field::dentistCount, Issue::invalidDentistCount}}},
      {"a dentist count with blanks", [](auto& f) { f.dentistCount = " 4 "; }, {}},
      {"an existing account: account fields ignored",
       [](auto& f) { f.hasExistingAccount = true; f.email = "bad"; f.password = f.firstName = ""; }, {}},
      {"joining: clinic fields ignored, a clinic is needed",
       [](auto& f) { f.isAdminClinic = false; f.clinicName = f.city = ""; },
       {{Field::organizationSearch, Issue::selectOrganization}}},
      {"joining with a clinic chosen", [](auto& f) { f.isAdminClinic = false; f.hasSelectedOrganization = true; }, {}},
      {"everything empty: account rules first, in order",
       [](auto& f) { f = LoginRegistrationInput{}; },
       {{Field::firstName, Issue::required}, {Field::lastName, Issue::required}, {Field::email, Issue::required},
        {Field::password, Issue::required}, {Field::confirmPassword, Issue::required}, {Field::clinicName, Issue::required},
        {Field::organizationId, Issue::required}, {Field::dentistCount, Issue::required}, {Field::address, Issue::required},
        {Field::postalCode, Issue::required}, {Field::city, Issue::required}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoginRegistrationInput form = validForm();
    // An edit may replace the whole form. The case with everything empty relies on a default
    // LoginRegistrationInput meaning a new account and a new clinic, since it expects the issues
    // of both groups. An existing account switches the account rules off, and joining replaces the
    // clinic rules with the need for a chosen clinic.
    c.edit(form);
    EXPECT_EQ(entries(LoginRegistrationValidation::registration(form)), c.expected);
  }
}

// One issue at most comes back, so the order of the rules decides what the user reads. Letters
// without case break both the upper-case and the lower-case rule, and the upper-case one is
// reported.
TEST(LoginRegistrationValidation, ThePasswordPolicyReportsTheFirstRuleBroken) {
  struct Case {
    const char* name;
    QString password;
    // Empty when the password passes.
    std::optional<Issue> issue;
  };
  // Length is counted in UTF-16 code units: the six characters of "Ab1xyz" plus two units for the
  // emoji make 8, which is enough, and the emoji also serves as the special character. Digits must
  // be ASCII, yet a digit of another script is not special either, so it helps with neither rule.
  // Letters are judged by Unicode case: in the Cyrillic example the first letter is upper case and
  // the next two are lower case.
  const Case cases[] = {
      {"seven characters", "Ab1-xyz", Issue::passwordTooShort},
      {"seven characters and an emoji of two code units", QString::fromUtf8("Ab1xyz\U0001F600"), std::nullopt},
      {"no upper case", "abc-12345", Issue::passwordNeedsUppercase},
      {"no lower case", "ABC-12345", Issue::passwordNeedsLowercase},
      {"no digit", "Abcd-efgh", Issue::passwordNeedsDigit},
      {"only Arabic-Indic digits", QString::fromUtf8("Abcd-efg٣"), Issue::passwordNeedsDigit},
      {"no special character", "Abcdefg1", Issue::passwordNeedsSpecial},
      {"a blank is special", "Abcdef 1", std::nullopt},
      {"a digit of another script is not special", QString::fromUtf8("Abcdefg1٣"), Issue::passwordNeedsSpecial},
      {"upper and lower case of other scripts", QString::fromUtf8("Ђжш-12345"), std::nullopt},
      {"letters of a script without case", QString::fromUtf8("كلمةسر-12"), Issue::passwordNeedsUppercase},
      {"everything", "Secret-123", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(passwordPolicyIssue(c.password), c.issue);
  }
}

TEST(LoginRegistrationValidation, AccountCreationCodesBelongToTheirFields) {
  // Codes arrive in two spellings, lower case with hyphens and upper case with underscores, and
  // both must lead to the same field. A mix such as "email_exists" matches neither. No field means
  // that the failure cannot be pinned on one input, as with a lost connection.
  const std::pair<const char*, std::optional<Field>> cases[] = {
      {"email-already-in-use", Field::email}, {"EMAIL_EXISTS", Field::email},
      {"weak-password", Field::password},     {"WEAK_PASSWORD", Field::password},
      {"invalid-email", Field::email},        {"INVALID_EMAIL", Field::email},
      {"NETWORK", std::nullopt},              {"network-request-failed", std::nullopt},
      {"UNKNOWN", std::nullopt},              {"email_exists", std::nullopt},  // codes are case-sensitive
  };
  for (const auto& [code, field] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(LoginRegistrationErrorFields::cloudAuth(code), field);
  }
}

TEST(LoginMessages, EveryIssueAndCodeHasItsEnglishAndSwedishText) {
  // Catalogues are looked up directly by language, so the texts can be tested without a widget or
  // a change of the application's locale.
  const auto en = lookupAppLocalizations(QStringLiteral("en"));
  const auto sv = lookupAppLocalizations(QStringLiteral("sv"));
  // Each row holds the issue, its English text and its Swedish text. The wording is spelled out,
  // so a changed translation has to be changed here as well.
  const std::tuple<Issue, const char*, const char*> issues[] = {
      {Issue::required, "Required", "Obligatoriskt"},
      {Issue::invalidEmail, "Enter a valid email address.", "Ange en giltig e-postadress."},
      {Issue::passwordTooShort, "Use at least 8 characters.", "Använd minst 8 tecken."},
      {Issue::passwordNeedsUppercase, "Add at least one uppercase letter.", "Lägg till minst en stor bokstav."},
      {Issue::passwordNeedsLowercase, "Add at least one lowercase letter.", "Lägg till minst en liten bokstav."},
      {Issue::passwordNeedsDigit, "Add at least one number.", "Lägg till minst en siffra."},
      {Issue::passwordNeedsSpecial, "Add at least one special character.", "Lägg till minst ett specialtecken."},
      {Issue::passwordMismatch, "The passwords do not match.", "Lösenorden matchar inte."},
      {Issue::invalidOrganizationId, "Enter a valid 10-digit organization number (digits only).",
       "Ange ett giltigt tiosiffrigt organisationsnummer (endast siffror)."},
      {Issue::invalidDentistCount, "Enter a number greater than 0.", "Ange ett tal större än 0."},
      {Issue::selectOrganization, "Select a clinic from the search results.", "Välj en klinik från sökresultatet."},
  };
  for (const auto& [issue, english, swedish] : issues) {
    EXPECT_EQ(loginRegistrationIssueText(*en, issue), QString::fromUtf8(english));
    EXPECT_EQ(loginRegistrationIssueText(*sv, issue), QString::fromUtf8(swedish));
  }

  // The fallback for codes without a text of their own. Wrong credentials share it, so they read
  // the same as an unknown failure.
  const QString signInFailed = "Sign-in failed. Check your email and password and try again.";
  // Matching is case-sensitive: "NETWORK" has its own text, "network" gets the fallback. The text
  // for EMAIL_NOT_VERIFIED says that a link was just sent, which holds because the refused sign-in
  // also sends one; the emulator test counts that mail.
  const std::pair<const char*, QString> signIn[] = {
      {"USER_DISABLED", "This account has been disabled."},
      {"TOO_MANY_ATTEMPTS_TRY_LATER", "Too many attempts — try again later."},
      {"EMAIL_NOT_VERIFIED", "Verify your email address first — we've just sent you a new link."},
      {"NETWORK", "No connection. Check your network and try again."},
      {"INVALID_LOGIN_CREDENTIALS", signInFailed},
      {"UNKNOWN", signInFailed},
      {"network", signInFailed},
  };
  for (const auto& [code, text] : signIn) EXPECT_EQ(loginAuthErrorText(*en, code), text) << code;
  // The same code with another catalogue: the language follows the catalogue passed in, and no
  // current locale was set.
  EXPECT_EQ(loginAuthErrorText(*sv, "EMAIL_NOT_VERIFIED"),
            QString::fromUtf8("Verifiera din e-postadress först – vi har precis skickat en ny länk."));

  // Shared by the account codes and the organisation codes below, as the fallback of both lookups.
  const QString registrationFailed = "Registration failed. Check the details and try again.";
  // The 6 in the weak-password text is the limit of the sign-in service. The form's own policy
  // asks for 8, so a password of 6 or 7 characters is already stopped there with passwordTooShort.
  const std::pair<const char*, QString> creation[] = {
      {"email-already-in-use", "An account already exists for that email."},
      {"EMAIL_EXISTS", "An account already exists for that email."},
      {"weak-password", "Use a stronger password with at least 6 characters."},
      {"WEAK_PASSWORD", "Use a stronger password with at least 6 characters."},
      {"invalid-email", "Enter a valid email address."},
      {"INVALID_EMAIL", "Enter a valid email address."},
      {"network-request-failed", "No connection. Check your network and try again."},
      {"NETWORK", "No connection. Check your network and try again."},
      {"UNKNOWN", registrationFailed},
  };
  for (const auto& [code, text] : creation) EXPECT_EQ(loginFirebaseRegistrationErrorText(*en, code), text) << code;

  // Two codes have a text of their own. The one for an invalid number equals the text of
  // Issue::invalidOrganizationId, so a refusal by the backend reads like the form's own check. The
  // other two codes fall back to the general text.
  const std::pair<const char*, QString> organization[] = {
      {"organization-exists", "A clinic with that organizational ID already exists."},
      {"invalid-organization-id", "Enter a valid 10-digit organization number (digits only)."},
      {"organization-not-found", registrationFailed},
      {"permission-denied", registrationFailed},
  };
  for (const auto& [code, text] : organization) EXPECT_EQ(loginRegistrationErrorText(*en, code), text) << code;
  EXPECT_EQ(loginRegistrationErrorText(*sv, "organization-exists"),
            QString::fromUtf8("Det finns redan en klinik med det organisationsnumret."));
}

TEST(LoginMessages, IssueMessagesKeepTheFieldsAndTheirOrder) {
  // A language other than English, so that a text taken from the wrong catalogue shows up in the
  // last check.
  const auto uk = lookupAppLocalizations(QStringLiteral("uk"));
  LoginRegistrationIssues issues;
  // City goes in before e-mail, the reverse of the order in which the rules report them. The
  // messages must keep the order of insertion and not sort by field.
  issues.insert(Field::city, Issue::required);
  issues.insert(Field::email, Issue::invalidEmail);
  const LoginFieldMessages messages = loginRegistrationIssueMessages(*uk, issues);
  // Stops the test on a wrong size, since the entries are indexed next.
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages.entries()[0].first, Field::city);
  EXPECT_EQ(messages.entries()[0].second, loginRegistrationIssueText(*uk, Issue::required));
  EXPECT_EQ(messages.entries()[1].first, Field::email);
  // Compared by difference, not by wording: it fails if the Ukrainian catalogue hands out the
  // English text.
  EXPECT_NE(messages.entries()[1].second, QStringLiteral("Enter a valid email address."));
}

}  // namespace

}  // namespace login_registration_validation_test
