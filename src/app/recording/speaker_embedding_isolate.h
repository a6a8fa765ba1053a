// The speaker-embedding worker: a thread that owns one extractor, built once at its start, and
// computes embeddings one request at a time in the order they arrive. The UI side keeps all of its
// state on the UI thread and shares nothing with the worker but messages
// (speaker_embedding_runtime_repo.h); samples and embeddings are copied into them.
//
// One object is one worker's life: created, started once, disposed; its request ids count from 0
// and are never reused. A worker that cannot create its extractor sends its error instead of the
// ready message, and the start fails with it. `dispose` tells the worker to shut down and answers
// every waiting request with nothing; the thread ends by itself, freeing the extractor.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/task.h"
#include "platform/speech/speaker_embedding_extractor.h"
#include "recording/worker_link.h"

class SpeakerEmbeddingIsolate final : public QObject {
  Q_OBJECT
 public:
  // Creates the extractor from the model file; called on the worker's thread, so it must be safe
  // to call from any thread. Throws when the extractor cannot be created.
  using ExtractorFactory = std::function<std::unique_ptr<SpeakerEmbeddingExtractor>(const QString& modelPath)>;

  // The speech library's extractor, from the process-wide library.
  static ExtractorFactory sherpaExtractors();

  explicit SpeakerEmbeddingIsolate(ExtractorFactory extractors = sherpaExtractors());
  ~SpeakerEmbeddingIsolate() override;

  // Spawns the worker and completes when it is ready. Fails with `SpeechLibraryError` carrying the
  // worker's error when the extractor cannot be created, and with `StateError` when the worker ends
  // or is disposed before it is ready. Does nothing when this object already has a worker.
  Task<void> start(QString modelPath);
  // The embedding of 16 kHz mono samples; nothing when the extraction failed or found none, and
  // nothing at once while the worker is not ready or after `dispose`.
  Task<std::optional<std::vector<float>>> embed(std::vector<float> samples);
  void dispose();

  // The extractor's dimension, known once the worker is ready; 0 before.
  qint64 dim() const { return _dim; }
  bool isReady() const { return _link.isReady(); }
  // The id the next request will get.
  qint64 nextRequestId() const { return _link.nextRequestId(); }

  // The worker's own code: creates the extractor from the start map and serves requests until
  // the shutdown message (or the thread is told to quit).
  static void _isolateEntry(const QVariantMap& start, const ExtractorFactory& extractors);

 private:
  using Embedding = std::optional<std::vector<float>>;

  void _onMessage(const QVariant& message);
  static Task<void> _awaitStart(QFuture<WorkerStart> outcome);

  ExtractorFactory _extractors;
  qint64 _dim = 0;
  WorkerLink<Embedding> _link;
};
