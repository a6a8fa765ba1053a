/*
 * Mirrors the mode from the signed-in user's document: start() subscribes to the repo's stream,
 * and each value it delivers is passed on to the notifier unchanged.
 */
#include "accounts/integration_mode_service.h"
#include "accounts/accounts_log.h"

#include <QDebug>

IntegrationModeService& IntegrationModeService::instance() {
  static auto* service = new IntegrationModeService();  // never destroyed
  return *service;
}

IntegrationModeService::IntegrationModeService() : IntegrationModeService(UsersRepo()) {}

IntegrationModeService::IntegrationModeService(UsersRepo users) : _users(std::move(users)) {}

void IntegrationModeService::start() {
  if (_subscription) return;
  _subscription = _users.watchJournalIntegrationForCurrentFirebaseUser().listen(
      [this](const QString& mode) { _mode.set(mode); },
      [](std::exception_ptr error) {
        // An error is only logged, so the mode keeps its last value.
        qCDebug(lcAccounts).noquote() << QStringLiteral("IntegrationModeService user-doc listen error: ") + describeError(error);
      });
}
