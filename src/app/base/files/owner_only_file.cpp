#include "base/files/owner_only_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "base/errors/app_exception.h"

namespace owner_only_file {

namespace {
// A safe write's temporary copy is named "<name>.XXXXXX" (six random letters and digits) until
// it is renamed over the file. A write cut short by a kill between the two leaves it behind, a
// whole copy of what the file holds: it goes before the next write. A suffix of lower-case letters
// only (a word such as "backup") is never taken for one.
void removeLeftoverCopies(const QString& path) {
  const QFileInfo target(path);
  static const QRegularExpression randomSuffix(QStringLiteral("\\A[A-Za-z0-9]{6}\\z"));
  static const QRegularExpression wordSuffix(QStringLiteral("\\A[a-z]{6}\\z"));
  const QString prefix = target.fileName() + QLatin1Char('.');
  QDir folder = target.absoluteDir();
  const QStringList candidates =
      folder.entryList(QStringList{prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : candidates) {
    const QString suffix = name.mid(prefix.size());
    if (!randomSuffix.match(suffix).hasMatch() || wordSuffix.match(suffix).hasMatch()) continue;
    folder.remove(name);
  }
}
}  // namespace

void write(const QString& path, const QByteArray& bytes) {
  write(path, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

void write(const QString& path, const std::function<bool(QIODevice&)>& fill) {
  removeLeftoverCopies(path);
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly) &&
                 file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (written) written = fill(file);
  written = written && file.commit();
  if (!written) throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace owner_only_file
