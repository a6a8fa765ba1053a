#include "base/files/data_folder_lock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QSysInfo>
#include <cstdlib>
#include <map>
#include <memory>

#include "base/files/owner_only_folder.h"

Q_LOGGING_CATEGORY(lcFolderLock, "app.base.files.lock")

namespace data_folder_lock {

namespace {

// What this process holds of one folder.
struct Locks {
  std::unique_ptr<QLockFile> here;    // this computer's lock of the folder
  std::unique_ptr<QLockFile> folder;  // the folder's own lock, once held
};

// By folder; never destroyed, so that the endings of the process (an exit handler among them) find
// it whole.
std::map<QString, Locks>& heldLocks() {
  static auto* locks = new std::map<QString, Locks>();
  return *locks;
}

QString keyOf(const QString& folder) {
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString folderLockPath(const QString& key) { return QDir(key).filePath(fileName()); }

// This computer's lock of a folder lies in the user's local data (never synced or roamed), under
// a name of the product's whatever the executable is called, named after this computer and the
// folder.
QString hereLockPath(const QString& key) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (dir.isEmpty()) return {};
  const QString locks = dir + QStringLiteral("/dizodurorari/folder-locks");
  if (!owner_only_folder::make(locks)) return {};
  const QByteArray name = QCryptographicHash::hash((QSysInfo::machineHostName() + QLatin1Char('\n') + key).toUtf8(),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(32);
  return locks + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".lock");
}

std::unique_ptr<QLockFile> lockFileAt(const QString& path) {
  auto lock = std::make_unique<QLockFile>(path);
  // Only a lock whose process is gone is stale, however long the first process runs.
  lock->setStaleLockTime(0);
  return lock;
}

// A lock file as QLockFile writes it: the process id, the application, the host name, the
// machine's id and its boot's id, one a line.
struct LockFileContents {
  bool exists = false;
  bool readable = false;
  QString hostName;
  QByteArray machineId;
  QDateTime modified;
};

LockFileContents readLockFile(const QString& path) {
  LockFileContents contents;
  const QFileInfo info(path);
  contents.exists = info.exists();
  // The time is the file's own, also where its bytes cannot be read.
  if (contents.exists) contents.modified = info.lastModified();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return contents;
  contents.exists = true;
  const QList<QByteArray> lines = file.read(4096).split('\n');
  const auto line = [&lines](int i) { return lines.value(i).trimmed(); };
  bool ok = false;
  const qint64 pid = line(0).toLongLong(&ok);
  contents.readable = ok && pid > 0;
  if (!contents.readable) return contents;
  contents.hostName = QString::fromUtf8(line(2));
  contents.machineId = line(3);
  return contents;
}

// As QLockFile judges it: the machine's id where the lock and this computer have one, else the
// host name (a lock without one counts as this computer's).
bool namesThisComputer(const LockFileContents& contents) {
  if (!contents.readable) return false;
  const QByteArray ourId = QSysInfo::machineUniqueId();
  if (!contents.machineId.isEmpty() && !ourId.isEmpty()) return contents.machineId == ourId;
  return contents.hostName.isEmpty() || contents.hostName == QSysInfo::machineHostName();
}

// A host name from a file anyone may have written, fit to be shown: printable, of a host name's
// length at most.
QString shownComputerName(const QString& name) {
  QString shown;
  for (const QChar c : name)
    if (c.isPrint() && c.category() != QChar::Other_Format) shown.append(c);
  shown = shown.trimmed();
  return shown.size() > 64 ? shown.left(63) + QChar(0x2026) : shown;
}

Holder holderOf(const LockFileContents& contents) {
  return Holder{.computer = contents.readable ? shownComputerName(contents.hostName) : QString(),
                .since = contents.modified};
}

// The first hold of any lock sets up the endings that give them all up.
void releaseAtTheEnd() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit([] { releaseAll(); });
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { releaseAll(); });
}

// Takes this computer's lock of the folder unless held; false when a running process of this
// computer holds it. Where the lock cannot be made at all, the folder's own lock stands alone.
bool holdHere(const QString& key, Locks& locks) {
  if (locks.here) return true;
  const QString path = hereLockPath(key);
  if (path.isEmpty()) {
    qCWarning(lcFolderLock).noquote() << QStringLiteral("No folder for this computer's lock of %1").arg(key);
    return true;
  }
  std::unique_ptr<QLockFile> lock = lockFileAt(path);
  if (lock->tryLock(0)) {
    locks.here = std::move(lock);
    releaseAtTheEnd();
    return true;
  }
  if (lock->error() == QLockFile::LockFailedError) return false;
  qCWarning(lcFolderLock).noquote() << QStringLiteral("This computer's lock of %1 could not be made (error %2)")
                                           .arg(key)
                                           .arg(static_cast<int>(lock->error()));
  return true;
}

