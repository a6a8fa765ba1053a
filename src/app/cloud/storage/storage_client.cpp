/*
 * Turns operations on stored objects into HTTP requests and their answers into metadata, bytes,
 * files, listings or coded exceptions. An operation builds an encoded URL and a callback that
 * sends one attempt with the headers it is given; sendSigned hands that callback to AuthedHttp,
 * which may call it again, so an attempt has to start with fresh headers, body and output. A
 * rejected sign-in arrives as an exception, other statuses as responses whose isSuccess the caller
 * must test. References keep a plain pointer to their client and use its network manager, so the
 * client must outlive them and their running tasks.
 */
#include "cloud/storage/storage_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrl>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "cloud/firebase_project_config.h"
#include "cloud/http/http_exchange.h"
#include "cloud/http/http_stream.h"
#include "cloud/storage/storage_uri.h"
#include "cloud/http/authed_http.h"

namespace {

// A downloaded object may be patient audio: the copy is readable and writable by the user only.
bool openOwnerOnly(QFile& file) {
  constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // The permissions given to open apply only when it creates the file, so an existing file would
  // keep its wider ones; setPermissions covers that case. If either step fails, the result is
  // false and the caller must treat the file as unusable.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) && file.setPermissions(ownerOnly);
}


// Drops empty segments, so "/a//b/" becomes "a/b" and "/" becomes the empty root path. Segments
// such as ".." are kept as ordinary names.
QString normalizePath(const QString& path) {
  return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// Takes text that is already percent-encoded. Parsing it as encoded keeps a "%2F" within an object
// name from turning into a path separator.
QUrl toUrl(const QString& text) { return QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode); }

QNetworkRequest signedRequest(const QUrl& url, const HttpHeaders& headers) {
  QNetworkRequest request(url);
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  return request;
}

// The failure of a non-2xx answer for the object at `path`.
StorageClientException failure(int status, const QString& path) {
  // The codes are what callers branch on, for example fetchJsonOrNull with "object-not-found", so
  // changing one changes their behaviour. A status without its own case, such as 500, gives
  // "unknown" with the number in the message.
  switch (status) {
    case 401: return {QStringLiteral("unauthenticated"), QStringLiteral("Not signed in to read or write ") + path};
    case 402: return {QStringLiteral("quota-exceeded"), QStringLiteral("Storage quota exceeded for ") + path};
    case 403: return {QStringLiteral("unauthorized"), QStringLiteral("No permission to access ") + path};
    case 404: return {QStringLiteral("object-not-found"), QStringLiteral("No object exists at ") + path};
    default:
      return {QStringLiteral("unknown"), QStringLiteral("Storage request for %1 failed with HTTP %2").arg(path).arg(status)};
  }
}

// Runs one request through AuthedHttp's signing and retry; a persistent 401/403 becomes the
// storage failure of that status.
Task<HttpResponse> sendSigned(AuthedHttp& http, QUrl url, QString path, AuthedHttp::Request request) {
  // Only the rejection is translated; transport errors and exceptions thrown by the callback pass
  // through. Any other non-2xx status comes back as a normal response. The path is taken by value
  // so that it is still there for the message after the wait.
  try {
    HttpResponse response = co_await http._send(url, std::move(request));
    co_return response;
  } catch (const AuthRejectedException& rejected) {
    throw failure(rejected.statusCode(), path);
  }
}

std::optional<QDateTime> parseTime(const QJsonValue& value) {
  // A missing or non-string value reads as an empty string, which is no valid date and so gives
  // nullopt.
  const QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  return t;
}

// Needs a JSON object as the body, but tolerates missing fields: strings and times stay empty and
// the size stays unset.
FullMetadata metadataFrom(const QByteArray& body, const QString& path) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    throw StorageClientException(QStringLiteral("unknown"), QStringLiteral("Metadata of %1 is not a JSON object").arg(path));
  const QJsonObject json = doc.object();
  FullMetadata m;
  m.bucket = json.value(QStringLiteral("bucket")).toString();
  m.fullPath = json.value(QStringLiteral("name")).toString();
  // The last segment, so "a/b.wav" gives "b.wav".
  m.name = m.fullPath.section(QLatin1Char('/'), -1);
  m.generation = json.value(QStringLiteral("generation")).toString();
  m.metageneration = json.value(QStringLiteral("metageneration")).toString();
  bool ok = false;
  // Going through QVariant accepts the size as a JSON number or as a decimal string: both 1024 and
  // "1024" give 1024. A missing or unreadable value clears ok, which keeps "unknown size" apart
  // from a size of 0.
  const qint64 size = json.value(QStringLiteral("size")).toVariant().toLongLong(&ok);
  if (ok) m.size = size;
  m.contentType = json.value(QStringLiteral("contentType")).toString();
  m.md5Hash = json.value(QStringLiteral("md5Hash")).toString();
  m.timeCreated = parseTime(json.value(QStringLiteral("timeCreated"))).value_or(QDateTime());
  m.updated = parseTime(json.value(QStringLiteral("updated"))).value_or(QDateTime());
  const QJsonObject custom = json.value(QStringLiteral("metadata")).toObject();
  // A custom value that is not a string is stored as an empty string.
  for (auto it = custom.begin(); it != custom.end(); ++it) m.customMetadata.insert(it.key(), it.value().toString());
  return m;
}

