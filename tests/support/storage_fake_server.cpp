/*
 * Serves objects kept in memory over HTTP/1.1 on the loopback interface: upload, download,
 * metadata, delete and paged listing under `/v0/b/<bucket>/o`. Arriving bytes gather in a buffer
 * per connection, from which `onReadyRead` cuts one complete request at a time, logs it and passes
 * it to `handle`. `writeResponse` sends the result, and leaves bodies that exist only as a size to
 * `feedStream`, which produces them as the socket drains. While such a body is being sent, further
 * requests on that connection wait in the buffer. Objects and injected failures are looked up by
 * the same key of bucket and name.
 */
#include "storage_fake_server.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>
#include <map>

namespace {

// `feedStream` adds a chunk while less than the high-water mark is waiting in the socket, so less
// than 320 KiB is queued after it, however large the streamed object is.
constexpr qint64 kStreamChunk = 64 * 1024;
constexpr qint64 kStreamHighWater = 256 * 1024;

// Statuses without a case still get a valid status line: an injected 429 goes out as `429 Status`.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Converting to UTC first makes the text end in `Z`, whatever the local time zone of the process.
QString isoTime(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// The value of a parameter of a header such as `multipart/related; boundary="x"`.
QByteArray headerParameter(const QByteArray& header, const QByteArray& name) {
  // `name` must be given in lower case, since it is compared with the lowered part. The value is
  // cut from the part as it came, because the case of a boundary matters.
  for (QByteArray part : header.split(';')) {
    part = part.trimmed();
    if (part.toLower().startsWith(QByteArray(name + '='))) {
      QByteArray value = part.mid(name.size() + 1).trimmed();
      // Quotes come off only as a pair, so `"x"` gives `x`, and a single stray quote stays in the
      // value.
      if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
      return value;
    }
  }
  return {};
}

struct Part {
  QMap<QByteArray, QByteArray> headers;
  QByteArray content;
};

// Splits a multipart body at its boundary; none when it is malformed.
std::optional<QList<Part>> splitMultipart(const QByteArray& body, const QByteArray& boundary) {
  // With an empty boundary the delimiter would be just `--`, which could match inside the data.
  if (boundary.isEmpty()) return std::nullopt;
  const QByteArray delimiter = "--" + boundary;
  QList<Part> parts;
  qsizetype pos = body.indexOf(delimiter);
  if (pos < 0) return std::nullopt;
  while (true) {
    // At the top of each round `pos` stands on a delimiter. For boundary `b` and the body
    // `--b\r\nH: v\r\n\r\nhi\r\n--b--`, it moves to 3, then to 5 after the line break; the next
    // delimiter's line break is at 15, which leaves `H: v` as head and `hi` as content. `pos`
    // becomes 17, then 20, where `--` ends the list.
    pos += delimiter.size();
    if (body.mid(pos, 2) == "--") return parts;  // closing delimiter
    if (body.mid(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    // The line break before a delimiter belongs to the delimiter, so it is searched for along with
    // it and stays out of the content.
    const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), pos);
    if (next < 0) return std::nullopt;
    const QByteArray raw = body.mid(pos, next - pos);
    // A part without an empty line is taken as content alone, with no headers.
    const qsizetype split = raw.indexOf("\r\n\r\n");
    Part part;
    const QByteArray head = split < 0 ? QByteArray() : raw.left(split);
    part.content = split < 0 ? raw : raw.mid(split + 4);
    for (const QByteArray& line : head.split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0) part.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    parts.append(part);
    pos = next + 2;
  }
}

}  // namespace

// What is known of one socket between two reads. `buffer` holds bytes not yet consumed, which can
// include the start of a following request; the other fields describe the request being read or
// the body being streamed. The record belongs to `_connections` and is deleted when the socket
// disconnects or the server is destroyed.
struct StorageFakeServer::Connection {
  QByteArray buffer;
  bool haveHead = false;
  Request current;
  qint64 contentLength = 0;
  bool chunked = false;
  qint64 streamRemaining = 0;  // body bytes of a streamed response still to write
  bool closeAfterStream = false;
};

// Generations count up from the clock in milliseconds times 1000, so they start as large numbers
// and grow with each stored object.
StorageFakeServer::StorageFakeServer(QObject* parent)
    : QObject(parent), _server(new QTcpServer(this)), _nextGeneration(QDateTime::currentMSecsSinceEpoch() * 1000) {
  connect(_server, &QTcpServer::newConnection, this, &StorageFakeServer::onNewConnection);
}

StorageFakeServer::~StorageFakeServer() { qDeleteAll(_connections); }

// Port 0 lets the system choose a free port, which `port` and `hostPort` then report.
bool StorageFakeServer::listen(const QHostAddress& address, quint16 port) {
  if (!address.isLoopback()) return false;
  return _server->listen(address, port);
}

quint16 StorageFakeServer::port() const { return _server->serverPort(); }

QString StorageFakeServer::hostPort() const {
  return QStringLiteral("%1:%2").arg(_server->serverAddress().toString()).arg(port());
}

QString StorageFakeServer::origin() const { return QStringLiteral("http://") + hostPort(); }

// The line break keeps the two parts apart: without it, bucket `ab` with name `c` and bucket `a`
// with name `bc` would share a key.
QString StorageFakeServer::key(const QString& bucket, const QString& name) { return bucket + QLatin1Char('\n') + name; }

void StorageFakeServer::putObject(const QString& bucket, const QString& name, const QByteArray& data,
                                  const QString& contentType, const QList<QPair<QString, QString>>& customMetadata) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  Object object;
  // Replacing an object keeps only its creation time; the rest is built anew, including the
  // generation and the download token.
  if (auto existing = _objects.constFind(key(bucket, name)); existing != _objects.cend()) {
    object.timeCreated = existing->timeCreated;
  } else {
    object.timeCreated = now;
  }
  object.bucket = bucket;
  object.name = name;
  object.data = data;
  object.contentType = contentType;
  object.customMetadata = customMetadata;
  object.generation = ++_nextGeneration;
  object.updated = now;
  // Each write makes a new token, so a download that still carries the token of the replaced
  // object is answered with 403.
  object.downloadTokens = QUuid::createUuid().toString(QUuid::WithoutBraces);
  _objects.insert(key(bucket, name), object);
}

