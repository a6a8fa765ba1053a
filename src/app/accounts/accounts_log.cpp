/*
 * Defines both logging categories once, for all code that includes the header.
 */
#include "accounts/accounts_log.h"

Q_LOGGING_CATEGORY(lcAccounts, "app.accounts")
Q_LOGGING_CATEGORY(lcLogin, "app.login")
