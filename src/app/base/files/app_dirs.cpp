#include "base/files/app_dirs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "base/errors/app_exception.h"
#include "base/files/owner_only_folder.h"

namespace {
// Folders made here hold patient data and are the user's only. The documents folder is the user's
// own: it is made that way when missing, and an existing one keeps its modes; the
// application-support folder belongs to this system alone and is made the user's only.
enum class Owner { user, application };

QString ensureFolder(QStandardPaths::StandardLocation location, const char* what, Owner owner) {
  const QString path = QStandardPaths::writableLocation(location);
  if (path.isEmpty()) {
    throw AppException(QStringLiteral("The %1 folder is not available on this platform").arg(QLatin1String(what)));
  }
  if (owner == Owner::user) owner_only_folder::create(path);
  else owner_only_folder::make(path);
  return QDir::cleanPath(path);
}
}  // namespace

Task<QString> AppDirs::documents() { co_return ensureFolder(QStandardPaths::DocumentsLocation, "documents", Owner::user); }

Task<QString> AppDirs::support() {
  co_return ensureFolder(QStandardPaths::AppDataLocation, "application-support", Owner::application);
}

Task<QString> AppDirs::temporary() {
  // Takes and copies of patient audio: a folder of the application's own, the user's only, never
  // the temporary folder every account of the machine shares.
  const QString path =
      ensureFolder(QStandardPaths::AppDataLocation, "application-support", Owner::application) + QStringLiteral("/temporary");
  if (!owner_only_folder::make(path)) throw AppException(QStringLiteral("The temporary folder %1 cannot be made").arg(path));
  co_return path;
}