// Stores no bytes, only a size; `feedStream` makes up the content when the object is downloaded.
void StorageFakeServer::putStreamingObject(const QString& bucket, const QString& name, qint64 size) {
  putObject(bucket, name, {});
  _objects[key(bucket, name)].streamedSize = size;
}

std::optional<StorageFakeServer::Object> StorageFakeServer::object(const QString& bucket, const QString& name) const {
  auto it = _objects.constFind(key(bucket, name));
  if (it == _objects.cend()) return std::nullopt;
  return *it;
}

// `tokens` may list several, separated by commas. An empty string takes them away: the metadata
// then has no token field, and a request that carries a token is denied. An unknown object is
// ignored.
void StorageFakeServer::setDownloadTokens(const QString& bucket, const QString& name, const QString& tokens) {
  auto it = _objects.find(key(bucket, name));
  if (it != _objects.end()) it->downloadTokens = tokens;
}

// The failure is not used up: it answers each request for this object, uploads included, until
// `reset`. The object need not exist, and listings are not affected.
void StorageFakeServer::failObject(const QString& bucket, const QString& name, int status) {
  _failures.insert(key(bucket, name), status);
}

// A page must hold at least one entry, or a listing could never move past its first page.
void StorageFakeServer::setPageSize(int pageSize) { _pageSize = qMax(1, pageSize); }

// The generation counter and the open connections are kept, so objects stored after a reset still
// get higher generations than those before it.
void StorageFakeServer::reset() {
  _objects.clear();
  _failures.clear();
  _requests.clear();
  _pageSize = 1000;
  _streamedBytes = 0;
}

void StorageFakeServer::onNewConnection() {
  // One signal can stand for several waiting connections, so the queue is emptied each time.
  while (QTcpSocket* socket = _server->nextPendingConnection()) {
    _connections.insert(socket, new Connection);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feedStream(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      // Taking the entry out first lets later lookups of this socket find null instead of a
      // deleted record. The socket itself is deleted later because its own signal is still
      // running.
      delete _connections.take(socket);
      socket->deleteLater();
    });
  }
}

