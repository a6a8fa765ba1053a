/*
 * Builds and reads maps exchanged with the recognition worker and chooses its number of decoding
 * threads. The start map from isolateInitConfig is turned back into settings by
 * recognizerSettings, and an answer from transcriptionResponse is read by responseText. Request,
 * shutdown and start-failure maps are passed on to SpeakerEmbeddingRuntimeRepo, so a change to
 * their form there reaches this worker as well. The functions are static and keep no state, which
 * lets either thread call them.
 */
#include "recording/transcription_runtime_repo.h"

#include <QThread>

#include "recording/speaker_embedding_runtime_repo.h"

// The step lies between 5 and 6: 5 logical processors give 2 threads, 6 give 4.
int TranscriptionRuntimeRepo::decodeThreadCount(int logicalProcessors) { return logicalProcessors < 6 ? 2 : 4; }

int TranscriptionRuntimeRepo::decodeThreadCount() { return decodeThreadCount(QThread::idealThreadCount()); }

QVariantMap TranscriptionRuntimeRepo::isolateInitConfig(const QString& encoderPath, const QString& decoderPath,
                                                        const QString& language, int numThreads,
                                                        const SendPort& replyPort, const QString& tokensPath) {
  return QVariantMap{
      {QStringLiteral("encoderPath"), encoderPath},
      {QStringLiteral("decoderPath"), decoderPath},
      {QStringLiteral("tokensPath"), tokensPath},
      {QStringLiteral("language"), language},
      {QStringLiteral("provider"), QLatin1String(kProvider)},
      {QStringLiteral("numThreads"), numThreads},
      {QStringLiteral("replyPort"), QVariant::fromValue(replyPort)},
  };
}

// The keys must be spelled as in isolateInitConfig. A missing path or language raises no error
// here; it reads as an empty string.
WhisperRecognizerSettings TranscriptionRuntimeRepo::recognizerSettings(const QVariantMap& start) {
  WhisperRecognizerSettings settings;
  settings.encoderPath = start.value(QStringLiteral("encoderPath")).toString();
  settings.decoderPath = start.value(QStringLiteral("decoderPath")).toString();
  settings.tokensPath = start.value(QStringLiteral("tokensPath")).toString();
  settings.language = start.value(QStringLiteral("language")).toString();
  settings.provider = start.value(QStringLiteral("provider"), QLatin1String(kProvider)).toString();
  settings.numThreads = start.value(QStringLiteral("numThreads"), 2).toInt();
  return settings;
}

QVariantMap TranscriptionRuntimeRepo::recognizeRequest(qint64 id, const QList<float>& samples) {
  return SpeakerEmbeddingRuntimeRepo::embedRequest(id, samples);
}

QVariantMap TranscriptionRuntimeRepo::shutdownRequest() { return SpeakerEmbeddingRuntimeRepo::shutdownRequest(); }

QVariantMap TranscriptionRuntimeRepo::transcriptionResponse(qint64 id, const std::optional<QString>& text) {
  // The "text" key is present even without a text and then holds an invalid QVariant, which
  // responseText reads as none.
  return QVariantMap{
      {QStringLiteral("id"), id},
      {QStringLiteral("text"), text && !text->isEmpty() ? QVariant(*text) : QVariant()},
  };
}

bool TranscriptionRuntimeRepo::isShutdownMessage(const QVariant& message) {
  return SpeakerEmbeddingRuntimeRepo::isShutdownMessage(message);
}

QVariantMap TranscriptionRuntimeRepo::startFailure(const QString& error) {
  return SpeakerEmbeddingRuntimeRepo::startFailure(error);
}

std::optional<QString> TranscriptionRuntimeRepo::startFailureError(const QVariant& message) {
  return SpeakerEmbeddingRuntimeRepo::startFailureError(message);
}

std::optional<QString> TranscriptionRuntimeRepo::responseText(const QVariantMap& answer) {
  const QVariant text = answer.value(QStringLiteral("text"));
  // Checking the exact type turns away the null value and also keeps toString from converting,
  // say, a number into a text.
  if (text.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
  QString value = text.toString();
  if (value.isEmpty()) return std::nullopt;
  return value;
}
