/*
 * Runs Whisper recognition on a worker and turns the messages exchanged with it into awaitable
 * calls. A start hands the worker a settings map holding a reply port; the worker sends back its
 * own port or an error map, and from then on each request carries an id that its answer repeats.
 * On the handle's side _onMessage sorts what arrives and settles the start or the request through
 * _link. On the worker's side _isolateEntry loads the recognizer and then serves requests until
 * the shutdown message.
 */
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
  // A repeated call completes at once, whatever became of the first one, so its completion does
  // not show that the worker is ready; isReady does.
  if (_link.wasStarted()) return []() -> Task<void> { co_return; }();
  const int numThreads = TranscriptionRuntimeRepo::decodeThreadCount(_logicalProcessors);
  // A local copy lets the entry lambda own the factory instead of reaching it through `this`: the
  // lambda runs on the worker's thread, which may outlast the handle.
  RecognizerFactory recognizers = _recognizers;
  const QFuture<WorkerStart> outcome = _link.start(
      this, [this](const QVariant& message) { _onMessage(message); },
      {QStringLiteral("whisper"),
       [=](const SendPort& reply) {
         return TranscriptionRuntimeRepo::isolateInitConfig(encoderPath, decoderPath, language, numThreads, reply,
                                                            tokensPath);
       },
       [recognizers](const QVariantMap& start) { _isolateEntry(start, recognizers); },
       QStringLiteral("The recognition worker ended before it was ready"),
       QStringLiteral("The recognition worker was ended before it was ready")});
  return _awaitStart(outcome, numThreads);
}

// Touches no member: the handle may be gone when the worker answers.
Task<void> TranscriptionIsolate::_awaitStart(QFuture<WorkerStart> outcome, int numThreads) {
  const WorkerStart result = co_await outcome;
  switch (result.kind) {
    case WorkerStart::Kind::Ready:
      break;
    case WorkerStart::Kind::WorkerError:
      throw SpeechLibraryError(result.error);
    case WorkerStart::Kind::Gone:
      throw StateError(result.error);
  }
  qCInfo(lcTranscriptionIsolate).noquote()
      << QStringLiteral("🧠 Transcription isolate started (%1, threads=%2)")
             .arg(QLatin1String(TranscriptionRuntimeRepo::kProvider))
             .arg(numThreads);
}

// Tells messages apart by type first and by the state of the start second. A bare SendPort means
// ready, a map may be a start failure only while the start is waiting, and otherwise a map counts
// as an answer if it has an id.
void TranscriptionIsolate::_onMessage(const QVariant& message) {
  if (message.metaType() == QMetaType::fromType<SendPort>()) {
    // The port comes once, and only while the start waits for it.
    if (_link.waitingForStart()) _link.ready(message.value<SendPort>());
    return;
  }
  if (message.metaType() != QMetaType::fromType<QVariantMap>()) return;
  if (_link.waitingForStart()) {
    if (const std::optional<QString> error = TranscriptionRuntimeRepo::startFailureError(message)) {
      _link.failStart(*error);
      return;
    }
  }
  const QVariantMap answer = message.toMap();
  const QVariant id = answer.value(QStringLiteral("id"));
  // toLongLong would read a missing id as 0, so a map without one is dropped before it can be
  // taken for the answer to a request.
  if (!id.isValid()) return;
  _link.answer(id.toLongLong(), TranscriptionRuntimeRepo::responseText(answer));
}

Task<std::optional<QString>> TranscriptionIsolate::recognize(std::vector<float> samples) {
  const QList<float> copy(samples.begin(), samples.end());
  // The lambda borrows `copy`, which ends with this function, so the request map has to be built
  // before request returns.
  return _link.request([&copy](qint64 id) { return TranscriptionRuntimeRepo::recognizeRequest(id, copy); });
}

// The destructor calls this too, so it can run twice for one handle.
void TranscriptionIsolate::dispose() { _link.dispose(TranscriptionRuntimeRepo::shutdownRequest()); }

void TranscriptionIsolate::_isolateEntry(const QVariantMap& start, const RecognizerFactory& recognizers) {
  // Read ahead of the try block because the failure path needs the port to report through.
  const SendPort reply = start.value(QStringLiteral("replyPort")).value<SendPort>();
  std::unique_ptr<OfflineRecognizer> recognizer;
  try {
    recognizer = recognizers(TranscriptionRuntimeRepo::recognizerSettings(start));
    // A factory may return null instead of throwing; raising an error here sends both cases down
    // the same failure path and keeps a null recognizer out of the decode handler.
    if (!recognizer) throw StateError(QStringLiteral("No recognizer was created"));
  } catch (...) {
    const QString error = describeError(std::current_exception());
    qCWarning(lcTranscriptionIsolate).noquote() << QStringLiteral("🧠 isolate start error: ") + error;
    reply.send(TranscriptionRuntimeRepo::startFailure(error));
    return;
  }

  ReceivePort port;
  // The handler borrows the recognizer and the ports by reference. `port` is declared after the
  // recognizer and so is destroyed first, which ends this connection while the recognizer still
  // exists.
  QObject::connect(&port, &ReceivePort::received, &port, [&](const QVariant& message) {
    if (message.metaType() != QMetaType::fromType<QVariantMap>()) return;
    if (TranscriptionRuntimeRepo::isShutdownMessage(message)) {
      // Both steps belong together: after the reset a further request would have no recognizer to
      // decode with.
      recognizer.reset();
      port.close();
      return;
    }
    const QVariantMap request = message.toMap();
    // Taken outside the try block so that a failed decode can still be answered under its id.
    const qint64 id = request.value(QStringLiteral("id")).toLongLong();
    std::optional<QString> text;
    try {
      const QList<float> samples = request.value(QStringLiteral("samples")).value<QList<float>>();
      QElapsedTimer elapsed;
      elapsed.start();
      text = recognizer->decode(std::span<const float>(samples.constData(), size_t(samples.size())),
                                TranscriptionRuntimeRepo::kSampleRate)
                 .trimmed();
      // Multiplying before dividing keeps the fraction of a second: 8000 samples give 500 ms,
      // while 8000 / 16000 in whole numbers would give 0.
      const qint64 audioMs = qint64(samples.size()) * 1000 / TranscriptionRuntimeRepo::kSampleRate;
      qCDebug(lcTranscriptionIsolate).noquote()
          << QStringLiteral("🧠 decode: %1ms audio → %2ms inference").arg(audioMs).arg(elapsed.elapsed());
    } catch (...) {
      // The error stops here, so the request is answered with null and the worker goes on to serve
      // later ones.
      text.reset();
      qCWarning(lcTranscriptionIsolate).noquote()
          << QStringLiteral("🧠 isolate decode error: ") + describeError(std::current_exception());
    }
    reply.send(TranscriptionRuntimeRepo::transcriptionResponse(id, text));
  });
  // Sent only once the handler is connected, because the other side may send requests as soon as
  // it holds this port.
  reply.send(QVariant::fromValue(port.sendPort()));
  port.serve();
}
