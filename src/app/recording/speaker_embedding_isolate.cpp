/*
 * Computes speaker embeddings on a worker that owns the extractor, and matches its replies to the
 * requests by id. `start` launches the worker, which builds the extractor and answers with either
 * a start failure or a ready message carrying the embedding's dimension and the port for requests.
 * After that, `embed` sends samples under an id and `_onMessage` hands the reply with that id back
 * to the link. `dispose`, also run by the destructor, passes the link the shutdown request on
 * which the worker frees the extractor and closes its port.
 */
#include "recording/speaker_embedding_isolate.h"

#include <QLoggingCategory>
#include <span>

#include "base/async/stream.h"
#include "base/errors/state_error.h"
#include "platform/speech/speech_library_error.h"
#include "recording/speaker_embedding_runtime_repo.h"

Q_LOGGING_CATEGORY(lcSpeakerEmbedding, "app.recording")

namespace {

// Every line of speaker identification begins so.
const QString kPrefix = QStringLiteral("🗣️  ");

}  // namespace

// The library instance is looked up when the returned factory runs, which is on the worker, not
// when this method is called.
SpeakerEmbeddingIsolate::ExtractorFactory SpeakerEmbeddingIsolate::sherpaExtractors() {
  return [](const QString& modelPath) -> std::unique_ptr<SpeakerEmbeddingExtractor> {
    return SherpaSpeakerEmbeddingExtractor::create(SherpaOnnxLibrary::instance(), modelPath);
  };
}

SpeakerEmbeddingIsolate::SpeakerEmbeddingIsolate(ExtractorFactory extractors) : _extractors(std::move(extractors)) {}

SpeakerEmbeddingIsolate::~SpeakerEmbeddingIsolate() { dispose(); }

Task<void> SpeakerEmbeddingIsolate::start(QString modelPath) {
  // A repeated start completes at once: it neither waits for the first start's outcome nor repeats
  // its failure.
  if (_link.wasStarted()) return []() -> Task<void> { co_return; }();
  // A copy, so that the worker's lambda holds the factory itself and not `this`, which may be
  // destroyed while the worker still runs.
  ExtractorFactory extractors = _extractors;
  const QFuture<WorkerStart> outcome = _link.start(
      this, [this](const QVariant& message) { _onMessage(message); },
      {QStringLiteral("speaker-embedding"),
       [modelPath](const SendPort& reply) { return SpeakerEmbeddingRuntimeRepo::isolateInitConfig(modelPath, reply); },
       [extractors](const QVariantMap& start) { _isolateEntry(start, extractors); },
       QStringLiteral("The speaker-embedding worker ended before it was ready"),
       QStringLiteral("The speaker-embedding worker was ended before it was ready")});
  return _awaitStart(outcome);
}

// Touches no member: the object may be gone when the worker answers.
Task<void> SpeakerEmbeddingIsolate::_awaitStart(QFuture<WorkerStart> outcome) {
  const WorkerStart result = co_await outcome;
  // An error the worker reported becomes a SpeechLibraryError with its text; a worker that ended
  // before it was ready gives a StateError.
  switch (result.kind) {
    case WorkerStart::Kind::Ready:
      break;
    case WorkerStart::Kind::WorkerError:
      throw SpeechLibraryError(result.error);
    case WorkerStart::Kind::Gone:
      throw StateError(result.error);
  }
  qCInfo(lcSpeakerEmbedding).noquote() << kPrefix + QStringLiteral("Speaker-embedding isolate started (dim=%1)")
                                                        .arg(result.info.toLongLong());
}

