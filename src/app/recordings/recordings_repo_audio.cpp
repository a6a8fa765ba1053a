// The audio of a cloud recording: its candidate objects, its download address, and a local copy
// to play from.
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "base/async/value_notifier.h"
#include "base/errors/state_error.h"
#include "base/files/app_dirs.h"
#include "base/files/owner_only_folder.h"
#include "cloud/storage/storage_client.h"
#include "cloud/storage/storage_miss_cache.h"
#include "cloud/storage/storage_paths.h"
#include "recordings/recordings_log.h"
#include "recordings/recordings_repo.h"

namespace {

// The folder of playback copies, readable by the user only.
Task<QString> defaultPlaybackFolder() {
  const QString temporary = co_await AppDirs::temporary();
  const QString folder = QDir(temporary).filePath(QStringLiteral("cloud_audio"));
  if (!owner_only_folder::make(folder)) throw AppException(QStringLiteral("The folder of playback copies cannot be made"));
  const QFileInfo info(folder);
  // The link test is needed beside isDir(), which follows a symbolic link and would accept one
  // that leads to a folder elsewhere.
  bool ours = info.isDir() && !info.isSymLink();
#ifndef Q_OS_WIN
  // A shared temporary folder may hold a folder of that name made by someone else: use it only
  // when it could be made the user's alone.
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther | QFileDevice::ExeOther;
  // A single bit for group or others is enough to refuse: mode 0700 passes, while 0750 fails
  // because group read and execute remain.
  ours = ours && !(info.permissions() & others);
#endif
  if (!ours) throw AppException(QStringLiteral("The folder of playback copies is not the user's own"));
  co_return folder;
}

// The outcome of a download that a time-out may overtake.
struct DownloadRace {
  // Set by runDownload when it ends, whether the file was written or an error was stored.
  bool done = false;
  // Set by the caller's timer alone; the download reads it to learn that nobody is waiting.
  bool timedOut = false;
  std::function<void(double)> onProgress;  // cleared once the wait ends
  // Worth reading only once done is set; null then means that the file was written.
  std::exception_ptr error;
  // Raised by the download's end and by the timer alike, so a waiter must look at the two flags to
  // learn what happened.
  NotifierSignal settled;
};

// Runs detached and may outlive the coroutine that started it, which is why it takes the reference
// and the path by value and shares ownership of the race. A download error is stored for the
// waiter, not thrown.
Task<void> runDownload(StorageReference ref, QString localPath, std::shared_ptr<DownloadRace> race) {
  try {
    const std::function<void(qint64, qint64)> progress = [race](qint64 transferred, qint64 total) {
      // A total of zero or less gives no fraction and is passed over; 50 of 200 bytes reports
      // 0.25. The callback is tested on each call because the waiter clears it when it stops
      // waiting.
      if (race->onProgress && total > 0) race->onProgress(std::clamp(double(transferred) / double(total), 0.0, 1.0));
    };
    co_await ref.writeToFile(localPath, progress);
  } catch (...) {
    race->error = std::current_exception();
  }
  // Must be set before the signal below, since the waiter tests this flag when it wakes.
  race->done = true;
  if (race->timedOut) {
    // Nobody waits for this copy any more: patient audio is not left behind in the playback folder.
    RecordingsRepo::deleteLocalFilePath(localPath);
    qCInfo(lcRecordings) << "a playback copy that arrived after its time-out was deleted";
  }
  Q_EMIT race->settled.changed();
}

}  // namespace

// Lists the paths in the order to try them: the name with its extension replaced by .aac, then the
// name as given. "visit.m4a" gives visit.aac and visit.m4a, "visit" gives visit.aac and visit, and
// "visit.aac" gives one path because both forms are equal.
QStringList RecordingsRepo::detailAudioCandidatePaths(const QString& fileName, const QString& uid) {
  QString stem = fileName;
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) {
    const QString extension = fileName.mid(dot + 1);
    // A dot inside a folder part starts no extension: in "a.b/c" the text after the last dot is
    // "b/c", so the stem stays whole.
    if (!extension.contains(QLatin1Char('/')) && !extension.contains(QLatin1Char('\\'))) stem = fileName.left(dot);
  }
  const StoragePaths paths(uid);
  QStringList candidates{paths.audio(stem + QStringLiteral(".aac"))};
  const QString own = paths.audio(fileName);
  if (own != candidates.first()) candidates << own;
  return candidates;
}

// No value means either that nobody is signed in or that no candidate exists; the caller cannot
// tell the two apart.
Task<std::optional<RecordingAudioSource>> RecordingsRepo::resolveCurrentDetailAudioSource(QString fileName) {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return std::nullopt;
  std::optional<RecordingAudioSource> source = co_await resolveDetailAudioSource(*uid, std::move(fileName));
  co_return source;
}

