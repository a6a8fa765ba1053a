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

SpeakerEmbeddingIsolate::ExtractorFactory SpeakerEmbeddingIsolate::sherpaExtractors() {
  return [](const QString& modelPath) -> std::unique_ptr<SpeakerEmbeddingExtractor> {
    return SherpaSpeakerEmbeddingExtractor::create(SherpaOnnxLibrary::instance(), modelPath);
  };
}

SpeakerEmbeddingIsolate::SpeakerEmbeddingIsolate(ExtractorFactory extractors) : _extractors(std::move(extractors)) {}

SpeakerEmbeddingIsolate::~SpeakerEmbeddingIsolate() { dispose(); }

Task<void> SpeakerEmbeddingIsolate::start(QString modelPath) {
  if (_started) return []() -> Task<void> { co_return; }();
  _started = true;

  _receivePort = std::make_unique<ReceivePort>();
  connect(_receivePort.get(), &ReceivePort::received, this, &SpeakerEmbeddingIsolate::_onMessage);
  QVariantMap startMap = SpeakerEmbeddingRuntimeRepo::isolateInitConfig(modelPath, _receivePort->sendPort());

  _startPromise = std::make_shared<QPromise<StartOutcome>>();
  _startPromise->start();
  const QFuture<StartOutcome> outcome = _startPromise->future();

  ExtractorFactory extractors = _extractors;
  auto entry = [extractors](const QVariantMap& start) { _isolateEntry(start, extractors); };
  _worker = MapWorkerThread::spawn(QStringLiteral("speaker-embedding"), std::move(entry), std::move(startMap), this,
                                   [this] { _onWorkerFinished(); });
  return _awaitStart(outcome);
}

// Touches no member: the object may be gone when the worker answers.
Task<void> SpeakerEmbeddingIsolate::_awaitStart(QFuture<StartOutcome> outcome) {
  const StartOutcome result = co_await outcome;
  switch (result.kind) {
    case StartOutcome::Kind::Ready:
      break;
    case StartOutcome::Kind::WorkerError:
      throw SpeechLibraryError(result.error);
    case StartOutcome::Kind::Gone:
      throw StateError(result.error);
  }
  qCInfo(lcSpeakerEmbedding).noquote() << kPrefix + QStringLiteral("Speaker-embedding isolate started (dim=%1)")
                                                        .arg(result.dim);
}

void SpeakerEmbeddingIsolate::_finishStart(StartOutcome outcome) {
  if (!_startPromise) return;
  const std::shared_ptr<QPromise<StartOutcome>> promise = std::move(_startPromise);
  _startPromise.reset();
  promise->addResult(std::move(outcome));
  promise->finish();
}

void SpeakerEmbeddingIsolate::_onMessage(const QVariant& message) {
  if (message.metaType() != QMetaType::fromType<QVariantMap>()) return;
  const QVariantMap map = message.toMap();
  if (SpeakerEmbeddingRuntimeRepo::isReadyMessage(message)) {
    if (!_startPromise) return;  // ready comes once, and only while the start waits for it
    _sendPort = map.value(QStringLiteral("sendPort")).value<SendPort>();
    _dim = map.value(QStringLiteral("dim")).toLongLong();
    _finishStart(StartOutcome{StartOutcome::Kind::Ready, {}, _dim});
    return;
  }
  if (_startPromise) {
    if (const std::optional<QString> error = SpeakerEmbeddingRuntimeRepo::startFailureError(message)) {
      _finishStart(StartOutcome{StartOutcome::Kind::WorkerError, *error});
      return;
    }
  }
  const QVariant id = map.value(QStringLiteral("id"));
  if (!id.isValid()) return;
  _pending.complete(id.toLongLong(), SpeakerEmbeddingRuntimeRepo::responseEmbedding(map));
}

void SpeakerEmbeddingIsolate::_onWorkerFinished() {
  // Normally after `dispose`. A worker that ends on its own leaves nothing to wait for.
  _finishStart(StartOutcome{StartOutcome::Kind::Gone,
                            QStringLiteral("The speaker-embedding worker ended before it was ready")});
  _sendPort = SendPort();
  _pending.completeAll(std::nullopt);
}

Task<std::optional<std::vector<float>>> SpeakerEmbeddingIsolate::embed(std::vector<float> samples) {
  if (!_sendPort.isValid()) return []() -> Task<Embedding> { co_return std::nullopt; }();
  const auto request = _pending.add();
  const QList<float> copy(samples.begin(), samples.end());
  if (!_sendPort.send(SpeakerEmbeddingRuntimeRepo::embedRequest(request.id, copy))) {
    _pending.complete(request.id, std::nullopt);
  }
  return PendingRequests<Embedding>::wait(request.answer);
}

void SpeakerEmbeddingIsolate::dispose() {
  if (_sendPort.isValid()) _sendPort.send(SpeakerEmbeddingRuntimeRepo::shutdownRequest());
  _sendPort = SendPort();
  // A worker still creating its extractor stops before it serves; one that is computing stops
  // after the current request.
  if (_worker) {
    disconnect(_worker.data(), nullptr, this, nullptr);
    _worker->quit();
  }
  _worker.clear();
  if (_receivePort) {
    _receivePort->close();
    _receivePort.reset();
  }
  _finishStart(StartOutcome{StartOutcome::Kind::Gone,
                            QStringLiteral("The speaker-embedding worker was ended before it was ready")});
  _pending.completeAll(std::nullopt);
}

void SpeakerEmbeddingIsolate::_isolateEntry(const QVariantMap& start, const ExtractorFactory& extractors) {
  const QString modelPath = start.value(QStringLiteral("modelPath")).toString();
  const SendPort reply = start.value(QStringLiteral("replyPort")).value<SendPort>();
  std::unique_ptr<SpeakerEmbeddingExtractor> extractor;
  qint64 dim = 0;
  try {
    extractor = extractors(modelPath);
    if (!extractor) throw StateError(QStringLiteral("No extractor was created"));
    dim = extractor->dim();
  } catch (...) {
    const QString error = describeError(std::current_exception());
    qCWarning(lcSpeakerEmbedding).noquote() << kPrefix + QStringLiteral("embedding isolate start error: ") + error;
    reply.send(SpeakerEmbeddingRuntimeRepo::startFailure(error));
    return;
  }

  ReceivePort port;
  QObject::connect(&port, &ReceivePort::received, &port, [&](const QVariant& message) {
    if (message.metaType() != QMetaType::fromType<QVariantMap>()) return;
    if (SpeakerEmbeddingRuntimeRepo::isShutdownMessage(message)) {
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
      embedding.reset();
      qCWarning(lcSpeakerEmbedding).noquote()
          << kPrefix + QStringLiteral("embedding isolate error: ") + describeError(std::current_exception());
    }
    reply.send(SpeakerEmbeddingRuntimeRepo::embeddingResponse(embedding, id));
  });
  reply.send(QVariant::fromValue(SpeakerEmbeddingRuntimeRepo::readyMessage(dim, port.sendPort())));
  port.serve();
}
