/*
 * Builds REST addresses from separately encoded parts, so a slash inside a bucket or object path
 * is not taken for a separator.
 */
#include "cloud/storage/storage_uri.h"

#include <QUrl>

namespace storage_uri {

QString encodeComponent(const QString& text) {
  // The listed characters are kept besides those Qt leaves alone: "a/b (1)" becomes "a%2Fb%20(1)".
  return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString objectsUri(const QString& origin, const QString& bucket) {
  return origin + QStringLiteral("/v0/b/") + encodeComponent(bucket) + QStringLiteral("/o");
}

QString objectUri(const QString& origin, const QString& bucket, const QString& objectPath) {
  return objectsUri(origin, bucket) + QLatin1Char('/') + encodeComponent(objectPath);
}

}  // namespace storage_uri
