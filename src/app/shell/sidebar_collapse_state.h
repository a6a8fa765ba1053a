// The user's choice of the narrow sidebar in wide windows, kept on this device. Expanded until the
// stored choice arrives (and when it cannot be read); a toggle applies at once and is written
// without waiting, a failed write only logged.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "accounts/shell_preferences_repo.h"
#include "base/async/value_notifier.h"

class SidebarCollapseState {
 public:
  explicit SidebarCollapseState(ShellPreferencesRepo repo = ShellPreferencesRepo());
  ~SidebarCollapseState();

  // Reads the stored choice; when it arrives and differs, the flag takes it.
  void load();
  void toggle();

  bool collapsed() const { return flag.value(); }
  ValueNotifier<bool> flag{false};

 private:
  ShellPreferencesRepo _repo;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