QByteArray uploadMetadataJson(const QString& path, const QString& contentType, const SettableMetadata& metadata) {
  // ordered_json keeps the order of insertion, which QJsonObject would replace by sorted keys; the
  // custom entries must go out in the order given. If a key occurs twice, the later value wins at
  // the first one's position.
  nlohmann::ordered_json json;
  json["name"] = path.toStdString();
  json["contentType"] = contentType.toStdString();
  if (!metadata.customMetadata.isEmpty()) {
    nlohmann::ordered_json custom = nlohmann::ordered_json::object();
    for (const auto& [key, value] : metadata.customMetadata) custom[key.toStdString()] = value.toStdString();
    json["metadata"] = custom;
  }
  return QByteArray::fromStdString(json.dump());
}

// The media part's source: bytes in memory or a file opened for each attempt.
struct UploadSource {
  QByteArray bytes;
  QString filePath;
};

// Builds the body for a single attempt, with the metadata part first and the media part second;
// the receiver tells them apart by this order. Throws if the file cannot be opened.
std::unique_ptr<QHttpMultiPart> uploadBody(const QByteArray& metadataJson, const QString& contentType,
                                           const UploadSource& source, const QString& path) {
  auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::RelatedType);
  QHttpPart metadataPart;
  metadataPart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
  metadataPart.setBody(metadataJson);
  multipart->append(metadataPart);

  QHttpPart media;
  media.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  if (source.filePath.isEmpty()) {
    media.setBody(source.bytes);
  } else {
    // The part only borrows its device, which must stay open until sending ends. As a child of the
    // multipart, the file is freed together with it, also when the throw below abandons the body.
    auto* file = new QFile(source.filePath, multipart.get());
    if (!file->open(QIODevice::ReadOnly)) {
      throw StorageClientException(QStringLiteral("unknown"),
                                   QStringLiteral("Cannot read %1 to upload it to %2").arg(source.filePath, path));
    }
    media.setBodyDevice(file);
  }
  multipart->append(media);
  return multipart;
}

