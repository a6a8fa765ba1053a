#include "base/prefs/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <memory>
#include <utility>

#include "base/files/owner_only_file.h"
#include "base/files/owner_only_folder.h"
#include "base/time/app_clock.h"

Q_LOGGING_CATEGORY(lcPreferences, "app.base.prefs")

PreferencesWriteError::PreferencesWriteError(const QString& key)
    : AppException(QStringLiteral("PreferencesWriteError: the preference %1 could not be stored").arg(key)), _key(key) {}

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

void Preferences::write(const QString& key, const QVariant& value) {
  if (!setValue(key, value)) throw PreferencesWriteError(key);
}

void Preferences::erase(const QString& key) {
  if (!remove(key)) throw PreferencesWriteError(key);
}

std::optional<QVariant> MemoryPreferences::value(const QString& key) const {
  auto it = _values.constFind(key);
  if (it == _values.constEnd()) return std::nullopt;
  return *it;
}
bool MemoryPreferences::setValue(const QString& key, const QVariant& value) {
  ++_writes;
  if (_failing) return false;
  _values.insert(key, value);
  return true;
}
bool MemoryPreferences::remove(const QString& key) {
  ++_writes;
  if (_failing) return false;
  _values.remove(key);
  return true;
}

struct SettingsPreferences::Impl {
  QString path;
  std::unique_ptr<QSettings> settings;
  explicit Impl(const QString& p)
      : path(p.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                               QStringLiteral("/preferences.ini")
                         : p) {
    restrictToOwner();
    removeLeftoverCopies();
    open();
  }
  void open() {
    restrictToOwner();
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Every section is read now: a line QSettings cannot read shows here, once, rather than as the
    // failure of every later write (QSettings keeps the first error it met for its whole life).
    settings->allKeys();
    if (settings->status() == QSettings::FormatError) setAsideUnreadable();
  }

  // A write killed between QSettings' temporary copy ("preferences.ini.XXXXXX") and its rename
  // leaves that whole copy behind for good. It goes when the store opens, under the lock QSettings
  // itself takes while it writes, so that a copy another process is still writing stays.
  void removeLeftoverCopies() {
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(0)) return;
    owner_only_file::removeLeftoverCopies(path);
  }

  // The file holds a line QSettings cannot read. It is renamed to a free name beside it and kept
  // there, and the preferences that could be read are written into a new file, so that writes are
  // judged by their own outcome again. Keys in a group (which this store never writes, but which a
  // broken section line makes of the keys after it) stay in the file set aside.
  void setAsideUnreadable() {
    QList<std::pair<QString, QVariant>> readable;
    for (const QString& key : settings->allKeys())
      if (!key.contains(QLatin1Char('/'))) readable.append({key, settings->value(key)});
    settings.reset();
    const QString aside = freeAsideName();
    if (aside.isEmpty() || !QFile::rename(path, aside)) {
      qCWarning(lcPreferences).noquote() << QStringLiteral("The preferences file could not be read in full and could "
                                                           "not be set aside");
      settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
      return;
    }
    restrictToOwner();
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    for (const auto& [key, value] : readable) settings->setValue(key, value);
    settings->sync();
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences file could not be read in full: set aside as %1, %2 readable preferences kept%3")
               .arg(QFileInfo(aside).fileName())
               .arg(readable.size())
               .arg(settings->status() == QSettings::NoError ? QString() : QStringLiteral(" (not yet written)"));
  }

  QString freeAsideName() const {
    const QFileInfo file(path);
    const QString stem = file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".unreadable-") +
                         AppClock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 0; attempt < 100; ++attempt) {
      const QString name = stem + (attempt > 0 ? QStringLiteral("-%1").arg(attempt) : QString()) + QStringLiteral(".ini");
      if (!QFileInfo::exists(name)) return name;
    }
    return {};
  }

  // The file holds patient data (chart copies, form drafts): only its owner may read it. A missing
  // file is created empty with those permissions, so that it is never readable by others, not even
  // for a moment (QSettings replaces the file through QSaveFile, which keeps the permissions of the
  // file it replaces); an existing file is tightened. On Windows the folder under the user's
  // profile already restricts access.
  void restrictToOwner() {
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    QFile file(path);
    if (!file.exists()) {
      owner_only_folder::make(QFileInfo(path).absolutePath());
      if (file.open(QIODevice::WriteOnly, ownerOnly)) file.close();
      return;
    }
    if ((file.permissions() & others) && !file.setPermissions(ownerOnly))
      qCWarning(lcPreferences).noquote() << QStringLiteral("Could not make the preferences file private");
  }

  // Writes the pending changes to the file. A change that could not be written stays pending (and
  // readable) in this process and is tried again with the next write. QSettings keeps the first
  // error it met for the rest of its life: after a failure the store is opened afresh, so that the
  // next write is judged by its own outcome. A file that someone else made unreadable meanwhile
  // fails the read before the write, which then says nothing of the write: the file is set aside
  // and whatever is still pending is written once more, and that write is judged.
  bool sync(const QString& key) {
    settings->sync();
    if (settings->status() == QSettings::FormatError) {
      open();
      settings->sync();
    }
    if (settings->status() == QSettings::NoError) {
      restrictToOwner();
      return true;
    }
    qCWarning(lcPreferences).noquote() << QStringLiteral("Could not write the preference %1 (status %2)")
                                              .arg(key)
                                              .arg(static_cast<int>(settings->status()));
    open();
    return false;
  }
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
  if (!_d->settings->contains(k)) return std::nullopt;
  const QVariant v = _d->settings->value(k);
  // The INI form writes an empty list as "@Invalid()", which reads back as no value at all; no
  // setter stores an invalid value, so it stands for the empty list.
  if (!v.isValid()) return QVariant(QStringList());
  return v;
}
bool SettingsPreferences::setValue(const QString& key, const QVariant& value) {
  _d->settings->setValue(escapeKey(key), value);
  return _d->sync(key);
}
bool SettingsPreferences::remove(const QString& key) {
  _d->settings->remove(escapeKey(key));
  return _d->sync(key);
}
