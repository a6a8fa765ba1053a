/*
 * Keeps the chosen theme mode in a notifier and in the preferences, where it is stored as a name.
 * load runs the bootstrap before it reads the store, then publishes what it found; setThemeMode
 * publishes first and saves after. resolveBrightness turns a mode and the system's answer into
 * light or dark.
 */
#include "ui/theme/theme_mode_service.h"

#include "base/events/app_bootstrap.h"

QString themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::Light:
      return QStringLiteral("light");
    case ThemeMode::Dark:
      return QStringLiteral("dark");
    case ThemeMode::System:
      // Leaves the switch, so System shares the final return with values outside the enum.
      break;
  }
  return QStringLiteral("system");
}

ThemeMode themeModeFromName(const QString& name) {
  if (name == QLatin1String("light")) return ThemeMode::Light;
  if (name == QLatin1String("dark")) return ThemeMode::Dark;
  return ThemeMode::System;
}

Brightness resolveBrightness(ThemeMode mode, bool systemPrefersDark) {
  switch (mode) {
    case ThemeMode::Light:
      return Brightness::Light;
    case ThemeMode::Dark:
      return Brightness::Dark;
    case ThemeMode::System:
      break;
  }
  return systemPrefersDark ? Brightness::Dark : Brightness::Light;
}

ThemeModeService& ThemeModeService::instance() {
  static auto* service = new ThemeModeService(ThemePreferencesRepo(), &AppBootstrap::ensureStarted);
  return *service;
}

ThemeModeService::ThemeModeService(ThemePreferencesRepo repo, std::function<void()> ensureStarted)
    : _repo(std::move(repo)), _ensureStarted(std::move(ensureStarted)) {}

Task<void> ThemeModeService::load() {
  if (_ensureStarted) _ensureStarted();
  const std::optional<QString> stored = _repo.readThemeMode();
  _mode.set(themeModeFromName(stored.value_or(QString())));
  co_return;
}

Task<void> ThemeModeService::setThemeMode(ThemeMode mode) {
  if (_mode.value() == mode) co_return;
  // Set before saving, so the new mode stays in effect for this run even if the save throws.
  _mode.set(mode);
  _repo.saveThemeMode(themeModeName(mode));
}
