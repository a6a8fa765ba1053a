#include "base/files/app_dirs.h"

#include <QDir>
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

Task<QString> AppDirs::temporary() { co_return ensureFolder(QStandardPaths::TempLocation, "temporary"); }
