// Owner of the preference "appLocale": the two-letter code of the language the user chose;
// absent while the application follows the device's language.
#pragma once

#include <QString>
#include <optional>

#include "base/async/task.h"
#include "base/prefs/preferences.h"

class LocalePreferencesRepo {
 public:
  static constexpr const char* kKey = "appLocale";

  explicit LocalePreferencesRepo(Preferences& preferences = Preferences::instance()) : _prefs(&preferences) {}

  Task<std::optional<QString>> readPreferredLocaleCode() const;
  Task<void> savePreferredLocaleCode(QString code);
  Task<void> clearPreferredLocaleCode();

 private:
  Preferences* _prefs;
};
