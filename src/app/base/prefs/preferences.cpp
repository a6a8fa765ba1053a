#include "base/prefs/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <memory>
#include <optional>
#include <utility>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include "base/files/owner_only_file.h"
#include "base/files/owner_only_folder.h"
#include "base/files/set_aside.h"
#include "base/prefs/ini_entries.h"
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

std::optional<QByteArray> Preferences::storedBytes(const QString& key) const {
  const std::optional<QVariant> v = value(key);
  if (!v) return std::nullopt;
  if (v->typeId() == QMetaType::QStringList) return v->toStringList().join(QStringLiteral(", ")).toUtf8();
  return v->toString().toUtf8();
}

std::optional<QString> Preferences::keepAside(const QString& key, const std::optional<QString>&) {
  if (!contains(key)) return std::nullopt;
  throw AppException(QStringLiteral("Cannot keep the preference %1 aside: this store keeps no copies").arg(key));
}

std::optional<QString> MemoryPreferences::keepAside(const QString& key, const std::optional<QString>& owner) {
  const std::optional<QByteArray> bytes = storedBytes(key);
  if (!bytes) return std::nullopt;
  for (const KeptValue& kept : std::as_const(_kept))
    if (kept.key == key && _keptBytes.value(kept.keptIn) == *bytes) return kept.keptIn;
  if (_failing) throw AppException(QStringLiteral("Cannot keep the preference %1 aside").arg(key));
  const QString place = QStringLiteral("memory:%1").arg(_kept.size() + 1);
  _kept.append(KeptValue{key, place, owner});
  _keptBytes.insert(place, *bytes);
  return place;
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
  // The file holds a line that cannot be read and could not be set aside yet (a full disk): it is
  // kept as it is, and setting it aside is tried again before the next write.
  bool unreadableKept = false;
  explicit Impl(const QString& p)
      : path(p.isEmpty() ? SettingsPreferences::defaultPath() : p) {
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

  // Where the file that replaces an unreadable one is made before it takes its place.
  QString rewriteFolder() const { return path + QStringLiteral(".rewrite"); }

  // A write killed between QSettings' temporary copy ("preferences.ini.XXXXXX") and its rename
  // leaves that whole copy behind for good, as a set-aside killed half-way leaves its folder. They
  // go when the store opens, under the lock QSettings itself takes while it writes, so that a copy
  // another process is still writing stays.
  void removeLeftoverCopies() {
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(0)) return;
    owner_only_file::removeLeftoverCopies(path);
    QDir(rewriteFolder()).removeRecursively();
  }

  void beforeWrite() {
    if (unreadableKept) setAsideUnreadable();
  }

  // The file holds a line QSettings cannot read. The preferences that could be read are written
  // into a new file, made whole first; the old file is then kept under a free name beside it, and
  // the new file takes its place in one rename, so that writes are judged by their own outcome
  // again. Should a step fail (a full disk), the old file stays as it is, in use. Keys in a group
  // (which this store never writes, but which a broken section line makes of the keys after it)
  // stay in the file set aside.
  void setAsideUnreadable() {
    QList<std::pair<QString, QVariant>> readable;
    for (const QString& key : settings->allKeys())
      if (!key.contains(QLatin1Char('/'))) readable.append({key, settings->value(key)});
    const QString aside = freeAsideName();
    const std::optional<QString> failure = replaceKeepingAside(readable, aside);
    if (failure) {
      if (!unreadableKept)
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("The preferences file could not be read in full and could not be set aside (%1): it "
                              "is kept as it is, %2 readable preferences in use")
                   .arg(*failure)
                   .arg(readable.size());
      unreadableKept = true;
      // Opened afresh, so that the next write is judged by its own outcome.
      settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
      return;
    }
    unreadableKept = false;
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences file could not be read in full: set aside as %1, %2 readable preferences kept")
               .arg(QFileInfo(aside).fileName())
               .arg(readable.size());
  }

  // The new file's bytes, made by QSettings (its own form of every value) in a folder of their
  // own beside the file; then the old file under `aside` (a second name for the same file where
  // the system has them, else a copy); then the new file in its place. What went wrong, if
  // anything; the file is then as it was and `aside` does not exist.
  std::optional<QString> replaceKeepingAside(const QList<std::pair<QString, QVariant>>& readable,
                                             const QString& aside) {
    if (aside.isEmpty()) return QStringLiteral("no free name beside it");
    QByteArray bytes;
    {
      const QString folder = rewriteFolder();
      QDir(folder).removeRecursively();
      auto cleanUp = qScopeGuard([&folder] { QDir(folder).removeRecursively(); });
      if (!owner_only_folder::make(folder)) return QStringLiteral("cannot create %1").arg(folder);
      const QString made = folder + QLatin1Char('/') + QFileInfo(path).fileName();
      {
        QSettings fresh(made, QSettings::IniFormat);
        fresh.clear();
        for (const auto& [key, value] : readable) fresh.setValue(key, value);
        fresh.sync();
        if (fresh.status() != QSettings::NoError)
          return QStringLiteral("the new file could not be written (status %1)").arg(static_cast<int>(fresh.status()));
      }
      QFile file(made);
      if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read the new file: %1").arg(file.errorString());
      bytes = file.readAll();
    }
    if (const std::optional<QString> failure = keepAs(aside)) return failure;
    try {
      owner_only_file::write(path, bytes);
    } catch (const AppException& e) {
      QFile::remove(aside);
      return e.message();
    }
    return std::nullopt;
  }

  // A second name for the file, or a copy of it.
  std::optional<QString> keepAs(const QString& aside) const {
#ifndef Q_OS_WIN
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0) return std::nullopt;
#endif
    QFile file(path);
    if (file.copy(aside)) return std::nullopt;
    QFile::remove(aside);
    return QStringLiteral("cannot keep it as %1: %2").arg(QFileInfo(aside).fileName(), file.errorString());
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

QString SettingsPreferences::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini");
}

