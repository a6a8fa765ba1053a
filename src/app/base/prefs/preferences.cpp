#include "base/prefs/preferences.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

Preferences& Preferences::instance() {
  static auto* prefs = new SettingsPreferences();  // never destroyed: outlives Qt
  return *prefs;
}

std::optional<QString> Preferences::getString(const QString& key) const {
  auto v = value(key);
  if (!v || !v->canConvert<QString>()) return std::nullopt;
  return v->toString();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->typeId() == QMetaType::QString) {  // INI files give texts back
    const QString s = v->toString();
    if (s == QLatin1String("true")) return true;
    if (s == QLatin1String("false")) return false;
    return std::nullopt;
  }
  if (v->typeId() != QMetaType::Bool) return std::nullopt;
  return v->toBool();
}

std::optional<double> Preferences::getDouble(const QString& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  bool ok = false;
  const double d = v->toDouble(&ok);
  return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  bool ok = false;
  const qint64 i = v->toLongLong(&ok);
  return ok ? std::optional<qint64>(i) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->typeId() == QMetaType::QStringList) return v->toStringList();
  if (v->typeId() == QMetaType::QVariantList) return v->toStringList();
  if (v->typeId() == QMetaType::QString) return QStringList{v->toString()};  // INI: a one-item list
  return std::nullopt;
}

std::optional<QVariant> MemoryPreferences::value(const QString& key) const {
  auto it = _values.constFind(key);
  if (it == _values.constEnd()) return std::nullopt;
  return *it;
}
void MemoryPreferences::setValue(const QString& key, const QVariant& value) {
  ++_writes;
  _values.insert(key, value);
}
void MemoryPreferences::remove(const QString& key) {
  ++_writes;
  _values.remove(key);
}

struct SettingsPreferences::Impl {
  QSettings settings;
  explicit Impl(const QString& path)
      : settings(path.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                                      QStringLiteral("/preferences.ini")
                                : path,
                 QSettings::IniFormat) {}
};

SettingsPreferences::SettingsPreferences(const QString& iniPath) : _d(new Impl(iniPath)) {}
SettingsPreferences::~SettingsPreferences() { delete _d; }

// "/" and "\" would make QSettings groups: keep them inside the key by escaping ("%" first).
QString SettingsPreferences::escapeKey(const QString& key) {
  QString out = key;
  out.replace(QLatin1Char('%'), QLatin1String("%25"));
  out.replace(QLatin1Char('/'), QLatin1String("%2F"));
  out.replace(QLatin1Char('\\'), QLatin1String("%5C"));
  return out;
}

std::optional<QVariant> SettingsPreferences::value(const QString& key) const {
  const QString k = escapeKey(key);
  if (!_d->settings.contains(k)) return std::nullopt;
  return _d->settings.value(k);
}
void SettingsPreferences::setValue(const QString& key, const QVariant& value) {
  _d->settings.setValue(escapeKey(key), value);
  _d->settings.sync();
}
void SettingsPreferences::remove(const QString& key) {
  _d->settings.remove(escapeKey(key));
  _d->settings.sync();
}
