// The user's theme-mode choice (light, dark, or follow the system), kept in the preferences and
// published to the root view, which installs the matching theme.
#pragma once

#include <QString>
#include <functional>

#include "ui/theme/app_theme.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "ui/theme/theme_preferences_repo.h"

enum class ThemeMode { Light, Dark, System };

// "light", "dark" or "system".
QString themeModeName(ThemeMode mode);
// "light" and "dark" give their modes; any other text gives System.
ThemeMode themeModeFromName(const QString& name);

// The brightness to draw with: the mode's own, or the system's for System.
Brightness resolveBrightness(ThemeMode mode, bool systemPrefersDark);

class ThemeModeService {
 public:
  static ThemeModeService& instance();

  // `ensureStarted` is the application's run-once bootstrap (tests pass their own).
  explicit ThemeModeService(ThemePreferencesRepo repo, std::function<void()> ensureStarted = {});
  ThemeModeService(const ThemeModeService&) = delete;
  ThemeModeService& operator=(const ThemeModeService&) = delete;

  // Runs the bootstrap, then reads the stored mode into `mode()`. Finishes without waiting on the
  // event loop, so a start-up that awaits it before showing the root view draws its first frame
  // with the stored mode. Preference failures reach the caller.
  Task<void> load();

  // The current mode; System until `load` has read a stored choice.
  ValueNotifier<ThemeMode>& mode() { return _mode; }

  // Changes the mode at once and then stores it; the current mode changes and stores nothing.
  Task<void> setThemeMode(ThemeMode mode);

 private:
  ThemePreferencesRepo _repo;
  std::function<void()> _ensureStarted;
  ValueNotifier<ThemeMode> _mode{ThemeMode::System};
};