// Shared by the three put operations. The arguments are taken by value because they are needed
// across the wait, and the stored object's metadata is read from the answer to the upload itself,
// without a second request.
Task<FullMetadata> upload(AuthedHttp& http, QNetworkAccessManager* network, QString origin, QString bucket,
                          QString path, UploadSource source, SettableMetadata metadata) {
  // The same type goes into the metadata JSON and the media part's header, so the two cannot
  // disagree.
  const QString contentType = metadata.contentType.value_or(QStringLiteral("application/octet-stream"));
  const QByteArray json = uploadMetadataJson(path, contentType, metadata);
  const QUrl url = toUrl(storage_uri::objectsUri(origin, bucket) + QStringLiteral("?name=") +
                         storage_uri::encodeComponent(path));
  // A sent body cannot be sent again, as its file has been read to some point. Each call therefore
  // builds a new one and opens the file anew, while the JSON and the in-memory bytes are reused
  // from the captures.
  AuthedHttp::Request send = [network, url, json, contentType, source, path](HttpHeaders headers) {
    QNetworkRequest request = signedRequest(url, headers);
    request.setRawHeader("X-Goog-Upload-Protocol", "multipart");
    return http_stream::sendMultipart(*network, request, QByteArrayLiteral("POST"),
                                      uploadBody(json, contentType, source, path));
  };
  const HttpResponse response = co_await sendSigned(http, url, path, std::move(send));
  if (!response.isSuccess()) throw failure(response.statusCode, path);
  co_return metadataFrom(response.bodyBytes, path);
}

// One signed request without a body (GET of metadata or a listing, DELETE).
Task<HttpResponse> signedExchange(AuthedHttp& http, QNetworkAccessManager* network, QUrl url, QString path,
                                  QByteArray verb) {
  // Everything except the headers is fixed here; the request is rebuilt per attempt so that a
  // retry carries the headers handed to it then.
  AuthedHttp::Request send = [network, url, verb](HttpHeaders headers) {
    return http_exchange::send(*network, signedRequest(url, headers), verb, {});
  };
  HttpResponse response = co_await sendSigned(http, url, path, std::move(send));
  co_return response;
}

// One GET of an object's data into `body`, stopped as soon as it passes `maxSize`.
Task<HttpResponse> cappedDownload(QNetworkAccessManager& network, QUrl url, HttpHeaders headers,
                                  std::shared_ptr<QByteArray> body, qint64 maxSize, QString path) {
  // An earlier attempt may have left its error text or part of the object here, which would
  // otherwise precede the new bytes.
  body->clear();
  const QNetworkRequest request = signedRequest(url, headers);
  const QByteArray verb("GET");
  // The piece is added before the check, so an object of exactly maxSize passes and the buffer can
  // exceed the limit by at most one piece. With a limit of 10, pieces of 6 and 4 go on; one more
  // byte makes 11 and stops the transfer.
  http_stream::BodySink sink = [body, maxSize](const HttpResponse&, const QByteArray& piece) {
    body->append(piece);
    return body->size() <= maxSize;
  };
  const http_stream::Received received = co_await http_stream::receive(network, request, verb, std::move(sink));
  // The limit also cuts off a long error body, but that says nothing about the object's size. In
  // that case the head is returned and the caller reports the status.
  if (received.stopped && received.head.isSuccess()) {
    throw StorageClientException(
        QStringLiteral("download-size-exceeded"),
        QStringLiteral("Object %1 is larger than the maximum download size of %2 bytes").arg(path).arg(maxSize));
  }
  co_return received.head;
}

