/*
 * Maps validation issues and failure codes to texts of the catalogue that the caller passes in.
 * The functions keep no state. Codes are compared exactly, including case, and each of the three
 * code functions ends in a general failure text, so an unknown or empty code still yields a
 * message.
 */
#include "accounts/login/login_messages.h"

#include "ui/l10n/app_localizations.h"

QString loginRegistrationIssueText(const AppLocalizations& l10n, LoginRegistrationIssue issue) {
  switch (issue) {
    case LoginRegistrationIssue::required:
      return l10n.login_issueRequired();
    case LoginRegistrationIssue::invalidEmail:
      return l10n.login_issueInvalidEmail();
    case LoginRegistrationIssue::passwordTooShort:
      return l10n.login_issuePasswordTooShort();
    case LoginRegistrationIssue::passwordNeedsUppercase:
      return l10n.login_issuePasswordNeedsUppercase();
    case LoginRegistrationIssue::passwordNeedsLowercase:
      return l10n.login_issuePasswordNeedsLowercase();
    case LoginRegistrationIssue::passwordNeedsDigit:
      return l10n.login_issuePasswordNeedsDigit();
    case LoginRegistrationIssue::passwordNeedsSpecial:
      return l10n.login_issuePasswordNeedsSpecial();
    case LoginRegistrationIssue::passwordMismatch:
      return l10n.login_issuePasswordMismatch();
    case LoginRegistrationIssue::invalidOrganizationId:
      return l10n.login_issueInvalidOrganizationId();
    case LoginRegistrationIssue::invalidDentistCount:
      return l10n.login_issueInvalidDentistCount();
    case LoginRegistrationIssue::selectOrganization:
      return l10n.login_issueSelectOrganization();
  }
  // Reached only by a value outside the cases above. The switch has no default, so a compiler that
  // checks enum switches can point out a new issue without a text.
  return l10n.login_issueRequired();
}

// Fields without an issue get no entry, so an empty set of issues gives an empty set of messages.
LoginFieldMessages loginRegistrationIssueMessages(const AppLocalizations& l10n, const LoginRegistrationIssues& issues) {
  LoginFieldMessages messages;
  for (const auto& [field, issue] : issues) messages.insert(field, loginRegistrationIssueText(l10n, issue));
  return messages;
}

QString loginAuthErrorText(const AppLocalizations& l10n, const QString& code) {
  if (code == u"USER_DISABLED") return l10n.login_errorUserDisabled();
  if (code == u"TOO_MANY_ATTEMPTS_TRY_LATER") return l10n.login_errorTooManyAttempts();
  if (code == u"EMAIL_NOT_VERIFIED") return l10n.login_errorEmailNotVerified();
  if (code == u"NETWORK") return l10n.login_errorNetwork();
  return l10n.login_errorSignInFailed();
}

// Both spellings of a code lead to the same text: "weak-password" and "WEAK_PASSWORD" are one
// case. A refused e-mail address reuses the text of the local validation.
QString loginFirebaseRegistrationErrorText(const AppLocalizations& l10n, const QString& code) {
  if (code == u"email-already-in-use" || code == u"EMAIL_EXISTS") return l10n.login_errorEmailInUse();
  if (code == u"weak-password" || code == u"WEAK_PASSWORD") return l10n.login_errorWeakPassword();
  if (code == u"invalid-email" || code == u"INVALID_EMAIL") return l10n.login_issueInvalidEmail();
  if (code == u"network-request-failed" || code == u"NETWORK") return l10n.login_errorNetwork();
  return l10n.login_errorRegistrationFailed();
}

// Only two codes have their own text here; "NETWORK", which the functions above know, ends in the
// general registration text.
QString loginRegistrationErrorText(const AppLocalizations& l10n, const QString& code) {
  if (code == u"organization-exists") return l10n.login_errorOrganizationExists();
  if (code == u"invalid-organization-id") return l10n.login_issueInvalidOrganizationId();
  return l10n.login_errorRegistrationFailed();
}
