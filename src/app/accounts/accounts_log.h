// Logging categories of accounts: users, settings and modes ("app.accounts") and the login card
// ("app.login"). No line names a person: no e-mail address, password, name or token.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAccounts)
Q_DECLARE_LOGGING_CATEGORY(lcLogin)