// One GET of an object's data into `file` (opened at the first piece of a 2xx body).
Task<HttpResponse> downloadToFile(QNetworkAccessManager& network, QUrl url, HttpHeaders headers,
                                  std::shared_ptr<QFile> file, std::shared_ptr<qint64> written,
                                  std::shared_ptr<bool> writeFailed, StorageReference::Progress onProgress) {
  // Closing makes the next successful piece reopen the file with Truncate, so a retry cannot
  // append to what an earlier attempt wrote. The count is reset for the same reason.
  file->close();
  *written = 0;
  const QNetworkRequest request = signedRequest(url, headers);
  const QByteArray verb("GET");
  http_stream::BodySink sink = [file, written, writeFailed, onProgress](const HttpResponse& head,
                                                                        const QByteArray& piece) {
    // Returning true lets the error body run to its end unwritten and uncounted, and the status
    // still reaches the caller.
    if (!head.isSuccess()) return true;  // an error body is not the object
    // The file is opened only when there is something to write, so a failed request creates none.
    // A 2xx answer with an empty body does not get here either; writeToFile creates the file then.
    if (!file->isOpen() && !openOwnerOnly(*file)) {
      *writeFailed = true;
      return false;
    }
    // A short write counts as a failure, as does -1. The flag is how writeToFile learns of it,
    // since stopping the transfer throws nothing here.
    if (file->write(piece) != piece.size()) {
      *writeFailed = true;
      return false;
    }
    *written += piece.size();
    if (onProgress) {
      bool stated = false;
      // A missing or unreadable header clears stated and the total is given as -1. With a length
      // of 10 and pieces of 4 and 6, the callback hears (4, 10) and then (10, 10).
      const qint64 total = head.header("Content-Length").toLongLong(&stated);
      onProgress(*written, stated ? total : -1);
    }
    return true;
  };
  const http_stream::Received received = co_await http_stream::receive(network, request, verb, std::move(sink));
  co_return received.head;
}

}  // namespace

// The base is initialised before the members, so the full text is built before code and message
// are moved from. The result reads like "[storage/object-not-found] No object exists at a.wav",
// while detail keeps only the part after the bracket.
StorageClientException::StorageClientException(QString code, QString message)
    : AppException(QStringLiteral("[storage/%1] %2").arg(code, message)), _code(std::move(code)), _detail(std::move(message)) {}

// ---------------------------------------------------------------------------------------------
// StorageClient

StorageClient::StorageClient(AuthedHttp& http, QString origin, QString bucket)
    : _http(http), _origin(std::move(origin)), _bucket(std::move(bucket)), _network(new QNetworkAccessManager()) {}

StorageClient& StorageClient::instance() {
  // Never deleted, so references to it stay valid during shutdown too. The network manager belongs
  // to the thread that makes the first call, and requests must be started on that thread.
  static StorageClient* client = new StorageClient(AuthedHttp::instance(), FirebaseProjectConfig::storageRestOrigin(),
                                                   FirebaseProjectConfig::storageBucket());
  return *client;
}

StorageReference StorageClient::ref(const QString& path) const { return StorageReference(this, _bucket, path); }

StorageReference StorageClient::refFromURL(const QString& url) const {
  // Builds the exception without throwing it; the call sites throw.
  const auto invalid = [&url] {
    return StorageClientException(QStringLiteral("invalid-url"), QStringLiteral("Not a storage URL: ") + url);
  };
  if (url.startsWith(QStringLiteral("gs://"))) {
    const QString rest = url.mid(5);
    const QString bucket = rest.section(QLatin1Char('/'), 0, 0);
    if (bucket.isEmpty()) throw invalid();
    return StorageReference(this, bucket, rest.mid(bucket.size()));
  }
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || (parsed.scheme() != QStringLiteral("https") && parsed.scheme() != QStringLiteral("http")))
    throw invalid();
  // The path stays encoded so that an encoded "/" inside the object name is told from a separator.
  const QStringList segments = parsed.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
  // "/v0/b/x/o/a%2Fc.wav" splits into an empty segment, "v0", "b", "x", "o" and "a%2Fc.wav": six
  // in all. An unencoded slash in the object name would make seven and is refused. The last
  // segment may be empty, which means the root.
  if (segments.size() != 6 || !segments[0].isEmpty() || segments[1] != QStringLiteral("v0") ||
      segments[2] != QStringLiteral("b") || segments[3].isEmpty() || segments[4] != QStringLiteral("o"))
    throw invalid();
  // Decoding has to come after the split; only now does "a%2Fc.wav" become "a/c.wav".
  return StorageReference(this, QUrl::fromPercentEncoding(segments[3].toUtf8()),
                          QUrl::fromPercentEncoding(segments[5].toUtf8()));
}

