#include "base/files/data_folder_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <memory>

namespace data_folder_lock {

namespace {

// The held locks by folder; never destroyed, so no lock is released by a static destructor after
// the toolkit is gone (the system releases it when the process ends).
QHash<QString, std::shared_ptr<QLockFile>>& heldLocks() {
  static auto* locks = new QHash<QString, std::shared_ptr<QLockFile>>();
  return *locks;
}

QString keyOf(const QString& folder) {
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

QString fileName() { return QStringLiteral(".dizodurorari.lock"); }

Claim claim(const QString& folder) {
  const QString key = keyOf(folder);
  if (heldLocks().contains(key)) return Claim::held;
  auto lock = std::make_shared<QLockFile>(QDir(key).filePath(fileName()));
  // Only a lock whose process is gone is stale, however long the first process runs.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    heldLocks().insert(key, lock);
    return Claim::held;
  }
  return lock->error() == QLockFile::LockFailedError ? Claim::heldElsewhere : Claim::failed;
}

bool isHeld(const QString& folder) { return heldLocks().contains(keyOf(folder)); }

void release(const QString& folder) {
  const std::shared_ptr<QLockFile> lock = heldLocks().take(keyOf(folder));
  if (lock) lock->unlock();
}

}  // namespace data_folder_lock
