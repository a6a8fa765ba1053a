// The stored theme-mode choice: the preferences key "themeMode" ("light", "dark" or "system").
#pragma once

#include <QString>
#include <optional>

class Preferences;

class ThemePreferencesRepo {
 public:
  static inline const QString kThemeModeKey = QStringLiteral("themeMode");

  explicit ThemePreferencesRepo(Preferences& preferences);
  ThemePreferencesRepo();  // the product's store

  // The stored text, or none when nothing is stored.
  std::optional<QString> readThemeMode() const;
  void saveThemeMode(const QString& value);

 private:
  Preferences* _preferences;
};