void StorageFakeServer::onReadyRead(QTcpSocket* socket) {
  Connection* c = _connections.value(socket);
  if (!c) return;
  c->buffer += socket->readAll();
  // One read can bring several requests, so the loop goes on until the buffer holds no complete
  // one. It stops while a streamed body is outstanding, since the next response must not be
  // written into the middle of it.
  while (c->streamRemaining == 0) {
    if (!c->haveHead) {
      const qsizetype end = c->buffer.indexOf("\r\n\r\n");
      // The head can arrive in pieces; nothing is consumed until its empty line is there.
      if (end < 0) return;
      const QList<QByteArray> lines = c->buffer.left(end).split('\n');
      c->buffer.remove(0, end + 4);
      const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
      // Method, target and version are required. Anything else closes the connection without a
      // response and without an entry in the request log.
      if (requestLine.size() != 3) {
        socket->disconnectFromHost();
        return;
      }
      c->current = Request{requestLine[0], requestLine[1], {}, {}};
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Names are stored in lower case, so the lookups below work whatever case the client
        // wrote.
        if (colon > 0) c->current.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
      }
      c->chunked = c->current.headers.value("transfer-encoding").toLower().contains("chunked");
      // A missing or unreadable length counts as 0, and the request then has an empty body.
      c->contentLength = c->current.headers.value("content-length", "0").toLongLong();
      c->haveHead = true;
    }
    if (c->chunked) {
      // Decode the whole chunked body once it has arrived.
      QByteArray body;
      qsizetype pos = 0;
      bool complete = false;
      // Each read decodes again from the start of the buffer, which stays untouched until the last
      // chunk is in. For `5\r\nhello\r\n0\r\n\r\n`, the first size line ends at 1 and the data
      // runs from 3 to 8, so `pos` becomes 10; there the zero chunk's line ends at 11, and `pos`
      // becomes 15, the full length.
      while (true) {
        const qsizetype lineEnd = c->buffer.indexOf("\r\n", pos);
        if (lineEnd < 0) break;
        bool ok = false;
        // The size is hexadecimal and may be followed by an extension after a semicolon: `1a;x=1`
        // means 26 bytes.
        const qint64 size = c->buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok) {
          socket->disconnectFromHost();
          return;
        }
        if (size == 0) {
          // The search starts at the line break of the size line itself, so it matches at once
          // when no trailers follow. Trailers, if there are some, are skipped.
          const qsizetype trailerEnd = c->buffer.indexOf("\r\n\r\n", lineEnd);
          if (trailerEnd < 0 && c->buffer.mid(lineEnd, 4) != "\r\n\r\n") break;
          pos = (trailerEnd < 0 ? lineEnd : trailerEnd) + 4;
          complete = true;
          break;
        }
        // The line break after the data must have arrived too, since `pos` steps over it.
        if (c->buffer.size() < lineEnd + 2 + size + 2) break;
        body += c->buffer.mid(lineEnd + 2, size);
        pos = lineEnd + 2 + size + 2;
      }
      if (!complete) return;
      // Only this request's bytes go; those after it belong to the next one.
      c->buffer.remove(0, pos);
      c->current.body = body;
    } else {
      if (c->buffer.size() < c->contentLength) return;
      c->current.body = c->buffer.left(c->contentLength);
      c->buffer.remove(0, c->contentLength);
    }
    // Must come before the response is written: `writeResponse` can lead through `feedStream` back
    // into this method, which then reads the next head into `current`. The copy in `request` is
    // not touched by that.
    c->haveHead = false;
    const Request request = c->current;
    _requests.append(request);
    // Connections stay open unless the client asks for a close, as is the rule in HTTP/1.1.
    const bool keepAlive = request.headers.value("connection").toLower() != "close";
    writeResponse(socket, handle(request), keepAlive);
    if (_connections.value(socket) != c) return;  // the connection closed meanwhile
  }
}

