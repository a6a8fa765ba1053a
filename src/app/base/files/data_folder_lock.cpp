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
#include <optional>

#include "base/files/lock_file_state.h"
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

// A host name from a file anyone may have written, fit to be shown: printable, of a host name's
// length at most.
QString shownComputerName(const QString& name) {
  QString shown;
  for (const QChar c : name)
    if (c.isPrint() && c.category() != QChar::Other_Format) shown.append(c);
  shown = shown.trimmed();
  return shown.size() > 64 ? shown.left(63) + QChar(0x2026) : shown;
}

Holder holderOf(const lock_file_state::Seen& seen) {
  return Holder{.computer = seen.state == lock_file_state::State::elsewhere ? shownComputerName(seen.hostName) : QString(),
                .since = seen.modified};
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

// This computer's lock of the folder: held, held by a live process of this computer, or left in a
// form that says nothing of its process (see lock_file_state).
enum class Here { held, running, unknown };

// Takes this computer's lock of the folder unless held. A lock whose process is gone goes whoever
// owns it; one that cannot be read goes only when `takeOver` says so. Where the lock cannot be made
// at all, the folder's own lock stands alone.
Here holdHere(const QString& key, Locks& locks, bool takeOver, lock_file_state::Seen* seen) {
  if (locks.here) return Here::held;
  const QString path = hereLockPath(key);
  if (path.isEmpty()) {
    qCWarning(lcFolderLock).noquote() << QStringLiteral("No folder for this computer's lock of %1").arg(key);
    return Here::held;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::unique_ptr<QLockFile> lock = lockFileAt(path);
    if (lock->tryLock(0)) {
      locks.here = std::move(lock);
      releaseAtTheEnd();
      return Here::held;
    }
    if (lock->error() != QLockFile::LockFailedError) {
      qCWarning(lcFolderLock).noquote() << QStringLiteral("This computer's lock of %1 could not be made (error %2)")
                                               .arg(key)
                                               .arg(static_cast<int>(lock->error()));
      return Here::held;
    }
    *seen = lock_file_state::inspect(path);
    switch (seen->state) {
      case lock_file_state::State::missing:
        continue;
      case lock_file_state::State::live:
        return Here::running;
      case lock_file_state::State::gone:
        break;
      case lock_file_state::State::elsewhere:
      case lock_file_state::State::unknown:
        if (!takeOver) return Here::unknown;
        break;
    }
    if (!lock_file_state::remove(path)) {
      qCWarning(lcFolderLock).noquote() << QStringLiteral("This computer's lock of %1 could not be removed").arg(key);
      return Here::unknown;
    }
    qCInfo(lcFolderLock).noquote() << QStringLiteral("This computer's lock of %1 was taken over (%2)")
                                          .arg(key, seen->state == lock_file_state::State::gone
                                                        ? QStringLiteral("its process is gone")
                                                        : QStringLiteral("as the user asked"));
  }
  return Here::unknown;
}

void releaseLocks(Locks& locks) {
  if (locks.folder) locks.folder->unlock();
  if (locks.here) locks.here->unlock();
  locks.folder.reset();
  locks.here.reset();
}

// After this computer's lock: tries the folder's own lock; what holds it when it is held. A lock of
// this computer whose process is gone goes whoever owns it (QLockFile removes only what it may
// write to) and the attempt is made again.
enum class Attempt { held, failed, runningHere, elsewhere, again };

Attempt tryFolderLock(const QString& key, Locks& locks, lock_file_state::Seen* seen) {
  const QString path = folderLockPath(key);
  std::unique_ptr<QLockFile> lock = lockFileAt(path);
  if (lock->tryLock(0)) {
    locks.folder = std::move(lock);
    releaseAtTheEnd();
    return Attempt::held;
  }
  if (lock->error() != QLockFile::LockFailedError) return Attempt::failed;
  *seen = lock_file_state::inspect(path);
  switch (seen->state) {
    case lock_file_state::State::missing:
      return Attempt::again;
    case lock_file_state::State::live:
      return Attempt::runningHere;
    case lock_file_state::State::gone:
      if (lock_file_state::remove(path)) {
        qCInfo(lcFolderLock).noquote() << QStringLiteral("The lock of %1 left by a process that is gone was removed")
                                              .arg(QDir::toNativeSeparators(key));
        return Attempt::again;
      }
      qCWarning(lcFolderLock).noquote() << QStringLiteral("The lock of %1 left by a process that is gone could not be "
                                                          "removed")
                                               .arg(QDir::toNativeSeparators(key));
      return Attempt::elsewhere;
    case lock_file_state::State::elsewhere:
    case lock_file_state::State::unknown:
      return Attempt::elsewhere;
  }
  return Attempt::elsewhere;
}

// This computer's lock first: a live process of this computer holds the folder; a lock of it that
// says nothing of its process is shown as the folder's own would be.
std::optional<Claim> claimHere(const QString& key, Locks& locks, bool takeOver, Holder* holder) {
  lock_file_state::Seen seen;
  switch (holdHere(key, locks, takeOver, &seen)) {
    case Here::held:
      return std::nullopt;
    case Here::running:
      heldLocks().erase(key);
      return Claim::runningHere;
    case Here::unknown:
      heldLocks().erase(key);
      if (holder) *holder = holderOf(seen);
      return Claim::heldElsewhere;
  }
  return std::nullopt;
}

}  // namespace

QString fileName() { return QStringLiteral(".dizodurorari.lock"); }

Claim claim(const QString& folder, Holder* holder) {
  const QString key = keyOf(folder);
  Locks& locks = heldLocks()[key];
  if (locks.folder) return Claim::held;
  if (const std::optional<Claim> here = claimHere(key, locks, false, holder)) return *here;
  // A lock removed between the attempt and its reading is tried again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    lock_file_state::Seen seen;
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
      case Attempt::again:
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
  if (const std::optional<Claim> here = claimHere(key, locks, true, holder)) return *here;
  const QString path = folderLockPath(key);
  for (int attempt = 0; attempt < 3; ++attempt) {
    lock_file_state::Seen seen;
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
      case Attempt::again:
        break;
      case Attempt::elsewhere: {
        // Never while a process holds it.
        if (!lock_file_state::remove(path)) {
          qCWarning(lcFolderLock).noquote()
              << QStringLiteral("The lock of %1 could not be removed").arg(QDir::toNativeSeparators(key));
          if (holder) *holder = holderOf(lock_file_state::inspect(path));
          return Claim::heldElsewhere;
        }
        qCInfo(lcFolderLock).noquote() << QStringLiteral("The lock of %1 (%2) was removed as the user asked")
                                              .arg(QDir::toNativeSeparators(key),
                                                   seen.state == lock_file_state::State::elsewhere
                                                       ? QStringLiteral("another computer's")
                                                       : QStringLiteral("unreadable"));
        break;
      }
    }
  }
  if (holder) *holder = holderOf(lock_file_state::inspect(path));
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
