#include "recording/transcription_isolate.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <span>

#include "base/async/stream.h"
#include "base/errors/state_error.h"
#include "platform/speech/speech_library_error.h"
#include "recording/transcription_runtime_repo.h"

Q_LOGGING_CATEGORY(lcTranscriptionIsolate, "app.recording")

TranscriptionIsolate::RecognizerFactory TranscriptionIsolate::sherpaRecognizers() {
  return [](const WhisperRecognizerSettings& settings) -> std::unique_ptr<OfflineRecognizer> {
    return SherpaOfflineRecognizer::create(SherpaOnnxLibrary::instance(), settings);
  };
}

TranscriptionIsolate::TranscriptionIsolate(RecognizerFactory recognizers, int logicalProcessors)
    : _recognizers(std::move(recognizers)), _logicalProcessors(logicalProcessors) {}

TranscriptionIsolate::~TranscriptionIsolate() { dispose(); }

Task<void> TranscriptionIsolate::start(QString encoderPath, QString decoderPath, QString language,
                                       QString tokensPath) {
  if (_started) return []() -> Task<void> { co_return; }();
  _started = true;

  _receivePort = std::make_unique<ReceivePort>();
  connect(_receivePort.get(), &ReceivePort::received, this, &TranscriptionIsolate::_onMessage);
  const int numThreads = TranscriptionRuntimeRepo::decodeThreadCount(_logicalProcessors);
  QVariantMap startMap = TranscriptionRuntimeRepo::isolateInitConfig(
      encoderPath, decoderPath, language, numThreads, _receivePort->sendPort(), tokensPath);

  _startPromise = std::make_shared<QPromise<StartOutcome>>();
  _startPromise->start();
  const QFuture<StartOutcome> outcome = _startPromise->future();

  RecognizerFactory recognizers = _recognizers;
  auto entry = [recognizers](const QVariantMap& start) { _isolateEntry(start, recognizers); };
  _worker = MapWorkerThread::spawn(QStringLiteral("whisper"), std::move(entry), std::move(startMap), this,
                                   [this] { _onWorkerFinished(); });
  return _awaitStart(outcome, numThreads);
}

// Touches no member: the handle may be gone when the worker answers.
Task<void> TranscriptionIsolate::_awaitStart(QFuture<StartOutcome> outcome, int numThreads) {
  const StartOutcome result = co_await outcome;
  switch (result.kind) {
    case StartOutcome::Kind::Ready:
      break;
    case StartOutcome::Kind::WorkerError:
      throw SpeechLibraryError(result.error);
    case StartOutcome::Kind::Gone:
      throw StateError(result.error);
  }
  qCInfo(lcTranscriptionIsolate).noquote()
      << QStringLiteral("🧠 Transcription isolate started (%1, threads=%2)")
             .arg(QLatin1String(TranscriptionRuntimeRepo::kProvider))
             .arg(numThreads);
}

void TranscriptionIsolate::_finishStart(StartOutcome outcome) {
  if (!_startPromise) return;
  const std::shared_ptr<QPromise<StartOutcome>> promise = std::move(_startPromise);
  _startPromise.reset();
  promise->addResult(std::move(outcome));
  promise->finish();
}

void TranscriptionIsolate::_onMessage(const QVariant& message) {
  if (message.metaType() == QMetaType::fromType<SendPort>()) {
    if (!_startPromise) return;  // the port comes once, and only while the start waits for it
    _sendPort = message.value<SendPort>();
    _finishStart(StartOutcome{});
    return;
  }
  if (message.metaType() != QMetaType::fromType<QVariantMap>()) return;
  if (_startPromise) {
    if (const std::optional<QString> error = TranscriptionRuntimeRepo::startFailureError(message)) {
      _finishStart(StartOutcome{StartOutcome::Kind::WorkerError, *error});
      return;
    }
  }
  const QVariantMap answer = message.toMap();
  const QVariant id = answer.value(QStringLiteral("id"));
  if (!id.isValid()) return;
  _pending.complete(id.toLongLong(), TranscriptionRuntimeRepo::responseText(answer));
}

void TranscriptionIsolate::_onWorkerFinished() {
  // Normally after `dispose`. A worker that ends on its own leaves nothing to wait for.
  _finishStart(StartOutcome{StartOutcome::Kind::Gone,
                            QStringLiteral("The recognition worker ended before it was ready")});
  _sendPort = SendPort();
  _pending.completeAll(std::nullopt);
}

Task<std::optional<QString>> TranscriptionIsolate::recognize(std::vector<float> samples) {
  if (!_sendPort.isValid()) return []() -> Task<std::optional<QString>> { co_return std::nullopt; }();
  const auto request = _pending.add();
  const QList<float> copy(samples.begin(), samples.end());
  if (!_sendPort.send(TranscriptionRuntimeRepo::recognizeRequest(request.id, copy))) {
    _pending.complete(request.id, std::nullopt);
  }
  return PendingRequests<std::optional<QString>>::wait(request.answer);
}

void TranscriptionIsolate::dispose() {
  if (_sendPort.isValid()) _sendPort.send(TranscriptionRuntimeRepo::shutdownRequest());
  _sendPort = SendPort();
  // A worker still loading its recognizer stops before it serves; one that is decoding stops
  // after the current request instead of working through requests nobody waits for any more.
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
                            QStringLiteral("The recognition worker was ended before it was ready")});
  _pending.completeAll(std::nullopt);
}

void TranscriptionIsolate::_isolateEntry(const QVariantMap& start, const RecognizerFactory& recognizers) {
  const SendPort reply = start.value(QStringLiteral("replyPort")).value<SendPort>();
  std::unique_ptr<OfflineRecognizer> recognizer;
  try {
    recognizer = recognizers(TranscriptionRuntimeRepo::recognizerSettings(start));
    if (!recognizer) throw StateError(QStringLiteral("No recognizer was created"));
  } catch (...) {
    const QString error = describeError(std::current_exception());
    qCWarning(lcTranscriptionIsolate).noquote() << QStringLiteral("🧠 isolate start error: ") + error;
    reply.send(TranscriptionRuntimeRepo::startFailure(error));
    return;
  }

  ReceivePort port;
  QObject::connect(&port, &ReceivePort::received, &port, [&](const QVariant& message) {
    if (message.metaType() != QMetaType::fromType<QVariantMap>()) return;
    if (TranscriptionRuntimeRepo::isShutdownMessage(message)) {
      recognizer.reset();
      port.close();
      return;
    }
    const QVariantMap request = message.toMap();
    const qint64 id = request.value(QStringLiteral("id")).toLongLong();
    std::optional<QString> text;
    try {
      const QList<float> samples = request.value(QStringLiteral("samples")).value<QList<float>>();
      QElapsedTimer elapsed;
      elapsed.start();
      text = recognizer->decode(std::span<const float>(samples.constData(), size_t(samples.size())),
                                TranscriptionRuntimeRepo::kSampleRate)
                 .trimmed();
      const qint64 audioMs = qint64(samples.size()) * 1000 / TranscriptionRuntimeRepo::kSampleRate;
      qCDebug(lcTranscriptionIsolate).noquote()
          << QStringLiteral("🧠 decode: %1ms audio → %2ms inference").arg(audioMs).arg(elapsed.elapsed());
    } catch (...) {
      text.reset();
      qCWarning(lcTranscriptionIsolate).noquote()
          << QStringLiteral("🧠 isolate decode error: ") + describeError(std::current_exception());
    }
    reply.send(TranscriptionRuntimeRepo::transcriptionResponse(id, text));
  });
  reply.send(QVariant::fromValue(port.sendPort()));
  port.serve();
}
