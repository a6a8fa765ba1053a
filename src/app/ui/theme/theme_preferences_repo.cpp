/*
 * Reads and writes the theme mode as text under one preferences key, through a pointer to a store
 * that has to outlive the repository.
 */
#include "ui/theme/theme_preferences_repo.h"

#include "base/prefs/preferences.h"

ThemePreferencesRepo::ThemePreferencesRepo(Preferences& preferences) : _preferences(&preferences) {}

ThemePreferencesRepo::ThemePreferencesRepo() : ThemePreferencesRepo(Preferences::instance()) {}

std::optional<QString> ThemePreferencesRepo::readThemeMode() const { return _preferences->getString(kThemeModeKey); }

void ThemePreferencesRepo::saveThemeMode(const QString& value) { _preferences->setString(kThemeModeKey, value); }
