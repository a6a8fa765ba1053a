// The messages of the Whisper recognition worker and its thread count. Messages are maps:
//   start (UI → worker):    "encoderPath", "decoderPath", "tokensPath", "language" (empty: detect),
//                           "provider" ("cpu"), "numThreads", "replyPort" (the UI side's SendPort)
//   ready (worker → UI):    the worker's SendPort itself, not a map
//   start failure (→ UI):   "error": why the recognizer could not be created, in place of the port
//   request (UI → worker):  "id", "samples" (QList<float>, 16 kHz mono, -1..1)
//   answer (worker → UI):   "id", "text" (trimmed; null when nothing was recognised or decoding failed)
//   shutdown (UI → worker): "shutdown" (only the key counts)
// The request and shutdown maps are those of the speaker-embedding worker.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "platform/speech/offline_recognizer.h"
#include "recording/map_worker.h"

class TranscriptionRuntimeRepo {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr const char* kProvider = "cpu";

  // 2 below 6 logical processors, else 4: the rest stay free for recording, voice-activity
  // detection and the speaker worker.
  static int decodeThreadCount(int logicalProcessors);
  // For this machine.
  static int decodeThreadCount();

  static QVariantMap isolateInitConfig(const QString& encoderPath, const QString& decoderPath, const QString& language,
                                       int numThreads, const SendPort& replyPort, const QString& tokensPath);
  // The recognizer settings a start map asks for; 2 threads when it names none.
  static WhisperRecognizerSettings recognizerSettings(const QVariantMap& start);

  static QVariantMap recognizeRequest(qint64 id, const QList<float>& samples);
  static QVariantMap shutdownRequest();
  // An empty text is sent as null.
  static QVariantMap transcriptionResponse(qint64 id, const std::optional<QString>& text);
  static QVariantMap startFailure(const QString& error);

  static bool isShutdownMessage(const QVariant& message);
  // The error of a start-failure map; none for any other message.
  static std::optional<QString> startFailureError(const QVariant& message);
  // The text of an answer map: none for null or an empty text.
  static std::optional<QString> responseText(const QVariantMap& answer);
};
