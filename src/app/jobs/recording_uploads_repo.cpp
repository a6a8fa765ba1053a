// The repository's core and its local files: the signed-in uid and the documents folder's
// pending audio files. The storage side is in recording_uploads_storage.cpp.
#include "jobs/recording_uploads_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "base/errors/app_exception.h"
#include "base/files/app_dirs.h"
#include "base/text/app_ids.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/storage/storage_client.h"

RecordingUploadsRepo::RecordingUploadsRepo() : RecordingUploadsRepo(Options{}) {}

// Fills the empty function members once, here, so the other methods call `documents`, `newId`,
// `currentUid` and `uidChanges` without testing them. `storage` may stay null: the accessor below
// settles it at each use.
RecordingUploadsRepo::RecordingUploadsRepo(Options options) : _options(std::move(options)) {
  if (!_options.documents) _options.documents = [] { return AppDirs::documents(); };
  if (!_options.newId) _options.newId = [] { return AppIds::uuidV4(); };
  if (!_options.currentUid) {
    _options.currentUid = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  }
  if (!_options.uidChanges) {
    _options.uidChanges = [] {
      return CloudAuth::authStateChanges().map([](const std::optional<CloudUser>& user) -> std::optional<QString> {
        return user ? std::optional<QString>(user->uid) : std::nullopt;
      });
    };
  }
}

// Looks the client up at call time, so building a repository does not yet ask for the shared
// instance. A client given in the options is held as a plain pointer and never deleted here; it
// must outlive the repository.
StorageClient& RecordingUploadsRepo::storage() const {
  return _options.storage ? *_options.storage : StorageClient::instance();
}

std::optional<QString> RecordingUploadsRepo::currentUploadUid() const { return _options.currentUid(); }

Stream<std::optional<QString>> RecordingUploadsRepo::currentUploadUidChanges() const { return _options.uidChanges(); }

// ---- Local files ----

bool RecordingUploadsRepo::isPendingAudioFileName(const QString& fileName) {
  // `\A` and `\z` bind the whole name; `$` in place of `\z` would also let a trailing line break
  // through. The digits are not checked as a date or time: "recording_99999999_999999.aac"
  // matches, while "recording_20240131_120000.AAC" does not, as case counts.
  static const QRegularExpression pattern(QStringLiteral("\\Arecording_[0-9]{8}_[0-9]{6}\\.aac\\z"));
  return pattern.match(fileName).hasMatch();
}

Task<QStringList> RecordingUploadsRepo::listPendingLocalAudioFilesInDirectory(QString folder) {
  const QDir dir(folder);
  // QDir gives an empty list for a folder it cannot read, which would look like "nothing pending";
  // the test beforehand keeps the two apart.
  if (!dir.exists() || !QFileInfo(folder).isReadable())
    throw AppException(QStringLiteral("The folder of pending recordings cannot be listed"));
  QStringList paths;
  // Regular files only: no folders, no links, no devices or sockets.
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    // `isFile` follows a link and answers for its target, so the link test has to stand beside it.
    if (entry.isSymLink() || !entry.isFile()) continue;
    if (isPendingAudioFileName(entry.fileName())) paths << entry.filePath();
  }
  co_return paths;
}

Task<QStringList> RecordingUploadsRepo::listPendingLocalAudioFileNamesInDirectory(QString folder) {
  const QStringList paths = co_await listPendingLocalAudioFilesInDirectory(std::move(folder));
  QStringList names;
  for (const QString& path : paths) names << localFileName(path);
  co_return names;
}

Task<QStringList> RecordingUploadsRepo::listPendingLocalAudioFileNames() {
  const QString folder = co_await _options.documents();
  QStringList names = co_await listPendingLocalAudioFileNamesInDirectory(folder);
  co_return names;
}

Task<QList<PendingLocalAudioRecording>> RecordingUploadsRepo::listPendingLocalAudioRecordingsInDirectory(QString folder) {
  const QStringList paths = co_await listPendingLocalAudioFilesInDirectory(std::move(folder));
  QList<PendingLocalAudioRecording> recordings;
  for (const QString& path : paths) recordings << pendingLocalAudioRecordingFromFile(path);
  co_return recordings;
}

Task<QList<PendingLocalAudioRecording>> RecordingUploadsRepo::listPendingLocalAudioRecordingsForCurrentPlatform() {
  const QString folder = co_await _options.documents();
  QList<PendingLocalAudioRecording> recordings = co_await listPendingLocalAudioRecordingsInDirectory(folder);
  co_return recordings;
}

PendingLocalAudioRecording RecordingUploadsRepo::pendingLocalAudioRecordingFromFile(const QString& path) {
  return PendingLocalAudioRecording{localFileName(path), path, localAudioContentTypeFromPath(path)};
}

Task<void> RecordingUploadsRepo::deletePendingLocalAudioFilesNamed(QSet<QString> names) {
  const QString folder = co_await _options.documents();
  co_await deleteLocalAudioFilesInDirectoryNamed(folder, std::move(names));
}

Task<void> RecordingUploadsRepo::deleteLocalAudioFilesInDirectoryNamed(QString folder, QSet<QString> names) {
  // The names are matched against the folder's listing, never joined to a path. A name that is not
  // a pending file's, or one with a folder part such as "../x.aac", thus matches nothing and is
  // passed over without an error.
  const QStringList paths = co_await listPendingLocalAudioFilesInDirectory(std::move(folder));
  for (const QString& path : paths) {
    // Each deletion is awaited before the next. The first that throws ends the loop: files before
    // it are gone, those after it stay.
    if (names.contains(localFileName(path))) co_await deleteLocalPath(path);
  }
}

Task<void> RecordingUploadsRepo::deletePendingLocalAudioRecording(PendingLocalAudioRecording recording) {
  co_await deleteLocalPath(recording.path);
}

Task<void> RecordingUploadsRepo::deleteLocalPath(QString path) {
  QFile file(path);
  // A file already gone counts as deleted, so the same deletion can be asked for twice.
  if (!QFileInfo::exists(path)) co_return;
  if (!file.remove()) throw AppException(QStringLiteral("Could not delete a local recording file: ") + file.errorString());
}

QString RecordingUploadsRepo::localFileName(const QString& path) { return QFileInfo(path).fileName(); }

// On Windows the result has backslashes, while paths from the listing above keep Qt's forward
// slashes. Compare file names, or bring both to one form first, as recording_take_up does when it
// asks `running` about both forms. An absolute `name` comes back without the folder, as
// QDir::filePath leaves it alone.
QString RecordingUploadsRepo::localPathInDirectory(const QString& folder, const QString& name) {
  return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

QString RecordingUploadsRepo::anonymousLocalWavPathInDirectory(const QString& folder, const QString& id) {
  return localPathInDirectory(folder, anonymousLocalWavFileName(id));
}

// Only makes up the path; no file is created. The base name also serves as the recording's id in
// recording_take_up: "anon_12.wav" gives "anon_12", so the prefix is part of the id.
Task<QString> RecordingUploadsRepo::newAnonymousLocalWavPath() {
  const QString folder = co_await _options.documents();
  co_return anonymousLocalWavPathInDirectory(folder, _options.newId());
}