void releaseLocks(Locks& locks) {
  if (locks.folder) locks.folder->unlock();
  if (locks.here) locks.here->unlock();
  locks.folder.reset();
  locks.here.reset();
}

// After this computer's lock: tries the folder's own lock; what holds it when it is held.
enum class Attempt { held, failed, runningHere, elsewhere, gone };

Attempt tryFolderLock(const QString& key, Locks& locks, LockFileContents* seen) {
  std::unique_ptr<QLockFile> lock = lockFileAt(folderLockPath(key));
  if (lock->tryLock(0)) {
    locks.folder = std::move(lock);
    releaseAtTheEnd();
    return Attempt::held;
  }
  if (lock->error() != QLockFile::LockFailedError) return Attempt::failed;
  // QLockFile has taken over a lock of a process of this computer that is gone: what remains is a
  // live one of this computer, or one that names another computer or cannot be read.
  *seen = readLockFile(folderLockPath(key));
  if (!seen->exists) return Attempt::gone;
  return namesThisComputer(*seen) ? Attempt::runningHere : Attempt::elsewhere;
}

}  // namespace

QString fileName() { return QStringLiteral(".dizodurorari.lock"); }

Claim claim(const QString& folder, Holder* holder) {
  const QString key = keyOf(folder);
  Locks& locks = heldLocks()[key];
  if (locks.folder) return Claim::held;
  if (!holdHere(key, locks)) {
    heldLocks().erase(key);
    return Claim::runningHere;
  }
  // A lock removed between the attempt and its reading is tried again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    LockFileContents seen;
    switch (tryFolderLock(key, locks, &seen)) {
      case Attempt::held:
        return Claim::held;
      case Attempt::failed:
        return Claim::failed;  // this computer's lock stays: another start here still sees the folder in use
      case Attempt::runningHere:
        releaseLocks(locks);
        heldLocks().erase(key);
        return Claim::runningHere;
      case Attempt::elsewhere:
        if (holder) *holder = holderOf(seen);
        return Claim::heldElsewhere;
      case Attempt::gone:
        break;
    }
  }
  if (holder) *holder = Holder{};
  return Claim::heldElsewhere;
}

Claim takeOver(const QString& folder, Holder* holder) {
  const QString key = keyOf(folder);
  Locks& locks = heldLocks()[key];
  if (locks.folder) return Claim::held;
  if (!holdHere(key, locks)) {
    heldLocks().erase(key);
    return Claim::runningHere;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    LockFileContents seen;
    switch (tryFolderLock(key, locks, &seen)) {
      case Attempt::held:
        return Claim::held;
      case Attempt::failed:
        return Claim::failed;
      case Attempt::runningHere:
        // A start of this computer took the folder while the user was deciding.
        releaseLocks(locks);
        heldLocks().erase(key);
        return Claim::runningHere;
      case Attempt::gone:
        break;
      case Attempt::elsewhere: {
        // Removing the file refuses while a process of this computer holds it open.
        QLockFile stale(folderLockPath(key));
        if (!stale.removeStaleLockFile()) {
          qCWarning(lcFolderLock).noquote()
              << QStringLiteral("The lock of %1 could not be removed").arg(QDir::toNativeSeparators(key));
          if (holder) *holder = holderOf(readLockFile(folderLockPath(key)));
          return Claim::heldElsewhere;
        }
        qCInfo(lcFolderLock).noquote() << QStringLiteral("The lock of %1 (%2) was removed as the user asked")
                                              .arg(QDir::toNativeSeparators(key),
                                                   seen.readable ? QStringLiteral("another computer's")
                                                                 : QStringLiteral("unreadable"));
        break;
      }
    }
  }
  if (holder) *holder = holderOf(readLockFile(folderLockPath(key)));
  return Claim::heldElsewhere;
}

bool isHeld(const QString& folder) {
  const auto it = heldLocks().find(keyOf(folder));
  return it != heldLocks().end() && it->second.folder;
}

void release(const QString& folder) {
  const auto it = heldLocks().find(keyOf(folder));
  if (it == heldLocks().end()) return;
  releaseLocks(it->second);
  heldLocks().erase(it);
}

void releaseAll() {
  for (auto& [key, locks] : heldLocks()) releaseLocks(locks);
  heldLocks().clear();
}

}  // namespace data_folder_lock