// "/" and "\" would make QSettings groups: keep them inside the key by escaping ("%" first).
QString SettingsPreferences::escapeKey(const QString& key) {
  QString out = key;
  out.replace(QLatin1Char('%'), QLatin1String("%25"));
  out.replace(QLatin1Char('/'), QLatin1String("%2F"));
  out.replace(QLatin1Char('\\'), QLatin1String("%5C"));
  return out;
}

// The inverse of escapeKey.
QString SettingsPreferences::unescapeKey(const QString& key) {
  QString out;
  out.reserve(key.size());
  for (qsizetype i = 0; i < key.size(); ++i) {
    const QStringView next = QStringView(key).mid(i, 3);
    if (next == QLatin1String("%25")) {
      out += QLatin1Char('%');
    } else if (next == QLatin1String("%2F")) {
      out += QLatin1Char('/');
    } else if (next == QLatin1String("%5C")) {
      out += QLatin1Char('\\');
    } else {
      out += key.at(i);
      continue;
    }
    i += 2;
  }
  return out;
}

std::optional<QByteArray> SettingsPreferences::storedBytes(const QString& key) const {
  if (!value(key)) return std::nullopt;
  QFile file(_d->path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return ini_entries::valueBytes(file.readAll(), escapeKey(key));
}

std::optional<QString> SettingsPreferences::keepAside(const QString& key, const std::optional<QString>& owner) {
  if (!value(key)) return std::nullopt;
  const std::optional<QByteArray> bytes = storedBytes(key);
  // A value that this process holds but the file does not (a write still pending) has no bytes of
  // its own on the disk yet: nothing of the file stands to be replaced.
  if (!bytes) throw AppException(QStringLiteral("Cannot keep the preference %1 aside: not in the file").arg(key));
  return set_aside::keep(set_aside::Source::recordIn(_d->path, key, QStringLiteral(".txt"), owner), *bytes);
}

QList<KeptValue> SettingsPreferences::keptValues() const {
  QList<KeptValue> out;
  const QFileInfo file(_d->path);
  for (const set_aside::Copy& copy : set_aside::copiesIn(file.absolutePath()))
    if (!copy.record.isEmpty() && copy.file == file.completeBaseName()) out << KeptValue{copy.record, copy.path, copy.owner};
  return out;
}

QString SettingsPreferences::location() const { return _d->path; }

QStringList SettingsPreferences::keys() const {
  QStringList out;
  // Keys in a group are never written by this store: a broken section line makes them.
  for (const QString& key : _d->settings->childKeys()) out << unescapeKey(key);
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
  _d->beforeWrite();
  _d->settings->setValue(escapeKey(key), value);
  return _d->sync(key);
}
bool SettingsPreferences::remove(const QString& key) {
  _d->beforeWrite();
  _d->settings->remove(escapeKey(key));
  return _d->sync(key);
}
