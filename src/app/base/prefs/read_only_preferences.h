// The product's preferences file read as it stands, for a start of the application that does not
// hold the user's data folder: the start that holds it may be writing the file, so nothing here
// creates, writes, sets aside or tightens it. Every change is refused (and logged with its key).
// A line that cannot be read leaves the others readable.
#pragma once

#include <QSettings>

#include "base/prefs/preferences.h"

class ReadOnlyPreferences : public Preferences {
 public:
  // An empty path reads the product's file (SettingsPreferences::defaultPath).
  explicit ReadOnlyPreferences(const QString& iniPath = {});

  std::optional<QVariant> value(const QString& key) const override;
  bool setValue(const QString& key, const QVariant& value) override;
  bool remove(const QString& key) override;

 private:
  QSettings _settings;
};
