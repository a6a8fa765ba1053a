// The user's processing mode as an observable value: "free" (on the device) or "plus" (in the
// cloud). It follows the signed-in user's document; the user's choice is shown at once and then
// stored through the user settings.
#pragma once

#include <QString>
#include <optional>

#include "base/async/subscription.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "accounts/users_repo.h"

class UserSettingsService;

class PlanModeService {
 public:
  static PlanModeService& instance();

  PlanModeService();
  PlanModeService(UsersRepo users, UserSettingsService& settings);
  PlanModeService(const PlanModeService&) = delete;
  PlanModeService& operator=(const PlanModeService&) = delete;

  // "free" until the document says otherwise.
  ValueNotifier<QString>& mode() { return _mode; }
  bool isFree() const { return _mode.value() == QLatin1String("free"); }

  // Starts following the signed-in user's document; later calls do nothing.
  void start();
  // "plus" stays "plus", anything else becomes "free"; the mode changes at once, then the choice
  // is written. A failed write reaches the caller and the mode keeps the new value.
  Task<void> setPlanMode(QString mode);

 private:
  void _setMode(const QString& mode) { _mode.set(mode); }

  UsersRepo _users;
  UserSettingsService& _settings;
  ValueNotifier<QString> _mode{QStringLiteral("free")};
  std::optional<Subscription> _subscription;
};
