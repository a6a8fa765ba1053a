#include "base/files/owner_only_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace owner_only_folder {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
}  // namespace

bool create(const QString& path) {
  if (path.isEmpty()) return false;
  const QString target = QDir::cleanPath(QDir(path).absolutePath());
  QStringList missing;
  for (QString folder = target; !QFileInfo::exists(folder);) {
    missing.prepend(folder);
    const QString parent = QFileInfo(folder).path();
    if (parent == folder) break;
    folder = parent;
  }
  // Each folder is made with its mode, so that it is never open to others, not even for a moment;
  // one made meanwhile by someone else is taken as it is.
  for (const QString& folder : missing)
    if (!QDir().mkdir(folder, kOwnerOnly) && !QFileInfo(folder).isDir()) return false;
  return QFileInfo(target).isDir();
}

bool make(const QString& path) {
  if (!create(path)) return false;
  const QFileInfo info(path);
#ifndef Q_OS_WIN
  if (!info.isSymLink() && (info.permissions() & kOthers)) QFile::setPermissions(path, kOwnerOnly);
#endif
  return true;
}

}  // namespace owner_only_folder
