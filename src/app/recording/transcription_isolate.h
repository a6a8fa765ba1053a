// The handle of one Whisper recognition worker: a thread that owns one recognizer, loaded once at
// its start and used for every request, and decodes the requests one at a time in the order they
// arrive. The UI side keeps all of its state on the UI thread and shares nothing with the worker
// but messages (transcription_runtime_repo.h); samples are copied into each request.
//
// A worker that cannot create its recognizer sends its error instead of its port, and the start
// fails with it. `dispose` tells the worker to shut down, answers every waiting request with
// null and does not wait for the worker: the thread ends by itself once its current decode is
// done, freeing the recognizer. Patient speech never reaches a log: only lengths and timings.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/task.h"
#include "platform/speech/offline_recognizer.h"
#include "recording/worker_link.h"

class TranscriptionIsolate final : public QObject {
  Q_OBJECT
 public:
  // Creates the recognizer; called on the worker's thread, so it must be safe to call from any
  // thread. Throws when the recognizer cannot be created.
  using RecognizerFactory = std::function<std::unique_ptr<OfflineRecognizer>(const WhisperRecognizerSettings&)>;

  // The speech library's recognizer, from the process-wide library.
  static RecognizerFactory sherpaRecognizers();

  // `logicalProcessors` decides the decoding threads (TranscriptionRuntimeRepo::decodeThreadCount).
  TranscriptionIsolate(RecognizerFactory recognizers, int logicalProcessors);
  ~TranscriptionIsolate() override;

  // Spawns the worker and completes when it has sent its port. Fails with `SpeechLibraryError`
  // carrying the worker's error when the recognizer cannot be created, and with `StateError` when
  // the worker ends or is disposed before it is ready. Does nothing when this handle has already
  // started a worker.
  Task<void> start(QString encoderPath, QString decoderPath, QString language, QString tokensPath);
  // The worker's answer: the trimmed text, or null when nothing was recognised or decoding failed.
  // Null at once while the worker's port is not known (not started, not ready, disposed).
  Task<std::optional<QString>> recognize(std::vector<float> samples);
  void dispose();

  bool isReady() const { return _link.isReady(); }

  // The worker's own code: creates the recognizer from the start map and serves requests until
  // the shutdown message (or the thread is told to quit).
  static void _isolateEntry(const QVariantMap& start, const RecognizerFactory& recognizers);

 private:
  void _onMessage(const QVariant& message);
  static Task<void> _awaitStart(QFuture<WorkerStart> outcome, int numThreads);

  RecognizerFactory _recognizers;
  int _logicalProcessors;
  WorkerLink<std::optional<QString>> _link;
};
