/*
 * Holds one observable mode fed from two sides: the document listener that start() sets up, and
 * setPlanMode, which shows the normalised choice before it waits for the write. Whichever sets the
 * mode last wins.
 */
#include "accounts/plan_mode_service.h"

#include <QDebug>

#include "accounts/user_settings_service.h"
#include "accounts/accounts_log.h"

PlanModeService& PlanModeService::instance() {
  static auto* service = new PlanModeService();  // never destroyed
  return *service;
}

PlanModeService::PlanModeService() : PlanModeService(UsersRepo(), UserSettingsService::instance()) {}

PlanModeService::PlanModeService(UsersRepo users, UserSettingsService& settings)
    : _users(std::move(users)), _settings(settings) {}

void PlanModeService::start() {
  // The kept subscription doubles as the started mark, so a second call cannot add a second
  // listener.
  if (_subscription) return;
  _subscription = _users.watchPlanStateForCurrentFirebaseUser().listen(
      [this](const QString& mode) { _setMode(mode); },
      [](std::exception_ptr error) {
        qCDebug(lcAccounts).noquote() << QStringLiteral("PlanModeService user-doc listen error: ") + describeError(error);
      });
}

Task<void> PlanModeService::setPlanMode(QString mode) {
  const QString normalized = _users.normalizeSupportedPlanMode(mode);
  _setMode(normalized);
  co_await _settings.setPlanMode(normalized);
}
