// The product's preferences file read as it stands, for a start of the application that does not
// hold the user's data folder: the start that holds it may be writing the file, so nothing here
// creates, writes, sets aside or tightens it. Every change is refused (and logged with its key).
// A line that cannot be read leaves the others readable.
//
// The file is read once, from a private copy: QSettings keeps one parse per file name for the whole
// process, and a store opened later on the same file (the user opened the folder here anyway) would
// reuse this parse and never hear of a line that cannot be read, so it would not set the file
// aside before its first write dropped that line.
#pragma once

#include <QMap>
#include <QVariant>

#include "base/prefs/preferences.h"

class ReadOnlyPreferences : public Preferences {
 public:
  // An empty path reads the product's file (SettingsPreferences::defaultPath).
  explicit ReadOnlyPreferences(const QString& iniPath = {});

  std::optional<QVariant> value(const QString& key) const override;
  bool setValue(const QString& key, const QVariant& value) override;
  bool remove(const QString& key) override;
  QStringList keys() const override;

 private:
  // Every value of the file, under its escaped key.
  QMap<QString, QVariant> _values;
};
