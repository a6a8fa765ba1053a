// The state behind the download card of the on-device recognition models: one row per catalogue
// model (known on disk or not, downloading with its progress, its size on disk, the error of its
// last download), the model the system recommends for this device and language, and the model
// recording will use. The catalogue, the downloads, the disk checks and the choice of the active
// model belong to the recognition services; this controller only holds what the card shows.
//
// Everything runs on the UI thread. A download started here goes on in the recognition service
// when the card goes; its results are then no longer applied. A download reports its progress for
// every piece that arrives (thousands for one model): the row keeps the latest fraction at once,
// and `progressChanged` tells of it at most every kProgressInterval, the last report included.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "recording/model_download_failure.h"
#include "recording/model_download_repo.h"
#include "recording/whisper_model.h"
#include "recording/whisper_model_setup_service.h"

// What the card knows of one model.
struct ModelRowState {
  std::optional<bool> downloaded;  // none until the first disk check
  bool downloading = false;
  double progress = 0;
  qint64 diskBytes = 0;
  // Why the row's last download failed; its own words went to the log.
  std::optional<ModelDownloadFailure> failure;
  bool failedForced = false;  // the failed download replaced files on disk ("Retry" does so again)
};

class QTimer;

class LocalModelDownloadController : public QObject {
  Q_OBJECT
 public:
  // The size of the tokens file, counted into the catalogue size of every model.
  static constexpr qint64 kTokensBytes = 816730;

  struct Services {
    std::function<Task<bool>(WhisperModel)> isModelDownloaded;
    std::function<Task<qint64>(WhisperModel)> diskBytes;
    std::function<Task<void>(WhisperModel, ModelDownloadProgress, bool force)> downloadModel;
    std::function<Task<void>(WhisperModel)> deleteDownloadedModel;
    std::function<Task<WhisperModelSetup>(std::optional<QString> language)> resolveForLanguage;
    std::function<Task<void>(WhisperModel)> selectManually;
    std::function<Task<void>(WhisperModel)> handleDeletedModel;
    // The stopwatch of the progress notices; default: the steady clock.
    std::function<std::chrono::milliseconds()> monotonicNow;
  };
  static constexpr std::chrono::milliseconds kProgressInterval{250};
  // The process-wide Whisper service and model-setup service.
  static Services defaultServices();

  explicit LocalModelDownloadController(std::optional<QString> language, Services services = defaultServices(),
                                        QObject* parent = nullptr);
  ~LocalModelDownloadController() override;

  const std::optional<QString>& language() const { return _language; }
  // Lists the models of another language and checks the disks again.
  void setLanguage(std::optional<QString> language);

  // The models of the language in catalogue order; the active model first when it is not among them.
  QList<WhisperModel> visibleModels() const;
  ModelRowState row(const QString& id) const { return _rows.value(id); }
  std::optional<QString> activeModelId() const { return _activeId; }
  std::optional<WhisperModel> recommended() const { return _recommended; }
  bool isActive(const WhisperModel& model) const;
  bool isDownloaded(const WhisperModel& model) const;
  bool isRecommended(const WhisperModel& model) const;
  // The bytes on disk of a downloaded model (when at least 1), else the catalogue size.
  qint64 sizeBytes(const WhisperModel& model) const;
  // "KB Medium" for a Swedish-tuned model, "Whisper Turbo" otherwise.
  static QString title(const WhisperModel& model);

  Task<void> bootstrap();
  Task<void> refreshDiskState();
  Task<void> refreshActiveSelection();
  // Refused (nothing happens) while the row downloads.
  Task<void> download(WhisperModel model, bool force = false);
  Task<void> useModel(WhisperModel model);
  // Deletes the model's files (after the user confirmed), hands the choice back when it was the
  // stored one and checks the disks again.
  Task<void> deleteModel(WhisperModel model);

 Q_SIGNALS:
  // Anything else than a download's progress changed.
  void changed();
  // The progress of the model's download changed (at most every kProgressInterval).
  void progressChanged(const QString& id);
  // A download failed: the card offers to retry it with the same `force`.
  void downloadFailed(const WhisperModel& model, bool force, ModelDownloadFailure failure);

 private:
  void reportProgress(const QString& id, double fraction);
  void flushProgress();
  std::chrono::milliseconds now() const;

  std::optional<QString> _language;
  Services _services;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  QHash<QString, ModelRowState> _rows;
  std::optional<WhisperModel> _recommended;
  std::optional<QString> _activeId;
  QHash<QString, std::chrono::milliseconds> _progressShownAt;  // of the rows downloading
  QSet<QString> _progressPending;  // reported since their last notice
  QTimer* _progressTimer;
};