// ---------------------------------------------------------------------------------------------
// StorageReference

StorageReference::StorageReference(const StorageClient* client, QString bucket, QString fullPath)
    : _client(client), _bucket(std::move(bucket)), _fullPath(normalizePath(fullPath)) {}

// Empty for the root.
QString StorageReference::name() const { return _fullPath.section(QLatin1Char('/'), -1); }

// The parent of "a/b" is "a", that of "a" is the root, and the root has none, so a loop over
// parents ends.
std::optional<StorageReference> StorageReference::parent() const {
  if (_fullPath.isEmpty()) return std::nullopt;
  const qsizetype slash = _fullPath.lastIndexOf(QLatin1Char('/'));
  return StorageReference(_client, _bucket, slash < 0 ? QString() : _fullPath.left(slash));
}

StorageReference StorageReference::root() const { return StorageReference(_client, _bucket, {}); }

StorageReference StorageReference::child(const QString& path) const {
  // At the root this gives a leading slash, and path may bring more; the constructor removes them.
  return StorageReference(_client, _bucket, _fullPath + QLatin1Char('/') + path);
}

Task<FullMetadata> StorageReference::getMetadata() const {
  const QUrl url = toUrl(storage_uri::objectUri(_client->_origin, _bucket, _fullPath));
  QNetworkAccessManager* network = _client->_network.get();
  // After the wait only this copy is used, not the reference itself.
  const QString path = _fullPath;
  const QByteArray verb("GET");
  const HttpResponse response = co_await signedExchange(_client->_http, network, url, path, verb);
  if (!response.isSuccess()) throw failure(response.statusCode, path);
  co_return metadataFrom(response.bodyBytes, path);
}

// A normal return always holds a value, empty for an empty object; a missing object is an
// exception, not nullopt.
Task<std::optional<QByteArray>> StorageReference::getData(qint64 maxSize) const {
  // Without "alt=media" the same address answers with the object's metadata, as getMetadata uses
  // it.
  const QUrl url = toUrl(storage_uri::objectUri(_client->_origin, _bucket, _fullPath) + QStringLiteral("?alt=media"));
  QNetworkAccessManager* network = _client->_network.get();
  const QString path = _fullPath;
  // Shared by this coroutine, the callback and the sink of each attempt, so the buffer lives as
  // long as any of them needs it.
  auto body = std::make_shared<QByteArray>();
  AuthedHttp::Request send = [network, url, body, maxSize, path](HttpHeaders headers) {
    return cappedDownload(*network, url, std::move(headers), body, maxSize, path);
  };
  const HttpResponse response = co_await sendSigned(_client->_http, url, path, std::move(send));
  // Must come before the bytes are returned, since after a failed answer the buffer holds the
  // error text.
  if (!response.isSuccess()) throw failure(response.statusCode, path);
  co_return *body;
}

