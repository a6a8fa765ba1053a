#include "base/prefs/preferences.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QSet>
#include <QLockFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "base/files/lock_file_state.h"
#include "base/files/owner_only_file.h"
#include "base/files/owner_only_folder.h"
#include "base/files/set_aside.h"
#include "base/prefs/ini_entries.h"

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

// The file follows the rule of every kept file (base/files/set_aside.h). It is whole when QSettings
// reads it without a fault, finds no key in a group (this store writes none: a damaged section line
// makes one of every key after it), and writes back, of what it read, the lines that stand (its own
// writer as the judge: a line it reads past, a value that no longer reads as the one written show
// there). A file that is not whole is kept aside
// as it stood, once per distinct content, and only then replaced by what could be read: the keys
// QSettings read, and those a damaged section line hid (this store writes the one section
// "[General]", so every section line stands for it). Until the copy and the new file are in place
// (a full disk), the file stays as it is, nothing is written and each write says so; the changes
// asked for wait in this process, readable, and are written once the file is settled.
struct SettingsPreferences::Impl {
  QString path;
  std::unique_ptr<QSettings> settings;
  set_aside::Guard guard;
  // The file did not read whole and is not replaced yet by what could be read.
  bool unsettled = false;
  // Changes asked for while the file was unsettled (a removal is an invalid value).
  QMap<QString, QVariant> waiting;
  // The file as it was last judged or written: a change by someone else is judged again.
  qint64 knownSize = -1;
  QDateTime knownModified;
  int made = 0;  // files made in the rewrite folder, for names of their own

  explicit Impl(const QString& p)
      : path(p.isEmpty() ? SettingsPreferences::defaultPath() : p), guard(set_aside::Source::file(path)) {
    owner_only_folder::create(QFileInfo(path).absolutePath());
    const auto turn = takeTurn();
    restrictToOwner();
    removeLeftoverCopies();
    open();
  }

  // Processes of this app read and write the file one at a time, each holding "<file>.turn"
  // meanwhile (QSettings' own lock is taken inside its writes and cannot be held around them).
  // Holding it, every write leaves the file a later time than that of the file it replaced
  // (`stampAfter`): QSettings reads a file again only when its size or time changed, and the file
  // system's clock gives two writes within one tick the same time, so a file another process wrote
  // would otherwise be taken for the one read before, and a write would put back what it replaced.
  // A turn that cannot be had (a folder where no file can be made, a process that holds it on and
  // on) is gone without.
  std::unique_ptr<QLockFile> takeTurn() const {
    // Asked for often rather than with QLockFile's own growing pauses, under which a process that
    // waits can find the turn taken every time it looks.
    auto turn = std::make_unique<QLockFile>(path + QStringLiteral(".turn"));
    const QDeadlineTimer deadline(30000);
    while (!turn->tryLock(0)) {
      if (turn->error() != QLockFile::LockFailedError) return turn;
      if (deadline.hasExpired()) {
        qCWarning(lcPreferences).noquote() << QStringLiteral("Another process held the preferences file too long: going on");
        return turn;
      }
      QThread::msleep(2);
    }
    return turn;
  }

  // The file's time now; none when there is no file.
  std::optional<QDateTime> modifiedTime() const {
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    return info.lastModified();
  }