void StorageFakeServer::writeResponse(QTcpSocket* socket, const Response& response, bool keepAlive) {
  Connection* c = _connections.value(socket);
  // A `streamSize` of zero or more marks a streamed response, and a negative one an ordinary body.
  const qint64 length = response.streamSize >= 0 ? response.streamSize : response.body.size();
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  // A 204 response has no body, so it carries neither a type nor a length.
  if (response.status != 204) {
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
  }
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  socket->write(head);
  // The closing is left to `feedStream`, because the body is not yet fully written when this
  // method returns. A streamed size of 0 has nothing to feed and takes the ordinary path below.
  if (response.streamSize > 0 && c) {
    c->streamRemaining = response.streamSize;
    c->closeAfterStream = !keepAlive;
    feedStream(socket);
    return;
  }
  if (response.status != 204) socket->write(response.body);
  // The socket first sends what is still queued and then closes, so the response is not cut off.
  if (!keepAlive) socket->disconnectFromHost();
}

void StorageFakeServer::feedStream(QTcpSocket* socket) {
  Connection* c = _connections.value(socket);
  // The signal that leads here also comes after ordinary responses, which have nothing left to
  // stream.
  if (!c || c->streamRemaining == 0) return;
  static const QByteArray chunk(kStreamChunk, 'x');
  // For a stream of 300 KiB, with nothing drained meanwhile, the first call queues four chunks of
  // 64 KiB and stops with 44 KiB left. Those follow on a later `bytesWritten`, once the queue is
  // below the mark.
  while (c->streamRemaining > 0 && socket->bytesToWrite() < kStreamHighWater) {
    const qint64 n = qMin(c->streamRemaining, kStreamChunk);
    socket->write(chunk.constData(), n);
    c->streamRemaining -= n;
    _streamedBytes += n;
  }
  if (c->streamRemaining == 0) {
    if (c->closeAfterStream) {
      socket->disconnectFromHost();
    } else if (!c->buffer.isEmpty()) {
      onReadyRead(socket);
    }
  }
}

StorageFakeServer::Response StorageFakeServer::error(int status, const QString& message) {
  Response r;
  r.status = status;
  QJsonObject inner{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}};
  // The body has the form `{"error":{"code":404,"message":"..."}}`, with the code repeating the
  // HTTP status.
  r.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), inner}}).toJson(QJsonDocument::Compact);
  return r;
}

StorageFakeServer::Response StorageFakeServer::handle(const Request& request) {
  const qsizetype q = request.rawTarget.indexOf('?');
  const QByteArray path = q < 0 ? request.rawTarget : request.rawTarget.left(q);
  const QUrlQuery query(QString::fromUtf8(q < 0 ? QByteArray() : request.rawTarget.mid(q + 1)));
  // The object name is one path segment: a "/" inside it must arrive as %2F.
  const QList<QByteArray> segments = path.split('/');
  // `/v0/b/x/o` splits into five segments, the first one empty, and an object name makes a sixth.
  // `a%2Fb` is still one segment at this point and is decoded only afterwards, while a bare `a/b`
  // makes seven and is refused.
  if (segments.size() < 5 || segments.size() > 6 || !segments[0].isEmpty() || segments[1] != "v0" ||
      segments[2] != "b" || segments[4] != "o" || segments[3].isEmpty()) {
    return error(400, QStringLiteral("Invalid HTTP method/URL pair."));
  }
  const QString bucket = QUrl::fromPercentEncoding(segments[3]);
  if (segments.size() == 6) {
    const QString name = QUrl::fromPercentEncoding(segments[5]);
    // A trailing slash after `o` gives an empty sixth segment, which is an error and not a
    // listing.
    if (name.isEmpty()) return error(400, QStringLiteral("Invalid object name."));
    return handleObject(request, bucket, name, query);
  }
  if (request.method == "GET") return handleList(bucket, query);
  if (request.method == "POST") return handleUpload(request, bucket, query);
  return error(405, QStringLiteral("Invalid HTTP method/URL pair."));
}

