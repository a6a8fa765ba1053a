// The downloaded Whisper models in the application-support folder, one folder a model under
// "whisper-models", each file under its catalogue name. A model counts as downloaded only when
// each of its three files lies within 99–105 % of its catalogue size (three length queries, never
// a read of the model data). The folder "sherpa-onnx-whisper-base" of an earlier version is
// deleted the first time a repository object resolves its root.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "base/async/task.h"
#include "recording/model_download_repo.h"
#include "recording/whisper_model.h"

struct WhisperModelPaths {
  QString encoder;
  QString decoder;
  QString tokens;
  // Encoder, decoder, token table.
  QStringList all() const { return {encoder, decoder, tokens}; }
};

class WhisperModelRepo {
 public:
  // Gives the application-support folder.
  using SupportFolder = std::function<Task<QString>()>;

  WhisperModelRepo();
  explicit WhisperModelRepo(ModelDownloadRepo downloads, SupportFolder supportFolder);

  // The models' root (created when missing); the first call also deletes the earlier version's folder.
  Task<QString> modelsRoot();
  // The model's folder, created when missing.
  Task<QString> modelDir(WhisperModel model);
  Task<WhisperModelPaths> modelPaths(WhisperModel model);
  Task<bool> isDownloaded(WhisperModel model);
  // Completes when the model is complete on disk, then reports 1.0. NotEnoughStorageException,
  // ModelDownloadError and the network's failures pass on; files completed before a failure stay.
  Task<void> downloadModel(WhisperModel model, bool force, ModelDownloadProgress onProgress);
  // 0 when not downloaded; else the lengths of the three files (an unreadable one adds nothing).
  Task<qint64> diskBytes(WhisperModel model);
  // Deletes the model's folder with everything in it; FileSystemError when that fails.
  Task<void> deleteDownloadedModel(WhisperModel model);

  static QString rootDirInSupportDirectory(const QString& supportDir);
  static QString legacyDirInSupportDirectory(const QString& supportDir);
  static QString modelDirInRootDirectory(const WhisperModel& model, const QString& rootDir);
  static WhisperModelPaths modelPathsInDirectory(const WhisperModel& model, const QString& modelDir);
  static QList<ModelDownloadTask> downloadTasksForPaths(const WhisperModel& model, const WhisperModelPaths& paths);
  // The three sizes together plus 5 %, cut to whole bytes.
  static qint64 neededBytesWithSafetyMargin(const WhisperModel& model);
  static Task<bool> modelFilesAreComplete(WhisperModel model, WhisperModelPaths paths);
  // Deletes the earlier version's folder when it exists; a failure is only logged.
  static Task<void> cleanupLegacyDirInSupportDirectory(QString supportDir);

 private:
  ModelDownloadRepo _downloads;
  SupportFolder _supportFolder;
  bool _legacyHandled = false;
};
