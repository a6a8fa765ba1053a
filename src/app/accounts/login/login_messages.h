// The texts that a validation issue or a failure code of the sign-in and registration flow turns
// into, in the catalogue's language.
#pragma once

#include <QString>

#include "accounts/login/login_registration_validation.h"

class AppLocalizations;

using LoginFieldMessages = LoginFieldMap<QString>;

QString loginRegistrationIssueText(const AppLocalizations& l10n, LoginRegistrationIssue issue);
// Each issue replaced by its text; the same fields in the same order.
LoginFieldMessages loginRegistrationIssueMessages(const AppLocalizations& l10n, const LoginRegistrationIssues& issues);
// A sign-in failure code of the sign-in facade.
QString loginAuthErrorText(const AppLocalizations& l10n, const QString& code);
// An account-creation failure code (the facade's or the identity service's own form).
QString loginFirebaseRegistrationErrorText(const AppLocalizations& l10n, const QString& code);
// A failure code of the organisation callables.
QString loginRegistrationErrorText(const AppLocalizations& l10n, const QString& code);
