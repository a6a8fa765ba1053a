/*
 * Packs and unpacks the maps that pass between the speaker-embedding worker and its UI side. The
 * builders fill in the keys, and the readers test a message's type and keys before taking a value
 * out. Nothing here keeps state, so both threads can call these functions without locking.
 */
#include "recording/speaker_embedding_runtime_repo.h"

namespace {

bool isMapWithKey(const QVariant& message, const QString& key) {
  // The exact type is tested first because toMap() also converts other types and gives an empty
  // map for the rest; a string or a null message is simply false here.
  return message.metaType() == QMetaType::fromType<QVariantMap>() && message.toMap().contains(key);
}

}  // namespace

QVariantMap SpeakerEmbeddingRuntimeRepo::isolateInitConfig(const QString& modelPath, const SendPort& replyPort) {
  return QVariantMap{
      {QStringLiteral("modelPath"), modelPath},
      {QStringLiteral("replyPort"), QVariant::fromValue(replyPort)},
  };
}

QVariantMap SpeakerEmbeddingRuntimeRepo::readyMessage(qint64 dim, const SendPort& sendPort) {
  return QVariantMap{
      {QStringLiteral("ready"), true},
      {QStringLiteral("sendPort"), QVariant::fromValue(sendPort)},
      {QStringLiteral("dim"), dim},
  };
}

bool SpeakerEmbeddingRuntimeRepo::isReadyMessage(const QVariant& message) {
  return isMapWithKey(message, QStringLiteral("ready"));
}

QVariantMap SpeakerEmbeddingRuntimeRepo::embedRequest(qint64 id, const QList<float>& samples) {
  return QVariantMap{
      {QStringLiteral("id"), id},
      {QStringLiteral("samples"), QVariant::fromValue(samples)},
  };
}

QVariantMap SpeakerEmbeddingRuntimeRepo::embeddingResponse(const std::optional<std::vector<float>>& embedding,
                                                           qint64 id) {
  // Left invalid when there is no embedding. The answer still carries the id, so the waiting
  // request can be matched and completed.
  QVariant value;
  if (embedding && !embedding->empty()) {
    value = QVariant::fromValue(QList<float>(embedding->begin(), embedding->end()));
  }
  return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("embedding"), value}};
}

QVariantMap SpeakerEmbeddingRuntimeRepo::shutdownRequest() { return QVariantMap{{QStringLiteral("shutdown"), true}}; }

bool SpeakerEmbeddingRuntimeRepo::isShutdownMessage(const QVariant& message) {
  return isMapWithKey(message, QStringLiteral("shutdown"));
}

QVariantMap SpeakerEmbeddingRuntimeRepo::startFailure(const QString& error) {
  return QVariantMap{{QStringLiteral("error"), error}};
}

std::optional<QString> SpeakerEmbeddingRuntimeRepo::startFailureError(const QVariant& message) {
  if (!isMapWithKey(message, QStringLiteral("error"))) return std::nullopt;
  // An empty error text still comes back as a value, so it stays distinct from "not a failure".
  return message.toMap().value(QStringLiteral("error")).toString();
}

std::optional<std::vector<float>> SpeakerEmbeddingRuntimeRepo::responseEmbedding(const QVariantMap& answer) {
  const QVariant value = answer.value(QStringLiteral("embedding"));
  // The null written by embeddingResponse ends here, as does a missing key.
  if (value.metaType() != QMetaType::fromType<QList<float>>()) return std::nullopt;
  const QList<float> list = value.value<QList<float>>();
  if (list.isEmpty()) return std::nullopt;
  return std::vector<float>(list.begin(), list.end());
}
