#include "base/files/owner_only_file.h"

#include <QSaveFile>

#include "base/errors/app_exception.h"

namespace owner_only_file {

void write(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(bytes) == bytes.size() && file.commit();
  if (!written) throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace owner_only_file
