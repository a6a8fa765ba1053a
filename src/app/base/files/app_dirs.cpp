#include "base/files/app_dirs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "base/errors/app_exception.h"

namespace {
QString ensureFolder(QStandardPaths::StandardLocation location, const char* what) {
  const QString path = QStandardPaths::writableLocation(location);
  if (path.isEmpty()) {
    throw AppException(QStringLiteral("The %1 folder is not available on this platform").arg(QLatin1String(what)));
  }
  QDir().mkpath(path);
  return QDir::cleanPath(path);
}
}  // namespace

Task<QString> AppDirs::documents() { co_return ensureFolder(QStandardPaths::DocumentsLocation, "documents"); }

Task<QString> AppDirs::support() { co_return ensureFolder(QStandardPaths::AppDataLocation, "application-support"); }

Task<QString> AppDirs::temporary() {
  // Takes and copies of patient audio: a folder of the application's own, the user's only, never
  // the temporary folder every account of the machine shares.
  const QString path = ensureFolder(QStandardPaths::AppDataLocation, "application-support") + QStringLiteral("/temporary");
  if (!QDir().mkpath(path)) throw AppException(QStringLiteral("The temporary folder %1 cannot be made").arg(path));
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  co_return path;
}
