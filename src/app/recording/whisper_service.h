// The process-wide front of on-device speech recognition. It starts the Whisper worker on the
// first request (never in advance), keeps it while requests come with the same model and
// language, starts a new one when either changes, and ends it on request: after each recording
// and before the on-device language model loads, so that at most one recognizer is in memory and
// only while it is used. It also owns the one Whisper model store of the process and forwards its
// operations; deleting the model the worker holds ends the worker first.
//
// All state lives on the UI thread. Concurrent requests that find a start in flight wait for it
// instead of starting a second worker. `recognizeSamples` never fails: any failure is logged and
// gives null. A downloaded model the speech library cannot load is deleted (so that its download
// is offered again) and announced on `damagedModels`.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/shared_operation.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "recording/model_download_repo.h"
#include "recording/transcription_isolate.h"
#include "recording/whisper_model.h"
#include "recording/whisper_model_repo.h"

class WhisperService {
 public:
  struct Options {
    std::shared_ptr<WhisperModelRepo> models;
    // Called on the worker's thread.
    TranscriptionIsolate::RecognizerFactory recognizers;
    std::function<int()> logicalProcessors;
  };

  static WhisperService& instance();
  explicit WhisperService(Options options);
  ~WhisperService();
  WhisperService(const WhisperService&) = delete;
  WhisperService& operator=(const WhisperService&) = delete;

  // The trimmed text of 16 kHz mono samples in `language` ("sv", "en", … or empty to detect it)
  // with `model`; null for no samples, for nothing recognised and for a failure of any kind.
  Task<std::optional<QString>> recognizeSamples(std::vector<float> samples, QString language, WhisperModel model);
  // Ends the running worker; its waiting requests get null. Completes at once. A start in flight
  // is not cancelled: the worker it starts becomes the running one.
  Task<void> disposeIsolate();

  Task<bool> isModelDownloaded(WhisperModel model);
  Task<void> downloadModel(WhisperModel model, ModelDownloadProgress onProgress, bool force = false);
  Task<void> deleteDownloadedModel(WhisperModel model);
  Task<qint64> diskBytes(WhisperModel model);

  // The id of each model deleted because the speech library could not load it.
  Stream<QString> damagedModels() const { return _damagedModels.stream(); }

  // The model id and language of the running worker; none while none runs.
  std::optional<QString> runningModelId() const { return _modelId; }
  std::optional<QString> runningLanguage() const { return _language; }

 private:
  Task<std::shared_ptr<TranscriptionIsolate>> _ensureIsolate(QString language, WhisperModel model);
  Task<void> _startIsolate(WhisperModel model, QString language);
  bool _runs(const QString& language, const QString& modelId) const;
  void _endIsolate();

  Options _options;
  std::shared_ptr<TranscriptionIsolate> _isolate;
  SharedOperation<void> _startInFlight;
  std::optional<QString> _modelId;
  std::optional<QString> _language;
  StreamController<QString> _damagedModels;
};