Task<void> StorageReference::writeToFile(QString localPath, Progress onProgress) const {
  const QUrl url = toUrl(storage_uri::objectUri(_client->_origin, _bucket, _fullPath) + QStringLiteral("?alt=media"));
  QNetworkAccessManager* network = _client->_network.get();
  const QString path = _fullPath;
  // Next to the target, so the final rename stays within one directory.
  const QString partPath = localPath + QStringLiteral(".part");
  // The result is not needed: if the folder is missing, opening the part file fails and is
  // reported below.
  QDir().mkpath(QFileInfo(localPath).absolutePath());
  auto file = std::make_shared<QFile>(partPath);
  auto written = std::make_shared<qint64>(0);
  auto writeFailed = std::make_shared<bool>(false);

  try {
    AuthedHttp::Request send = [network, url, file, written, writeFailed, onProgress](HttpHeaders headers) {
      return downloadToFile(*network, url, std::move(headers), file, written, writeFailed, onProgress);
    };
    const HttpResponse response = co_await sendSigned(_client->_http, url, path, std::move(send));
    // Checked before the file is opened below, so that an error answer does not produce an empty
    // file.
    if (!response.isSuccess()) throw failure(response.statusCode, path);
    // A file that is still closed after a 2xx answer means no piece arrived: the object is empty,
    // and the file is created here so that the rename has something to move.
    if (*writeFailed || (!file->isOpen() && !openOwnerOnly(*file)))
      throw StorageClientException(QStringLiteral("unknown"), QStringLiteral("Cannot write ") + partPath);
    // QFile buffers its writes, so a full disk may show only here; close would not report it.
    if (!file->flush()) throw StorageClientException(QStringLiteral("unknown"), QStringLiteral("Cannot write ") + partPath);
    // Windows does not rename a file that is still open.
    file->close();

    // A stated length that was not reached means the transfer broke off.
    bool stated = false;
    const qint64 length = response.header("Content-Length").toLongLong(&stated);
    const QByteArray encoding = response.header("Content-Encoding").toLower();
    // With an encoding such as gzip, the stated length counts encoded bytes while written may
    // count decoded ones, so they are compared only for plain bodies. A plain answer that states
    // 1000 and delivers 600 fails.
    const bool plain = encoding.isEmpty() || encoding == "identity";
    if (stated && plain && length != *written) {
      throw StorageClientException(
          QStringLiteral("unknown"),
          QStringLiteral("Download of %1 ended after %2 of %3 bytes").arg(path).arg(*written).arg(length));
    }
    // One step that replaces an existing file, so the old one stays until the new one is there.
    std::error_code error;
    // UTF-16 paths keep non-ASCII file names intact whatever the narrow encoding is. The
    // error_code form does not throw on failure, so the cause can be wrapped in the storage
    // exception.
    std::filesystem::rename(std::filesystem::path(partPath.toStdU16String()),
                            std::filesystem::path(localPath.toStdU16String()), error);
    if (error) {
      throw StorageClientException(QStringLiteral("unknown"), QStringLiteral("Cannot move the download to %1: %2")
                                                                  .arg(localPath, QString::fromStdString(error.message())));
    }
  } catch (...) {
    // Every failure above ends here: the part file is closed first, since Windows cannot remove an
    // open one, and an existing file at localPath stays as it was.
    file->close();
    QFile::remove(partPath);
    throw;
  }
}

Task<FullMetadata> StorageReference::putData(QByteArray data, SettableMetadata metadata) const {
  // The empty path selects the in-memory branch of uploadBody; empty data is sent as an empty
  // object.
  UploadSource source{std::move(data), {}};
  FullMetadata stored = co_await upload(_client->_http, _client->_network.get(), _client->_origin, _bucket, _fullPath,
                                        std::move(source), std::move(metadata));
  co_return stored;
}

Task<FullMetadata> StorageReference::putString(QString text, SettableMetadata metadata) const {
  // No content type is set for text, so it is stored as application/octet-stream unless the
  // metadata names one.
  QByteArray bytes = text.toUtf8();
  FullMetadata stored = co_await putData(std::move(bytes), std::move(metadata));
  co_return stored;
}

Task<FullMetadata> StorageReference::putFile(QString localPath, SettableMetadata metadata) const {
  // Fails before any request for a missing file or a folder. It also stops an empty path, which
  // upload would take for in-memory bytes. The file can still vanish later, so uploadBody checks
  // again when it opens it.
  if (!QFileInfo(localPath).isFile()) {
    throw StorageClientException(QStringLiteral("unknown"),
                                 QStringLiteral("Cannot read %1 to upload it to %2").arg(localPath, _fullPath));
  }
  UploadSource source{{}, localPath};
  FullMetadata stored = co_await upload(_client->_http, _client->_network.get(), _client->_origin, _bucket, _fullPath,
                                        std::move(source), std::move(metadata));
  co_return stored;
}