void SpeakerEmbeddingIsolate::_onMessage(const QVariant& message) {
  if (message.metaType() != QMetaType::fromType<QVariantMap>()) return;
  const QVariantMap map = message.toMap();
  if (SpeakerEmbeddingRuntimeRepo::isReadyMessage(message)) {
    if (!_link.waitingForStart()) return;  // ready comes once, and only while the start waits for it
    _dim = map.value(QStringLiteral("dim")).toLongLong();
    _link.ready(map.value(QStringLiteral("sendPort")).value<SendPort>(), _dim);
    return;
  }
  // A start failure counts only while the start waits; later messages are taken as answers to
  // requests.
  if (_link.waitingForStart()) {
    if (const std::optional<QString> error = SpeakerEmbeddingRuntimeRepo::startFailureError(message)) {
      _link.failStart(*error);
      return;
    }
  }
  const QVariant id = map.value(QStringLiteral("id"));
  // Without this check a missing id would convert to 0, which could pass for a real request's id.
  if (!id.isValid()) return;
  _link.answer(id.toLongLong(), SpeakerEmbeddingRuntimeRepo::responseEmbedding(map));
}

Task<std::optional<std::vector<float>>> SpeakerEmbeddingIsolate::embed(std::vector<float> samples) {
  // The worker reads "samples" back as a QList<float>, so the request must carry exactly this
  // type.
  const QList<float> copy(samples.begin(), samples.end());
  return _link.request([&copy](qint64 id) { return SpeakerEmbeddingRuntimeRepo::embedRequest(id, copy); });
}

void SpeakerEmbeddingIsolate::dispose() { _link.dispose(SpeakerEmbeddingRuntimeRepo::shutdownRequest()); }

void SpeakerEmbeddingIsolate::_isolateEntry(const QVariantMap& start, const ExtractorFactory& extractors) {
  const QString modelPath = start.value(QStringLiteral("modelPath")).toString();
  const SendPort reply = start.value(QStringLiteral("replyPort")).value<SendPort>();
  std::unique_ptr<SpeakerEmbeddingExtractor> extractor;
  qint64 dim = 0;
  try {
    extractor = extractors(modelPath);
    // Thrown so that a factory returning null takes the same path as one that throws: one warning,
    // one start failure, and no port is opened.
    if (!extractor) throw StateError(QStringLiteral("No extractor was created"));
    dim = extractor->dim();
  } catch (...) {
    const QString error = describeError(std::current_exception());
    qCWarning(lcSpeakerEmbedding).noquote() << kPrefix + QStringLiteral("embedding isolate start error: ") + error;
    reply.send(SpeakerEmbeddingRuntimeRepo::startFailure(error));
    return;
  }

  // Declared after the extractor and so destroyed before it: the handler below refers to the
  // extractor by reference and is disconnected with the port.
  ReceivePort port;
  QObject::connect(&port, &ReceivePort::received, &port, [&](const QVariant& message) {
    if (message.metaType() != QMetaType::fromType<QVariantMap>()) return;
    if (SpeakerEmbeddingRuntimeRepo::isShutdownMessage(message)) {
      // From here on the extractor is null, so the port is closed in the same step: a request
      // handled later would call through a null pointer.
      extractor.reset();
      port.close();
      return;
    }
    const QVariantMap request = message.toMap();
    const qint64 id = request.value(QStringLiteral("id")).toLongLong();
    std::optional<std::vector<float>> embedding;
    try {
      const QList<float> samples = request.value(QStringLiteral("samples")).value<QList<float>>();
      embedding = extractor->compute(std::span<const float>(samples.constData(), size_t(samples.size())),
                                     SpeakerEmbeddingRuntimeRepo::kSampleRate);
    } catch (...) {
      // A segment that fails is still answered, with no embedding under its own id, so its caller
      // is not left waiting and the worker goes on to the next request.
      embedding.reset();
      qCWarning(lcSpeakerEmbedding).noquote()
          << kPrefix + QStringLiteral("embedding isolate error: ") + describeError(std::current_exception());
    }
    reply.send(SpeakerEmbeddingRuntimeRepo::embeddingResponse(embedding, id));
  });
  // Sent only once the handler is connected, because the owner can send requests as soon as it has
  // this port.
  reply.send(QVariant::fromValue(SpeakerEmbeddingRuntimeRepo::readyMessage(dim, port.sendPort())));
  port.serve();
}
