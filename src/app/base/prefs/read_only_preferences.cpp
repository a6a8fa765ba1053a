#include "base/prefs/read_only_preferences.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

ReadOnlyPreferences::ReadOnlyPreferences(const QString& iniPath)
    : _settings(iniPath.isEmpty() ? SettingsPreferences::defaultPath() : iniPath, QSettings::IniFormat) {}

std::optional<QVariant> ReadOnlyPreferences::value(const QString& key) const {
  const QString k = SettingsPreferences::escapeKey(key);
  if (!_settings.contains(k)) return std::nullopt;
  const QVariant v = _settings.value(k);
  // As the product's store reads it: "@Invalid()" is how the file holds an empty list.
  if (!v.isValid()) return QVariant(QStringList());
  return v;
}

bool ReadOnlyPreferences::setValue(const QString& key, const QVariant&) {
  qCWarning(lcPreferences).noquote() << QStringLiteral("The preference %1 is not written: this start leaves the "
                                                       "preferences as they are")
                                            .arg(key);
  return false;
}

bool ReadOnlyPreferences::remove(const QString& key) { return setValue(key, {}); }
