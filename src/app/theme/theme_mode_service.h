// The user's theme-mode choice.
#pragma once

#include "core/async/task.h"
#include "core/async/value_notifier.h"
#include "core/bootstrap/app_bootstrap.h"

enum class ThemeMode { Light, Dark, System };

class ThemeModeService {
 public:
  static ThemeModeService& instance() {
    // The pointer is set once, on the first call. As no destructor runs at exit, code that still
    // runs during shutdown can reach the service.
    static auto* service = new ThemeModeService();  // never destroyed
    return *service;
  }

  Task<void> load() {
    AppBootstrap::ensureStarted();
    co_return;
  }
  ValueNotifier<ThemeMode>& mode() { return _mode; }
  Task<void> setThemeMode(ThemeMode mode) {
    _mode.set(mode);
    co_return;
  }

 private:
  ValueNotifier<ThemeMode> _mode{ThemeMode::System};
};
