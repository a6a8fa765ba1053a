/*
 * Checks the registration form's texts and reports at most one issue per field. The form check
 * runs the account check first, unless an account exists, and then adds either the new clinic's
 * issues or the missing clinic choice. Nothing is stored between calls, and an empty result means
 * that the rules found no fault. Sign-up failure codes are mapped separately to the field they
 * concern.
 */
#include "accounts/login/login_registration_validation.h"

#include <QStringView>

#include "base/text/ecma_text.h"
#include "accounts/organization_rules.h"
#include "cloud/auth/cloud_auth.h"

namespace {

using Field = LoginRegistrationField;
using Issue = LoginRegistrationIssue;

bool isBlank(const QString& text) { return ecma::trimmed(text).isEmpty(); }

template <typename Pred>
bool anyCodePoint(const QString& text, Pred pred) {
  // Whole code points are needed here: each half of a surrogate pair has the category of a
  // surrogate, so a letter beyond the 16-bit range would pass for a special character.
  const QList<uint> codePoints = text.toUcs4();
  for (uint cp : codePoints)
    if (pred(cp)) return true;
  return false;
}

bool isLetter(QChar::Category c) {
  return c == QChar::Letter_Uppercase || c == QChar::Letter_Lowercase || c == QChar::Letter_Titlecase ||
         c == QChar::Letter_Modifier || c == QChar::Letter_Other;
}

bool isNumber(QChar::Category c) {
  return c == QChar::Number_DecimalDigit || c == QChar::Number_Letter || c == QChar::Number_Other;
}

}  // namespace

std::optional<LoginRegistrationIssue> passwordPolicyIssue(const QString& password) {
  // The order decides which message appears: "Abcdefg1" has 8 units and passes up to the digit
  // rule, then gives passwordNeedsSpecial, while "Abcdef1!" gives none.
  if (password.size() < 8) return Issue::passwordTooShort;
  if (!anyCodePoint(password, [](uint cp) { return QChar::category(char32_t(cp)) == QChar::Letter_Uppercase; }))
    return Issue::passwordNeedsUppercase;
  if (!anyCodePoint(password, [](uint cp) { return QChar::category(char32_t(cp)) == QChar::Letter_Lowercase; }))
    return Issue::passwordNeedsLowercase;
  // Only ASCII digits count here, but the next rule excludes numbers of every script, so an
  // Arabic-Indic digit satisfies neither.
  if (!anyCodePoint(password, [](uint cp) { return cp >= '0' && cp <= '9'; })) return Issue::passwordNeedsDigit;
  if (!anyCodePoint(password, [](uint cp) {
        const QChar::Category c = QChar::category(char32_t(cp));
        return !isLetter(c) && !isNumber(c);
      }))
    return Issue::passwordNeedsSpecial;
  return std::nullopt;
}

namespace LoginRegistrationValidation {

LoginRegistrationIssues account(const LoginAccountInput& input) {
  LoginRegistrationIssues issues;
  if (isBlank(input.firstName)) issues.insert(Field::firstName, Issue::required);
  if (isBlank(input.lastName)) issues.insert(Field::lastName, Issue::required);
  if (isBlank(input.email)) {
    issues.insert(Field::email, Issue::required);
  } else if (!cloud_auth::isLikelyEmailAddress(input.email)) {
    issues.insert(Field::email, Issue::invalidEmail);
  }
  // Tested with isEmpty, not isBlank: spaces are part of a password and go on to the policy.
  if (input.password.isEmpty()) {
    issues.insert(Field::password, Issue::required);
  } else if (auto issue = passwordPolicyIssue(input.password)) {
    issues.insert(Field::password, *issue);
  }
  // Checked independently of the policy: "abc" confirmed as "abd" reports both passwordTooShort
  // and passwordMismatch.
  if (input.confirmPassword.isEmpty()) {
    issues.insert(Field::confirmPassword, Issue::required);
  } else if (input.confirmPassword != input.password) {
    issues.insert(Field::confirmPassword, Issue::passwordMismatch);
  }
  return issues;
}

LoginRegistrationIssues registration(const LoginRegistrationInput& input) {
  LoginRegistrationIssues issues;
  if (!input.hasExistingAccount) {
    // Designated initialisers must follow the order in which LoginAccountInput declares its
    // members.
    issues = account({.confirmPassword = input.confirmPassword,
                      .email = input.email,
                      .firstName = input.firstName,
                      .lastName = input.lastName,
                      .password = input.password});
  }
  if (input.isAdminClinic) {
    if (isBlank(input.clinicName)) issues.insert(Field::clinicName, Issue::required);
    if (isBlank(input.organizationalId)) {
      // Blank is tested first, so an untouched field reads as required rather than invalid.
      issues.insert(Field::organizationId, Issue::required);
    } else if (!isValidOrganizationId(ecma::trimmed(input.organizationalId))) {
      issues.insert(Field::organizationId, Issue::invalidOrganizationId);
    }
    if (isBlank(input.dentistCount)) {
      issues.insert(Field::dentistCount, Issue::required);
    } else if (!positiveDentistCountFrom(input.dentistCount)) {
      issues.insert(Field::dentistCount, Issue::invalidDentistCount);
    }
    if (isBlank(input.address)) issues.insert(Field::address, Issue::required);
    if (isBlank(input.postalCode)) issues.insert(Field::postalCode, Issue::required);
    if (isBlank(input.city)) issues.insert(Field::city, Issue::required);
  } else if (!input.hasSelectedOrganization) {
    // When joining a clinic, the new clinic's texts are ignored, even if filled in.
    issues.insert(Field::organizationSearch, Issue::selectOrganization);
  }
  return issues;
}

}  // namespace LoginRegistrationValidation

namespace LoginRegistrationErrorFields {

std::optional<LoginRegistrationField> cloudAuth(const QString& code) {
  // The comparison is exact and case-sensitive; any other code gives no field.
  if (code == u"email-already-in-use" || code == u"EMAIL_EXISTS") return Field::email;
  if (code == u"weak-password" || code == u"WEAK_PASSWORD") return Field::password;
  if (code == u"invalid-email" || code == u"INVALID_EMAIL") return Field::email;
  return std::nullopt;
}

}  // namespace LoginRegistrationErrorFields
