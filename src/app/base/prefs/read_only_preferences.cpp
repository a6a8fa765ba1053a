#include "base/prefs/read_only_preferences.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSettings>
#include <atomic>

#include "base/files/owner_only_folder.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

namespace {

// The file's values, parsed from a copy in the rewrite folder of this process's own beside it
// (readable by the user only, removed at once, and by the next start when this one is killed
// meanwhile), so that the file's own name never enters QSettings' shared cache.
QMap<QString, QVariant> readThroughCopy(const QString& path) {
  QMap<QString, QVariant> values;
  QFile file(path);
  if (!file.exists()) return values;
  if (!file.open(QIODevice::ReadOnly)) {
    qCWarning(lcPreferences).noquote() << QStringLiteral("The preferences could not be read: %1").arg(file.errorString());
    return values;
  }
  const QByteArray bytes = file.readAll();
  const QString folder = SettingsPreferences::rewriteFolderFor(path);
  auto cleanUp = qScopeGuard([&folder] { QDir(folder).removeRecursively(); });
  // A name of its own for each reading: QSettings keeps what it read of a name.
  static std::atomic<int> readings = 0;
  const QString copyPath = folder + QStringLiteral("/read-only-%1.ini").arg(++readings);
  QFile copy(copyPath);
  if (!owner_only_folder::make(folder) ||
      !copy.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      copy.write(bytes) != bytes.size()) {
    qCWarning(lcPreferences).noquote() << QStringLiteral("The preferences could not be read: no private copy");
    return values;
  }
  copy.close();
  const QSettings settings(copyPath, QSettings::IniFormat);
  for (const QString& key : settings.allKeys()) values.insert(key, settings.value(key));
  return values;
}

}  // namespace

ReadOnlyPreferences::ReadOnlyPreferences(const QString& iniPath)
    : _values(readThroughCopy(iniPath.isEmpty() ? SettingsPreferences::defaultPath() : iniPath)) {}

std::optional<QVariant> ReadOnlyPreferences::value(const QString& key) const {
  const auto it = _values.constFind(SettingsPreferences::escapeKey(key));
  if (it == _values.constEnd()) return std::nullopt;
  // As the product's store reads it: "@Invalid()" is how the file holds an empty list.
  if (!it->isValid()) return QVariant(QStringList());
  return *it;
}

QStringList ReadOnlyPreferences::keys() const {
  QStringList out;
  for (const QString& key : _values.keys())
    if (!key.contains(QLatin1Char('/'))) out << SettingsPreferences::unescapeKey(key);
  return out;
}

bool ReadOnlyPreferences::setValue(const QString& key, const QVariant&) {
  qCWarning(lcPreferences).noquote() << QStringLiteral("The preference %1 is not written: this start leaves the "
                                                       "preferences as they are")
                                            .arg(key);
  return false;
}

bool ReadOnlyPreferences::remove(const QString& key) { return setValue(key, {}); }