  // After a write: the file's time later than `before`, the time of the file it replaced.
  void stampAfter(const std::optional<QDateTime>& before) const {
    const std::optional<QDateTime> after = modifiedTime();
    if (!before || !after || *after > *before) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(before->addMSecs(1), QFileDevice::FileModificationTime))
      qCWarning(lcPreferences).noquote() << QStringLiteral("The new preferences file keeps the time of the one it replaced");
  }

  static std::optional<QByteArray> bytesOf(const QString& file) {
    QFile f(file);
    if (!f.exists()) return QByteArray();
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
  }

  void remember() {
    const QFileInfo info(path);
    knownSize = info.exists() ? info.size() : -1;
    knownModified = info.exists() ? info.lastModified() : QDateTime();
  }

  bool changedOnDisk() const {
    const QFileInfo info(path);
    return (info.exists() ? info.size() : -1) != knownSize ||
           (info.exists() ? info.lastModified() : QDateTime()) != knownModified;
  }

  void open() {
    restrictToOwner();
    // Every section is read now: a line QSettings cannot read shows here, once, rather than as the
    // failure of every later write (QSettings keeps the first error it met for its whole life). The
    // bytes judged are those QSettings read: a file another process replaced meanwhile is read again.
    QStringList keys;
    std::optional<QByteArray> bytes;
    for (int tries = 0; tries < 5; ++tries) {
      const std::optional<QByteArray> before = bytesOf(path);
      settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
      keys = settings->allKeys();
      bytes = bytesOf(path);
      if (before == bytes) break;
    }
    if (!bytes) {
      // Unreadable to this user: QSettings neither reads nor replaces it.
      remember();
      return;
    }
    QList<std::pair<QString, QVariant>> all;
    for (const QString& key : keys) all.append({key, settings->value(key)});
    // Nothing stands to be lost in an empty file; any other is judged by what QSettings makes of
    // what it read (which cannot be judged where no file can be made beside it).
    const std::optional<QByteArray> written = bytes->isEmpty() ? QByteArray() : madeOf(all);
    // This store writes no group: a key in one stands under a damaged section line.
    const bool grouped = std::any_of(keys.cbegin(), keys.cend(), [](const QString& key) { return key.contains(QLatin1Char('/')); });
    if (settings->status() == QSettings::NoError && !grouped && written && sameLines(*written, *bytes)) {
      guard.afterRead(*bytes, true);
      unsettled = false;
      remember();
      return;
    }
    guard.afterRead(*bytes, false);
    unsettled = true;
    settle(*bytes);
  }

  // Whether two files hold the same lines, in any order (QSettings writes its keys sorted, a file
  // of another writer may not be), blank lines aside.
  static bool sameLines(const QByteArray& a, const QByteArray& b) {
    const auto lines = [](const QByteArray& bytes) {
      QList<QByteArray> out = bytes.split('\n');
      out.removeIf([](const QByteArray& line) { return line.isEmpty(); });
      std::sort(out.begin(), out.end());
      return out;
    };
    return lines(a) == lines(b);
  }

  // Where files that stand for the file are made: a folder of this process's own beside it (two
  // processes that open the file at once must not make or remove each other's files).
  QString rewriteFolder() const { return SettingsPreferences::rewriteFolderFor(path); }

  // The bytes QSettings writes for these values, made in the rewrite folder; none when that fails.
  std::optional<QByteArray> madeOf(const QList<std::pair<QString, QVariant>>& values) {
    const QString folder = rewriteFolder();
    auto cleanUp = qScopeGuard([&folder] { QDir(folder).removeRecursively(); });
    const QString file = made_file(folder);
    if (file.isEmpty()) return std::nullopt;
    {
      QSettings fresh(file, QSettings::IniFormat);
      for (const auto& [key, value] : values) fresh.setValue(key, value);
      fresh.sync();
      if (fresh.status() != QSettings::NoError) return std::nullopt;
    }
    // QSettings makes no file for no values.
    return bytesOf(file);
  }

  // The keys QSettings reads from these bytes, made into a file of the rewrite folder; keys in a
  // group are left out.
  QList<std::pair<QString, QVariant>> readFrom(const QByteArray& bytes) {
    const QString folder = rewriteFolder();
    auto cleanUp = qScopeGuard([&folder] { QDir(folder).removeRecursively(); });
    return readIn(folder, bytes);
  }
  QList<std::pair<QString, QVariant>> readIn(const QString& folder, const QByteArray& bytes) {
    const QString file = made_file(folder);
    QList<std::pair<QString, QVariant>> out;
    if (file.isEmpty()) return out;
    {
      QFile made(file);
      if (!made.open(QIODevice::WriteOnly) || made.write(bytes) != bytes.size()) return out;
    }
    const QSettings read(file, QSettings::IniFormat);
    for (const QString& key : read.allKeys())
      if (!key.contains(QLatin1Char('/'))) out.append({key, read.value(key)});
    return out;
  }

  // A new file name in the rewrite folder (each made once: QSettings shares what it read of a file
  // among its objects), the folder made the user's only; empty when it cannot be made.
  QString made_file(const QString& folder) {
    if (!owner_only_folder::make(folder)) return {};
    return folder + QLatin1Char('/') + QString::number(++made) + QStringLiteral(".ini");
  }

  // What could be read of bytes that did not read whole: the keys QSettings read outside any group,
  // and those that a damaged line hid. A line that is no entry (no "=") is a damaged section line
  // (this store writes the one section "[General]", which every section line stands for) or an
  // entry that reads no more; and where a damaged quote made QSettings read on past the end of its
  // line, each line is read by itself.
  QList<std::pair<QString, QVariant>> readable(const QByteArray& bytes) {
    QList<std::pair<QString, QVariant>> out;
    QSet<QString> taken;
    const auto take = [&](const QList<std::pair<QString, QVariant>>& values) {
      for (const auto& [key, value] : values) {
        if (taken.contains(key)) continue;
        out.append({key, value});
        taken.insert(key);
      }
    };
    // A NUL byte where a line ended joins two lines: it ends one here.
    QList<QByteArray> entries;
    for (QByteArray line : QByteArray(bytes).replace('\0', '\n').split('\n')) {
      // A section line that lost its line end goes on with the entry after it.
      if (line.trimmed().startsWith('[') && line.contains(']')) line = line.mid(line.indexOf(']') + 1);
      if (!line.trimmed().startsWith('[') && line.contains('=')) entries << line;
    }
    const QList<std::pair<QString, QVariant>> repaired = readFrom("[General]\n" + entries.join('\n') + '\n');
    if (repaired.size() < entries.size()) {
      const QString folder = rewriteFolder();
      auto cleanUp = qScopeGuard([&folder] { QDir(folder).removeRecursively(); });
      for (const QByteArray& line : std::as_const(entries)) take(readIn(folder, "[General]\n" + line + '\n'));
    }
    QList<std::pair<QString, QVariant>> read;
    for (const QString& key : settings->allKeys())
      if (!key.contains(QLatin1Char('/'))) read.append({key, settings->value(key)});
    take(read);
    take(repaired);
    return out;
  }

  // The file did not read whole: its bytes are kept aside (the guard), then what could be read
  // replaces it. Should either fail, the file stays as it is and `unsettled` stays set.
  void settle(const QByteArray& bytes) {
    const QList<std::pair<QString, QVariant>> values = readable(bytes);
    try {
      guard.beforeWrite();
    } catch (const AppException&) {
      if (!unsettledSaid)
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("The preferences file could not be read in full and could not be set aside (%1): it "
                              "is kept as it is, %2 readable preferences in use")
                   .arg(guard.failure())
                   .arg(values.size());
      unsettledSaid = true;
      return;
    }
    const std::optional<QByteArray> replacement = madeOf(values);
    QString failure = replacement ? QString() : QStringLiteral("the new file could not be made");
    if (replacement) {
      const std::optional<QDateTime> before = modifiedTime();
      try {
        owner_only_file::write(path, *replacement);
        stampAfter(before);
      } catch (const AppException& e) {
        failure = e.message();
      }
    }
    if (!failure.isEmpty()) {
      if (!unsettledSaid)
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("The preferences file could not be read in full and could not be set aside (%1): it "
                              "is kept as it is, beside its copy %2, %3 readable preferences in use")
                   .arg(failure, QFileInfo(guard.keptIn().value_or(QString())).fileName())
                   .arg(values.size());
      unsettledSaid = true;
      return;
    }
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    unsettled = false;
    unsettledSaid = false;
    remember();
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences file could not be read in full: set aside as %1, %2 readable preferences kept")
               .arg(QFileInfo(guard.keptIn().value_or(QString())).fileName())
               .arg(values.size());
  }
  bool unsettledSaid = false;

  // A write killed between QSettings' temporary copy ("preferences.ini.XXXXXX") and its rename
  // leaves that whole copy behind for good, as a rewrite killed half-way leaves its folder. They
  // go when the store opens, under the lock QSettings itself takes while it writes, so that a copy
  // another process is still writing stays.
  void removeLeftoverCopies() {
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(0)) return;
    owner_only_file::removeLeftoverCopies(path);
    // The rewrite folders of processes that are gone (and the one an earlier version shared).
    const QFileInfo file(path);
    QDir folder = file.absoluteDir();
    const QString prefix = file.fileName() + QStringLiteral(".rewrite");
    for (const QString& name : folder.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)) {
      const QString rest = name.mid(prefix.size());
      bool isPid = false;
      const qint64 pid = rest.startsWith(QLatin1Char('-')) ? rest.mid(1).toLongLong(&isPid) : 0;
      if (!rest.isEmpty() && !isPid) continue;
      if (isPid && pid != QCoreApplication::applicationPid() && lock_file_state::processRuns(pid)) continue;
      QDir(folder.filePath(name)).removeRecursively();
    }
  }

  // Whether a write may go to the file now: a file changed by someone else is judged again, and
  // one that did not read whole is settled first. The changes waiting meanwhile go in first.
  bool ready() {
    if (changedOnDisk()) open();
    if (unsettled) {
      const std::optional<QByteArray> bytes = bytesOf(path);
      if (bytes) settle(*bytes);
    }
    if (unsettled) return false;
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
      if (it.value().isValid()) settings->setValue(it.key(), it.value());
      else settings->remove(it.key());
    }
    waiting.clear();
    return true;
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
      if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) file.close();
      return;
    }
    if ((file.permissions() & others) && !file.setPermissions(ownerOnly))
      qCWarning(lcPreferences).noquote() << QStringLiteral("Could not make the preferences file private");
  }

  // Writes the pending changes to the file. A change that could not be written stays pending (and
  // readable) in this process and is tried again with the next write. QSettings keeps the first
  // error it met for the rest of its life: after a failure the store is opened afresh, so that the
  // next write is judged by its own outcome.
  bool sync(const QString& key) {
    const std::optional<QDateTime> before = modifiedTime();
    settings->sync();
    if (settings->status() == QSettings::NoError) {
      stampAfter(before);
      restrictToOwner();
      remember();
      return true;
    }
    qCWarning(lcPreferences).noquote() << QStringLiteral("Could not write the preference %1 (status %2)")
                                              .arg(key)
                                              .arg(static_cast<int>(settings->status()));
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    return false;
  }

  bool refuse(const QString& key, const QVariant& value) {
    waiting.insert(key, value);
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("Could not write the preference %1: the file that did not read in full is not kept aside "
                          "yet")
               .arg(key);
    return false;
  }
};