// Reads members again after each wait, so this reference must live until the task ends. A failure
// on a later page discards the pages already gathered.
Task<ListResult> StorageReference::listAll() const {
  ListResult result;
  // The closing slash keeps "a" from matching "ab/x". With the delimiter, "a/1.wav" is listed as
  // an item under "a/", while "a/b/2.wav" appears only as the prefix "a/b/".
  const QString prefix = _fullPath.isEmpty() ? QString() : _fullPath + QLatin1Char('/');
  QNetworkAccessManager* network = _client->_network.get();
  QString pageToken;
  do {
    QString target = storage_uri::objectsUri(_client->_origin, _bucket) + QStringLiteral("?prefix=") +
                     storage_uri::encodeComponent(prefix) + QStringLiteral("&delimiter=%2F");
    if (!pageToken.isEmpty()) target += QStringLiteral("&pageToken=") + storage_uri::encodeComponent(pageToken);
    const QUrl url = toUrl(target);
    const QByteArray verb("GET");
    const HttpResponse response = co_await signedExchange(_client->_http, network, url, _fullPath, verb);
    if (!response.isSuccess()) throw failure(response.statusCode, _fullPath);
    const QJsonObject page = QJsonDocument::fromJson(response.bodyBytes).object();
    // The constructor drops the closing slash, so "a/b/" becomes a reference to "a/b" that can be
    // listed in turn.
    for (const QJsonValue& p : page.value(QStringLiteral("prefixes")).toArray())
      result.prefixes.append(StorageReference(_client, _bucket, p.toString()));
    for (const QJsonValue& item : page.value(QStringLiteral("items")).toArray()) {
      const QJsonObject o = item.toObject();
      // An item that names no bucket is taken to be in the one listed.
      const QString bucket = o.value(QStringLiteral("bucket")).toString(_bucket);
      result.items.append(StorageReference(_client, bucket, o.value(QStringLiteral("name")).toString()));
    }
    // A missing token reads as empty and ends the loop; the body runs at least once because the
    // first page needs no token.
    pageToken = page.value(QStringLiteral("nextPageToken")).toString();
  } while (!pageToken.isEmpty());
  co_return result;
}

Task<void> StorageReference::deleteObject() const {
  const QUrl url = toUrl(storage_uri::objectUri(_client->_origin, _bucket, _fullPath));
  QNetworkAccessManager* network = _client->_network.get();
  const QByteArray verb("DELETE");
  const HttpResponse response = co_await signedExchange(_client->_http, network, url, _fullPath, verb);
  // Deleting a missing object is therefore an error, "object-not-found", which a caller may want
  // to accept. The path is read after the wait, so this reference must live until then.
  if (!response.isSuccess()) throw failure(response.statusCode, _fullPath);
}

Task<QString> StorageReference::getDownloadURL() const {
  const QUrl url = toUrl(storage_uri::objectUri(_client->_origin, _bucket, _fullPath));
  QNetworkAccessManager* network = _client->_network.get();
  const QByteArray verb("GET");
  const HttpResponse response = co_await signedExchange(_client->_http, network, url, _fullPath, verb);
  if (!response.isSuccess()) throw failure(response.statusCode, _fullPath);
  // The tokens come as one comma-separated string in the object's metadata: "t1,t2" gives "t1". A
  // missing field gives an empty string and ends in the exception below.
  const QString tokens = QJsonDocument::fromJson(response.bodyBytes).object().value(QStringLiteral("downloadTokens")).toString();
  const QString first = tokens.section(QLatin1Char(','), 0, 0);
  if (first.isEmpty())
    throw StorageClientException(QStringLiteral("no-download-url"), QStringLiteral("Object %1 has no download token").arg(_fullPath));
  co_return storage_uri::objectUri(_client->_origin, _bucket, _fullPath) + QStringLiteral("?alt=media&token=") +
      storage_uri::encodeComponent(first);
}
