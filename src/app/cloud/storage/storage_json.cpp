/*
 * Loads a stored JSON object as a map, answering nullopt for a missing object and remembering the
 * miss for missTtl so that repeated lookups skip the network; other failures and malformed content
 * throw.
 */
#include "cloud/storage/storage_json.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

#include "cloud/storage/storage_miss_cache.h"
#include "base/errors/format_error.h"
#include "cloud/storage/storage_client.h"

namespace storage_json {

Task<std::optional<QVariantMap>> fetchJsonOrNull(StorageReference ref, qint64 maxBytes, std::chrono::seconds missTtl) {
  if (StorageMissCacheRef::isKnownMissing(ref)) co_return std::nullopt;
  std::optional<QByteArray> bytes;
  try {
    bytes = co_await ref.getData(maxBytes);
  } catch (const StorageClientException& e) {
    // Only a definite absence is remembered; a refusal or an outage must not look like a missing
    // object.
    if (e.code() != QStringLiteral("object-not-found")) throw;
    StorageMissCacheRef::markMissing(ref, missTtl);
    co_return std::nullopt;
  }
  if (!bytes) co_return std::nullopt;

  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(*bytes);
  if (utf8.hasError()) throw FormatError(QStringLiteral("%1 is not valid UTF-8").arg(ref.fullPath()));
  // Wrapped in a list, since the document parser takes no scalar at the top level.
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
  // An empty text becomes "[]" with no entry and "1,2" becomes two entries, so the size check
  // rejects both.
  if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
    throw FormatError(QStringLiteral("%1 is not JSON").arg(ref.fullPath()));
  const QJsonValue value = doc.array().first();
  if (!value.isObject()) throw TypeError(QStringLiteral("%1 holds JSON that is not an object").arg(ref.fullPath()));
  co_return value.toObject().toVariantMap();
}

}  // namespace storage_json
