// The user's journal-integration mode as an observable value: "DizoduRorari" (the clinic's own
// booking register) or "Tolbek" (the outside journal system), mirrored from the signed-in user's
// document as stored (neither trimmed nor checked). Written only by the settings screen.
#pragma once

#include <QString>
#include <optional>

#include "base/async/subscription.h"
#include "base/async/value_notifier.h"
#include "accounts/users_repo.h"

class IntegrationModeService {
 public:
  static IntegrationModeService& instance();

  IntegrationModeService();
  explicit IntegrationModeService(UsersRepo users);
  IntegrationModeService(const IntegrationModeService&) = delete;
  IntegrationModeService& operator=(const IntegrationModeService&) = delete;

  ValueNotifier<QString>& mode() { return _mode; }
  QString current() const { return _mode.value(); }

  // Starts following the signed-in user's document; later calls do nothing.
  void start();

 private:
  UsersRepo _users;
  ValueNotifier<QString> _mode{QStringLiteral("DizoduRorari")};
  std::optional<Subscription> _subscription;
};
