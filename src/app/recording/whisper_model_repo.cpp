/*
 * Maps catalogue entries to folders and files on disk, and downloads, checks, measures and deletes
 * them. Paths are built in steps, from support folder to models root to model folder to three
 * files; the static helpers only join strings, while the member coroutines also create the
 * folders. Whether a model is present is worked out from file lengths on each call, with no record
 * kept. A download runs through the space check, the transfer and the same length check before it
 * reports completion.
 */
#include "recording/whisper_model_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "base/files/app_dirs.h"

Q_LOGGING_CATEGORY(lcWhisperModels, "app.recording")

namespace {

// mkpath also creates missing parents and succeeds when the folder is already there, so this can
// run on every path lookup.
QString ensureFolder(const QString& path) {
  if (!QDir().mkpath(path)) throw FileSystemError(QStringLiteral("Create folder"), path, 0, QStringLiteral("mkpath failed"));
  return path;
}

}  // namespace

WhisperModelRepo::WhisperModelRepo() : WhisperModelRepo(ModelDownloadRepo(), &AppDirs::support) {}

WhisperModelRepo::WhisperModelRepo(ModelDownloadRepo downloads, SupportFolder supportFolder)
    : _downloads(std::move(downloads)), _supportFolder(std::move(supportFolder)) {}

QString WhisperModelRepo::rootDirInSupportDirectory(const QString& supportDir) {
  return supportDir + QStringLiteral("/whisper-models");
}

QString WhisperModelRepo::legacyDirInSupportDirectory(const QString& supportDir) {
  return supportDir + QStringLiteral("/sherpa-onnx-whisper-base");
}

QString WhisperModelRepo::modelDirInRootDirectory(const WhisperModel& model, const QString& rootDir) {
  return rootDir + QLatin1Char('/') + model.id;
}

WhisperModelPaths WhisperModelRepo::modelPathsInDirectory(const WhisperModel& model, const QString& modelDir) {
  const QString prefix = modelDir + QLatin1Char('/');
  return WhisperModelPaths{prefix + model.encoderFile, prefix + model.decoderFile, prefix + model.tokensFile};
}

// Pairs each remote name with its local path and catalogue size. The paths must come from the same
// model, since nothing here compares them.
QList<ModelDownloadTask> WhisperModelRepo::downloadTasksForPaths(const WhisperModel& model,
                                                                  const WhisperModelPaths& paths) {
  const QString base = model.baseUrl + QLatin1Char('/');
  return {
      ModelDownloadTask{base + model.encoderFile, paths.encoder, model.encoderBytes},
      ModelDownloadTask{base + model.decoderFile, paths.decoder, model.decoderBytes},
      ModelDownloadTask{base + model.tokensFile, paths.tokens, model.tokensBytes},
  };
}

// For the Swedish-tuned Small model the sum is 112413422 + 262200764 + 816730 = 375430916, and
// times 1.05 this gives 394202461 after the cut.
qint64 WhisperModelRepo::neededBytesWithSafetyMargin(const WhisperModel& model) {
  const qint64 total = model.encoderBytes + model.decoderBytes + model.tokensBytes;
  return static_cast<qint64>(static_cast<double>(total) * 1.05);
}

Task<bool> WhisperModelRepo::modelFilesAreComplete(WhisperModel model, WhisperModelPaths paths) {
  const std::pair<QString, qint64> files[] = {
      {paths.encoder, model.encoderBytes}, {paths.decoder, model.decoderBytes}, {paths.tokens, model.tokensBytes}};
  for (const auto& [path, expected] : files) {
    // A missing file or a folder of that name fails isFile, and the first file that fails ends the
    // check.
    const QFileInfo info(path);
    if (!info.isFile() || !modelFileLengthFits(info.size(), expected)) co_return false;
  }
  co_return true;
}

Task<void> WhisperModelRepo::cleanupLegacyDirInSupportDirectory(QString supportDir) {
  QDir legacy(legacyDirInSupportDirectory(supportDir));
  if (legacy.exists() && !legacy.removeRecursively())
    qCWarning(lcWhisperModels).noquote() << QStringLiteral("Could not delete the earlier model folder ") + legacy.path();
  co_return;
}

