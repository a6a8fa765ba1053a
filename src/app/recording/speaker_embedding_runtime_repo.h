// The messages of the speaker-embedding worker. Messages are maps:
//   start (UI → worker):    "modelPath", "replyPort" (the UI side's SendPort)
//   ready (worker → UI):    "ready": true, "sendPort": the worker's SendPort, "dim": the dimension
//   start failure (→ UI):   "error": why the extractor could not be created, in place of ready
//   request (UI → worker):  "id", "samples" (QList<float>, 16 kHz mono)
//   answer (worker → UI):   "id", "embedding" (QList<float>, or null)
//   shutdown (UI → worker): "shutdown": true
// A map counts as ready or shutdown by its key alone; the values are not looked at.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <vector>

#include "recording/map_worker.h"

class SpeakerEmbeddingRuntimeRepo {
 public:
  static constexpr int kSampleRate = 16000;

  static QVariantMap isolateInitConfig(const QString& modelPath, const SendPort& replyPort);
  static QVariantMap readyMessage(qint64 dim, const SendPort& sendPort);
  static bool isReadyMessage(const QVariant& message);
  static QVariantMap embedRequest(qint64 id, const QList<float>& samples);
  // No embedding, or an empty one, is sent as null.
  static QVariantMap embeddingResponse(const std::optional<std::vector<float>>& embedding, qint64 id);
  static QVariantMap shutdownRequest();
  static bool isShutdownMessage(const QVariant& message);
  static QVariantMap startFailure(const QString& error);
  // The error of a start-failure map; none for any other message.
  static std::optional<QString> startFailureError(const QVariant& message);
  // The embedding of an answer map: none for null or an empty vector.
  static std::optional<std::vector<float>> responseEmbedding(const QVariantMap& answer);
};