SettingsPreferences::SettingsPreferences(const QString& iniPath) : _d(new Impl(iniPath)) {}
SettingsPreferences::~SettingsPreferences() { delete _d; }

QString SettingsPreferences::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini");
}

QString SettingsPreferences::rewriteFolderFor(const QString& path) {
  return path + QStringLiteral(".rewrite-") + QString::number(QCoreApplication::applicationPid());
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
  // Keys in a group are never written by this store: a broken section line makes them. Changes
  // still waiting to be written count as made.
  for (const QString& key : _d->settings->childKeys())
    if (const auto it = _d->waiting.constFind(key); it == _d->waiting.cend() || it->isValid()) out << unescapeKey(key);
  for (auto it = _d->waiting.cbegin(); it != _d->waiting.cend(); ++it)
    if (it->isValid() && !_d->settings->contains(it.key())) out << unescapeKey(it.key());
  return out;
}

std::optional<QVariant> SettingsPreferences::value(const QString& key) const {
  const QString k = escapeKey(key);
  if (const auto it = _d->waiting.constFind(k); it != _d->waiting.cend()) {
    if (!it->isValid()) return std::nullopt;
    return *it;
  }
  if (!_d->settings->contains(k)) return std::nullopt;
  const QVariant v = _d->settings->value(k);
  // The INI form writes an empty list as "@Invalid()", which reads back as no value at all; no
  // setter stores an invalid value, so it stands for the empty list.
  if (!v.isValid()) return QVariant(QStringList());
  return v;
}
bool SettingsPreferences::setValue(const QString& key, const QVariant& value) {
  const auto turn = _d->takeTurn();
  if (!_d->ready()) return _d->refuse(escapeKey(key), value);
  _d->settings->setValue(escapeKey(key), value);
  return _d->sync(key);
}
bool SettingsPreferences::remove(const QString& key) {
  const auto turn = _d->takeTurn();
  if (!_d->ready()) return _d->refuse(escapeKey(key), QVariant());
  _d->settings->remove(escapeKey(key));
  return _d->sync(key);
}