Task<QString> WhisperModelRepo::modelsRoot() {
  const QString support = co_await _supportFolder();
  if (!_legacyHandled) {
    // Set before the co_await, so that a second call arriving while the cleanup is suspended
    // doesn't start it again. A failed deletion is therefore not retried by this object.
    _legacyHandled = true;
    co_await cleanupLegacyDirInSupportDirectory(support);
  }
  co_return ensureFolder(rootDirInSupportDirectory(support));
}

Task<QString> WhisperModelRepo::modelDir(WhisperModel model) {
  const QString root = co_await modelsRoot();
  co_return ensureFolder(modelDirInRootDirectory(model, root));
}

// Goes through modelDir, so merely asking for paths creates the model's folder. isDownloaded and
// diskBytes do this too: an existing folder says nothing about a finished download.
Task<WhisperModelPaths> WhisperModelRepo::modelPaths(WhisperModel model) {
  const QString dir = co_await modelDir(model);
  co_return modelPathsInDirectory(model, dir);
}

Task<bool> WhisperModelRepo::isDownloaded(WhisperModel model) {
  const WhisperModelPaths paths = co_await modelPaths(model);
  const bool complete = co_await modelFilesAreComplete(model, paths);
  co_return complete;
}

Task<void> WhisperModelRepo::downloadModel(WhisperModel model, bool force, ModelDownloadProgress onProgress) {
  const QString dir = co_await modelDir(model);
  const WhisperModelPaths paths = modelPathsInDirectory(model, dir);
  // The full size is required even when some of the files are already on disk.
  const qint64 needed = neededBytesWithSafetyMargin(model);
  const std::optional<qint64> available = co_await _downloads.availableBytes(dir);
  // Thrown before any transfer starts. When the free space can't be determined, the download goes
  // ahead without this check.
  if (available && *available < needed) throw NotEnoughStorageException(needed, *available, model.label);

  // The space check has just been made with the margin, and the final 1.0 is held back until the
  // lengths have been verified below; otherwise progress could show completion for a download that
  // then throws.
  const ModelDownloadRepo::DownloadAllFlags flags{.checkFreeSpace = false, .emitFinalProgress = false, .force = force};
  co_await _downloads.downloadAll(downloadTasksForPaths(model, paths), model.label, onProgress, flags);

  const bool complete = co_await modelFilesAreComplete(model, paths);
  if (!complete) {
    // What is there but cut short goes: it is no model, and the next download fetches it anew.
    const std::pair<QString, qint64> files[] = {
        {paths.encoder, model.encoderBytes}, {paths.decoder, model.decoderBytes}, {paths.tokens, model.tokensBytes}};
    // Only files of a wrong length are removed. Those that fit stay, and a failed removal is
    // logged so that the ModelDownloadError below still reaches the caller.
    for (const auto& [path, expected] : files) {
      const QFileInfo info(path);
      if (info.isFile() && !modelFileLengthFits(info.size(), expected) && !QFile::remove(path))
        qCWarning(lcWhisperModels).noquote() << QStringLiteral("Could not delete the incomplete file ") + path;
    }
    throw ModelDownloadError(ModelDownloadError::Kind::incomplete,
                             QStringLiteral("Whisper download finished but the files of %1 are incomplete").arg(model.id));
  }
  // The callback may be empty, and calling an empty std::function would throw after a successful
  // download.
  if (onProgress) onProgress(1.0);
}

Task<qint64> WhisperModelRepo::diskBytes(WhisperModel model) {
  const WhisperModelPaths paths = co_await modelPaths(model);
  const bool complete = co_await modelFilesAreComplete(model, paths);
  // A partly downloaded model counts as 0, although its files do take up space.
  if (!complete) co_return 0;
  qint64 total = 0;
  for (const QString& path : paths.all()) {
    const QFileInfo info(path);
    if (info.isFile()) total += info.size();
  }
  co_return total;
}

Task<void> WhisperModelRepo::deleteDownloadedModel(WhisperModel model) {
  // Starts from the root instead of modelDir, which would create the folder just to delete it. A
  // folder that doesn't exist counts as deleted and raises no error.
  const QString root = co_await modelsRoot();
  QDir dir(modelDirInRootDirectory(model, root));
  if (dir.exists() && !dir.removeRecursively())
    throw FileSystemError(QStringLiteral("Delete folder"), dir.path(), 0, QStringLiteral("removeRecursively failed"));
}