StorageFakeServer::Response StorageFakeServer::handleObject(const Request& request, const QString& bucket,
                                                           const QString& name, const QUrlQuery& query) {
  // Comes before the lookup, so an injected failure also answers for an object that does not
  // exist, and a delete that fails this way leaves the object in place.
  if (auto failure = _failures.constFind(key(bucket, name)); failure != _failures.cend())
    return error(*failure, QStringLiteral("Injected failure."));
  auto it = _objects.find(key(bucket, name));
  if (it == _objects.end()) return error(404, QStringLiteral("Not Found.  Could not get object"));

  if (request.method == "DELETE") {
    _objects.erase(it);
    Response r;
    r.status = 204;
    return r;
  }
  if (request.method != "GET") return error(405, QStringLiteral("Invalid HTTP method/URL pair."));
  // Without `alt=media` the request asks for the object's description, not for its bytes.
  if (query.queryItemValue(QStringLiteral("alt")) != QStringLiteral("media")) {
    Response r;
    r.body = metadataJson(*it);
    return r;
  }
  // A token is compared only when the request carries one. It must equal one entry of the
  // comma-separated list; empty entries are dropped, so an empty token matches none.
  if (query.hasQueryItem(QStringLiteral("token"))) {
    const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (!it->downloadTokens.split(QLatin1Char(','), Qt::SkipEmptyParts).contains(token))
      return error(403, QStringLiteral("Permission denied."));
  }
  Response r;
  r.contentType = it->contentType.toUtf8();
  if (it->streamedSize >= 0) {
    r.streamSize = it->streamedSize;
  } else {
    r.body = it->data;
  }
  return r;
}

StorageFakeServer::Response StorageFakeServer::handleUpload(const Request& request, const QString& bucket,
                                                           const QUrlQuery& query) {
  QString name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
  QString contentType = QString::fromUtf8(request.headers.value("content-type"));
  QList<QPair<QString, QString>> custom;
  // These values stand for a plain upload: the whole body is the data, named by the query and
  // typed by the header. A multipart upload replaces them below.
  QByteArray data = request.body;

  if (request.headers.value("x-goog-upload-protocol").toLower() == "multipart") {
    const auto parts = splitMultipart(request.body, headerParameter(request.headers.value("content-type"), "boundary"));
    // The order is fixed: the JSON metadata first, then the data.
    if (!parts || parts->size() != 2) return error(400, QStringLiteral("Malformed multipart upload."));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(parts->at(0).content, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
      return error(400, QStringLiteral("Upload metadata is not a JSON object."));
    const QJsonObject metadata = doc.object();
    // The name in the query wins; the one in the metadata is used only when the query has none.
    if (name.isEmpty()) name = metadata.value(QStringLiteral("name")).toString();
    contentType = metadata.value(QStringLiteral("contentType")).toString();
    // The request's own header describes the multipart wrapping, so the type comes from the
    // metadata, then from the data part, and last from the default below.
    if (contentType.isEmpty()) contentType = QString::fromUtf8(parts->at(1).headers.value("content-type"));
    const QJsonObject customObject = metadata.value(QStringLiteral("metadata")).toObject();
    for (auto i = customObject.begin(); i != customObject.end(); ++i) custom.append({i.key(), i.value().toString()});
    data = parts->at(1).content;
  }
  if (name.isEmpty()) return error(400, QStringLiteral("Missing object name."));
  // Checked once the name is known and before storing, so a failed upload leaves an earlier object
  // of that name unchanged.
  if (auto failure = _failures.constFind(key(bucket, name)); failure != _failures.cend())
    return error(*failure, QStringLiteral("Injected failure."));
  if (contentType.isEmpty()) contentType = QStringLiteral("application/octet-stream");
  putObject(bucket, name, data, contentType, custom);
  Response r;
  // Read back from the store, so that the answer carries the generation, times and token just
  // assigned.
  r.body = metadataJson(_objects.value(key(bucket, name)));
  return r;
}

StorageFakeServer::Response StorageFakeServer::handleList(const QString& bucket, const QUrlQuery& query) {
  const QString prefix = query.queryItemValue(QStringLiteral("prefix"), QUrl::FullyDecoded);
  const QString delimiter = query.queryItemValue(QStringLiteral("delimiter"), QUrl::FullyDecoded);
  // The page token is the last name of the previous page in URL-safe Base64. Without one, `after`
  // is empty and the listing starts at the beginning.
  const QString after = QString::fromUtf8(QByteArray::fromBase64(
      query.queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded).toLatin1(), QByteArray::Base64UrlEncoding));
  int max = _pageSize;
  // Kept between 1 and the page size: with a page size of 1000, a request for 5000 gives 1000, and
  // 0 or a text that is no number gives 1.
  if (query.hasQueryItem(QStringLiteral("maxResults")))
    max = qBound(1, query.queryItemValue(QStringLiteral("maxResults")).toInt(), _pageSize);

  std::map<QString, bool> entries;  // name → is a prefix; sorted
  for (const Object& object : _objects) {
    if (object.bucket != bucket || !object.name.startsWith(prefix)) continue;
    // With prefix `a/` and delimiter `/`, `a/x` has the rest `x` and is listed as an item. `a/b/1`
    // and `a/b/2` have the rests `b/1` and `b/2`, are cut after `b/`, and fall together in the
    // single entry `a/b/`.
    const QString rest = object.name.mid(prefix.size());
    const qsizetype cut = delimiter.isEmpty() ? -1 : rest.indexOf(delimiter);
    if (cut >= 0) {
      entries[prefix + rest.left(cut + delimiter.size())] = true;
    } else {
      entries[object.name] = false;
    }
  }
  QJsonArray prefixes;
  QJsonArray items;
  QString last;
  int count = 0;
  bool more = false;
  for (const auto& [name, isPrefix] : entries) {
    // The entries are sorted by name, so skipping up to and including the last name resumes right
    // after the previous page, even if that name has been deleted since.
    if (!after.isEmpty() && name <= after) continue;
    // Tested before adding, so `more` means that a further entry really exists: with a limit of 3,
    // three entries give no token, and four give the token of the third.
    if (count == max) {
      more = true;
      break;
    }
    if (isPrefix) {
      prefixes.append(name);
    } else {
      items.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("bucket"), bucket}});
    }
    // Prefixes and items count together towards the limit, and either kind can be the one the next
    // page resumes after.
    last = name;
    ++count;
  }
  QJsonObject body{{QStringLiteral("prefixes"), prefixes}, {QStringLiteral("items"), items}};
  if (more) {
    body.insert(QStringLiteral("nextPageToken"),
                QString::fromLatin1(last.toUtf8().toBase64(QByteArray::Base64UrlEncoding)));
  }
  Response r;
  r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  return r;
}

