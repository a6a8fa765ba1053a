/*
 * Fetches object bytes, metadata and download URLs from the storage REST interface. Addresses come
 * from _objectUri and requests go through AuthedHttp: getData hands it a sender that limits the
 * body, while objectMetadata uses its ordinary get. downloadUrl builds on the metadata and
 * downloadUrlForGsUri on downloadUrl, so a failed metadata request surfaces from both.
 */
#include "cloud/storage/storage_rest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrl>

#include "base/errors/argument_error.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/firebase_project_config.h"
#include "cloud/http/http_stream.h"
#include "cloud/storage/storage_uri.h"
#include "cloud/http/authed_http.h"

namespace {

QString statusText(std::optional<int> status) { return status ? QString::number(*status) : QStringLiteral("-"); }

// The text is taken as already encoded, so a %2F inside the object path stays as it is. Strict
// mode gives an invalid URL for malformed text instead of repairing it.
QUrl toUrl(const QString& text) { return QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode); }

// One GET of an object's data that keeps at most the cap: a larger body stops the transfer at once.
Task<HttpResponse> cappedGet(QNetworkAccessManager& network, QUrl uri, HttpHeaders headers, QString path) {
  QNetworkRequest request(uri);
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  // Shared because the sink is moved into the receive call while this coroutine still reads the
  // buffer afterwards.
  auto body = std::make_shared<QByteArray>();
  const QByteArray verb("GET");
  http_stream::BodySink sink = [body](const HttpResponse&, const QByteArray& piece) {
    body->append(piece);
    // False ends the transfer. A body of exactly 1048576 bytes passes and one byte more stops it;
    // the piece is appended before the check, so the buffer can briefly hold more than the cap.
    return body->size() <= StorageRest::kDownloadCap;
  };
  http_stream::Received received = co_await http_stream::receive(network, request, verb, std::move(sink));
  // Only a successful answer is reported as too large. An oversized error answer is returned with
  // its cut body, so that its status still reaches the code that judges it.
  if (received.stopped && received.head.isSuccess()) {
    throw StorageRestException(
        QStringLiteral("Object %1 exceeds the %2-byte download cap").arg(path).arg(StorageRest::kDownloadCap));
  }
  received.head.bodyBytes = *body;
  co_return received.head;
}

}  // namespace

// The base class is initialised first and formats the message before it is moved into _detail.
// Status 404 gives "StorageRestException(404: …)", no status gives "-".
StorageRestException::StorageRestException(QString message, std::optional<int> statusCode)
    : AppException(QStringLiteral("StorageRestException(%1: %2)").arg(statusText(statusCode), message)),
      _detail(std::move(message)),
      _statusCode(statusCode) {}

// AuthedHttp is held by reference and must outlive this object.
StorageRest::StorageRest(AuthedHttp& http, QString origin, BucketSource bucket)
    : _http(http), _origin(std::move(origin)), _bucket(std::move(bucket)), _network(new QNetworkAccessManager()) {}

StorageRest& StorageRest::instance() {
  // The bucket is passed as a function, not as a value, so it is asked for each time an address is
  // built without a bucket of its own.
  static StorageRest* rest = new StorageRest(AuthedHttp::instance(), FirebaseProjectConfig::storageRestOrigin(),
                                             &FirebaseProjectConfig::storageBucket);
  return *rest;
}

QString StorageRest::_objectUri(const QString& path, std::optional<QString> bucket) const {
  return storage_uri::objectUri(_origin, bucket ? *bucket : _bucket(), path);
}

std::optional<QVariantMap> StorageRest::_decodeJsonMap(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object().toVariantMap();
}

Task<QByteArray> StorageRest::getData(QString path) {
  const QUrl uri = toUrl(_objectUri(path) + QStringLiteral("?alt=media"));
  QNetworkAccessManager* network = _network.get();
  // Holds its own copies of the address and path, since AuthedHttp may send again after a 401 or
  // 403. Each call starts with a fresh buffer, so nothing of a refused answer mixes with the next
  // one.
  AuthedHttp::Request send = [network, uri, path](HttpHeaders headers) {
    return cappedGet(*network, uri, std::move(headers), path);
  };
  const HttpResponse response = co_await _http._send(uri, std::move(send));
  if (!response.isSuccess()) throw StorageRestException(QStringLiteral("Download failed for ") + path, response.statusCode);
  co_return response.bodyBytes;
}

Task<QVariantMap> StorageRest::objectMetadata(QString path, std::optional<QString> bucket) {
  const QUrl uri = toUrl(_objectUri(path, bucket));
  const HttpResponse response = co_await _http.get(uri);
  if (!response.isSuccess())
    throw StorageRestException(QStringLiteral("Metadata fetch failed for ") + path, response.statusCode);
  auto map = _decodeJsonMap(response.body());
  if (!map) throw StorageRestException(QStringLiteral("Metadata for %1 is not a JSON object").arg(path));
  co_return *map;
}

Task<QString> StorageRest::downloadUrl(QString path, std::optional<QString> bucket) {
  const QVariantMap metadata = co_await objectMetadata(path, bucket);
  const QVariant tokens = metadata.value(QStringLiteral("downloadTokens"));
  // The field is a comma-separated list: "a1,b2" gives "a1". A missing, non-text or empty field
  // falls through to the exception below.
  if (tokens.typeId() == QMetaType::QString && !tokens.toString().isEmpty()) {
    const QString first = tokens.toString().section(QLatin1Char(','), 0, 0);
    co_return _objectUri(path, bucket) + QStringLiteral("?alt=media&token=") +
        QString::fromLatin1(QUrl::toPercentEncoding(first));
  }
  throw StorageRestException(QStringLiteral("Object %1 has no download token").arg(path));
}

Task<QString> StorageRest::downloadUrlForGsUri(QString gsUri) {
  const QPair<QString, QString> parsed = parseGsUri(gsUri);
  // The bucket named in the address replaces the configured one.
  const std::optional<QString> bucket = parsed.first;
  QString url = co_await downloadUrl(parsed.second, bucket);
  co_return url;
}

QPair<QString, QString> StorageRest::parseGsUri(const QString& gsUri) {
  static const QString scheme = QStringLiteral("gs://");
  if (!gsUri.startsWith(scheme)) throw ArgumentError(QStringLiteral("gsUri"), QStringLiteral("not a gs:// URI"), gsUri);
  const QString rest = gsUri.mid(scheme.size());
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  if (slash <= 0 || slash == rest.size() - 1)
    throw ArgumentError(QStringLiteral("gsUri"), QStringLiteral("missing bucket or object"), gsUri);
  return {rest.left(slash), rest.mid(slash + 1)};
}
