#include "base/files/owner_only_file.h"

#include <QSaveFile>

#include "base/errors/app_exception.h"

namespace owner_only_file {

void write(const QString& path, const QByteArray& bytes) {
  write(path, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

void write(const QString& path, const std::function<bool(QIODevice&)>& fill) {
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly) &&
                 file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (written) written = fill(file);
  written = written && file.commit();
  if (!written) throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace owner_only_file