QByteArray StorageFakeServer::metadataJson(const Object& object) const {
  const qint64 size = object.streamedSize >= 0 ? object.streamedSize : object.data.size();
  // The download name is the part after the last slash: `a/b.txt` gives `b.txt`.
  const QString fileName = object.name.section(QLatin1Char('/'), -1);
  // The 64-bit numbers are written as strings, because a JSON reader that uses doubles would round
  // values above 2^53.
  QJsonObject json{
      {QStringLiteral("name"), object.name},
      {QStringLiteral("bucket"), object.bucket},
      {QStringLiteral("generation"), QString::number(object.generation)},
      {QStringLiteral("metageneration"), QString::number(object.metageneration)},
      {QStringLiteral("contentType"), object.contentType},
      {QStringLiteral("timeCreated"), isoTime(object.timeCreated)},
      {QStringLiteral("updated"), isoTime(object.updated)},
      {QStringLiteral("storageClass"), QStringLiteral("STANDARD")},
      {QStringLiteral("size"), QString::number(size)},
      {QStringLiteral("md5Hash"),
       QString::fromLatin1(QCryptographicHash::hash(object.data, QCryptographicHash::Md5).toBase64())},
      {QStringLiteral("contentEncoding"), QStringLiteral("identity")},
      {QStringLiteral("contentDisposition"),
       QString(QStringLiteral("inline; filename*=utf-8''") + QString::fromLatin1(QUrl::toPercentEncoding(fileName)))},
  };
  // The token and the custom metadata are left out when empty, so a client sees a missing field
  // and not an empty one.
  if (!object.downloadTokens.isEmpty()) json.insert(QStringLiteral("downloadTokens"), object.downloadTokens);
  if (!object.customMetadata.isEmpty()) {
    QJsonObject custom;
    for (const auto& [k, v] : object.customMetadata) custom.insert(k, v);
    json.insert(QStringLiteral("metadata"), custom);
  }
  return QJsonDocument(json).toJson(QJsonDocument::Compact);
}
