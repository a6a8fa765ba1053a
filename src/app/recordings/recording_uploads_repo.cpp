/*
 * Names and deletes local recording files; the folder lookup and the id source are replaceable
 * functions, and the constructor fills in whichever is unset.
 */
#include "recordings/recording_uploads_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/errors/app_exception.h"
#include "base/files/app_dirs.h"
#include "base/text/app_ids.h"

RecordingUploadsRepo::RecordingUploadsRepo() : RecordingUploadsRepo(Options{}) {}

RecordingUploadsRepo::RecordingUploadsRepo(Options options) : _options(std::move(options)) {
  if (!_options.documents) _options.documents = [] { return AppDirs::documents(); };
  if (!_options.newId) _options.newId = [] { return AppIds::uuidV4(); };
}

Task<QString> RecordingUploadsRepo::newAnonymousLocalWavPath() {
  const QString folder = co_await _options.documents();
  // Only composes the path and creates no file. On Windows the separators become backslashes.
  co_return QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("anon_") + _options.newId() +
                                                           QStringLiteral(".wav")));
}

Task<void> RecordingUploadsRepo::deleteLocalPath(QString path) {
  QFile file(path);
  // A file that is already gone counts as deleted, so repeating the call does no harm.
  if (!QFileInfo::exists(path)) co_return;
  if (!file.remove()) throw AppException(QStringLiteral("Could not delete a local recording file: ") + file.errorString());
}