// Asks for a download address candidate by candidate and returns at the first success. Only
// "object-not-found" moves on to the next path; other storage errors reach the caller, so a failed
// connection is not taken for absent audio.
Task<std::optional<RecordingAudioSource>> RecordingsRepo::resolveDetailAudioSource(QString uid, QString fileName) {
  const QStringList candidates = detailAudioCandidatePaths(fileName, uid);
  for (const QString& path : candidates) {
    const StorageReference ref = storage().ref(path);
    // A path already remembered as missing costs no request.
    if (StorageMissCacheRef::isKnownMissing(ref)) continue;
    try {
      const QString url = co_await ref.getDownloadURL();
      co_return RecordingAudioSource{path, url};
    } catch (const StorageClientException& e) {
      if (e.code() != QLatin1String("object-not-found")) throw;
      StorageMissCacheRef::markMissing(ref, kMissLifetime);
    }
  }
  co_return std::nullopt;
}

// Accepts a single path component only: "visit.aac" passes, while "..", "a/b" and "a\b" fail. The
// backslash is refused on every platform, not just where it separates folders.
bool RecordingsRepo::isSafeLocalFileName(const QString& fileName) {
  return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..") &&
         !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'));
}

bool RecordingsRepo::localFileExists(const QString& path) { return QFileInfo(path).isFile(); }

// An absent file is no error and a failed removal is only logged, so a caller must not take the
// path to be free afterwards.
void RecordingsRepo::deleteLocalFilePath(const QString& path) {
  if (QFileInfo::exists(path) && !QFile::remove(path)) qCDebug(lcRecordings) << "a playback copy could not be deleted";
}

Task<RecordingDetailPlaybackSource> RecordingsRepo::prepareDetailAudioPlaybackForCurrentPlatform(
    std::optional<RecordingAudioSource> source, QString fileName, std::optional<QString> cachedLocalPath,
    std::optional<std::chrono::milliseconds> timeout, std::function<void(double)> onProgress) {
  if (!source) throw StateError(QStringLiteral("Audio reference not available"));
  // A copy still on disk is returned at once, with no progress call and no look at the file name.
  if (cachedLocalPath && localFileExists(*cachedLocalPath)) co_return RecordingDetailPlaybackSource{*cachedLocalPath};
  if (onProgress) onProgress(0.0);
  // Has to come before the name is joined to the folder, because the joined path is deleted and
  // then written.
  if (!isSafeLocalFileName(fileName)) {
    throw AppException(QStringLiteral("Refused a recording name that is not a plain file name"));
  }
  QString folder;
  if (_options.playbackFolder) {
    folder = co_await _options.playbackFolder();
  } else {
    folder = co_await defaultPlaybackFolder();
  }
  const QString localPath = QDir(folder).filePath(fileName);
  deleteLocalFilePath(localPath);

  if (!timeout) {
    // Without a time-out the download is simply awaited.
    const StorageReference ref = storage().ref(source->storagePath);
    const std::function<void(qint64, qint64)> progress = [onProgress](qint64 transferred, qint64 total) {
      if (onProgress && total > 0) onProgress(std::clamp(double(transferred) / double(total), 0.0, 1.0));
    };
    co_await ref.writeToFile(localPath, progress);
    // Reported here as well because the progress callback stays silent when the total is not known
    // to be above zero.
    if (onProgress) onProgress(1.0);
    co_return RecordingDetailPlaybackSource{localPath};
  }

  auto race = std::make_shared<DownloadRace>();
  race->onProgress = onProgress;
  // From here the download and the timer share the race. A download that is done before the loop
  // below is reached needs no signal, as the loop tests the flags before it waits.
  detach(runDownload(storage().ref(source->storagePath), localPath, race), "recordings.playbackCopy");
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &race->settled, [race] {
    race->timedOut = true;
    Q_EMIT race->settled.changed();
  });
  timer.start(*timeout);
  while (!race->done && !race->timedOut) co_await qCoro(&race->settled, &NotifierSignal::changed);
  timer.stop();
  // The detached download may still report progress after this method has thrown, and the caller's
  // callback must not be reached then.
  race->onProgress = nullptr;
  if (!race->done) throw AudioDownloadTimeoutException(QStringLiteral("The download of the recording's audio timed out"));
  // Raises the download's error in the caller's own coroutine with its original type, as the path
  // without a time-out does.
  if (race->error) std::rethrow_exception(race->error);
  if (onProgress) onProgress(1.0);
  co_return RecordingDetailPlaybackSource{localPath};
}
