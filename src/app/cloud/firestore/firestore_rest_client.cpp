/*
 * Turns document reads, queries and writes into HTTP requests and their JSON answers back into
 * values. Each request checks its paths, builds a URL under the documents root, awaits the HTTP
 * client and throws on an error status; the bodies of reads are then decoded on a worker. Set, add
 * and delete all end in one commit routine, which encodes the whole list, sends it, and only after
 * success publishes the written paths to the local event stream.
 */
#include "cloud/firestore/firestore_rest_client.h"

#include <QRandomGenerator>

#include "base/async/on_worker.h"
#include "cloud_project_config.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/firestore/firestore_path.h"
#include "cloud/firestore/json_text_reader.h"
#include "cloud/http/authed_http.h"

namespace {

QString textOf(const OrderedJson& object, const char* key) {
  auto it = object.find(key);
  // A missing key and a value that is not a string both give a null string; optionalTextOf keeps
  // that case apart from an empty text.
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<QString> optionalTextOf(const OrderedJson& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// The fields of a document's answer (empty when it has none). Runs on a worker: a large answer
// takes long to read, and the event loop goes on meanwhile. Throws what the JSON library's parse
// throws for a body that is not JSON, and FormatError for a value nested too deeply.
DocMap documentFieldsFromBody(const QByteArray& body) {
  const OrderedJson document = json_text::parseOrdered(body);
  if (document.is_object()) {
    auto fields = document.find("fields");
    if (fields != document.end() && fields->is_object()) return FirestoreRestCodec::decodeFields(&*fields);
  }
  return DocMap();
}

// The documents of a query's answer in the server's order; on a worker, as above.
std::vector<FirestoreRestDocument> queryDocumentsFromBody(const QByteArray& body) {
  const OrderedJson rows = json_text::parseOrdered(body);
  std::vector<FirestoreRestDocument> out;
  if (!rows.is_array()) return out;
  for (const auto& row : rows) {
    // Rows that are not objects or hold no document, such as one with only a read time, are
    // skipped, so the result can be shorter than the array.
    if (!row.is_object()) continue;
    auto document = row.find("document");
    if (document != row.end() && document->is_object()) out.push_back(FirestoreRestClient::_documentFromJson(*document));
  }
  return out;
}

QString exceptionText(int statusCode, const std::optional<QString>& status, const std::optional<QString>& message) {
  // The two-argument form fills both places in one pass, so a "%3" inside the server's status text
  // is not taken for a placeholder.
  return QStringLiteral("FirestoreRestException(%1 %2: %3)")
      .arg(statusCode)
      .arg(status.value_or(QString()), message.value_or(QString()));
}

}  // namespace

// The base class is initialized first, so the text is built while both parameters still hold their
// values; the members move from them afterwards.
FirestoreRestException::FirestoreRestException(int statusCode, std::optional<QString> status,
                                               std::optional<QString> message)
    : AppException(exceptionText(statusCode, status, message)),
      _statusCode(statusCode),
      _status(std::move(status)),
      _message(std::move(message)) {}

FirestoreRestClient::FirestoreRestClient() : FirestoreRestClient(Options{}) {}

FirestoreRestClient::FirestoreRestClient(Options options) : _options(std::move(options)) {
  // Each default fills its own gap, so a caller can replace just one option. Project id and base
  // URL are functions called for every URL, so a changed value takes effect with the next request.
  if (!_options.http) _options.http = &AuthedHttp::instance();
  if (!_options.projectId) _options.projectId = [] { return QString::fromUtf8(build_config::kProjectId); };
  if (!_options.baseUrl) _options.baseUrl = [] { return CloudEndpoints::instance().firestoreBaseUrl(); };
}

FirestoreRestClient& FirestoreRestClient::instance() {
  // Created on first use and never deleted, so it stays usable while other static objects are
  // destroyed at exit.
  static FirestoreRestClient* client = new FirestoreRestClient();
  return *client;
}

QString FirestoreRestClient::_documentsRoot() const {
  return QStringLiteral("projects/%1/databases/(default)/documents").arg(_options.projectId());
}

QUrl FirestoreRestClient::_uri(const QStringList& resourceSegments, const QString& suffix) const {
  QString resource = _documentsRoot();
  // No segments means the root itself, so a suffix follows "documents" directly. {"users", "a b"}
  // gives "…/documents/users/a%20b".
  if (!resourceSegments.isEmpty()) resource += QLatin1Char('/') + firestore_path::encodeForUrl(resourceSegments);
  // The text is already encoded; parsing it as such keeps "%20" from becoming "%2520".
  return QUrl::fromEncoded((_options.baseUrl() + resource + suffix).toUtf8(), QUrl::StrictMode);
}

Task<std::optional<DocMap>> FirestoreRestClient::getDocument(QString path,
                                                             std::optional<std::chrono::milliseconds> inactivityTimeout) {
  const QStringList segments = firestore_path::documentSegments(path);
  const HttpResponse response = co_await _options.http->get(_uri(segments), inactivityTimeout);
  // This must come before the error check, which would throw for a 404 as for any other status
  // that is not a success.
  if (response.statusCode == 404) co_return std::nullopt;
  _throwIfError(response);
  // Nothing of this client is used once the answer is read: the client may be gone by then.
  Task<DocMap> decoding = onWorker([body = response.bodyBytes] { return documentFieldsFromBody(body); });
  DocMap fields = co_await std::move(decoding);
  co_return fields;
}

Task<std::vector<FirestoreRestDocument>> FirestoreRestClient::runQuery(
    FirestoreRestQuery query, std::optional<std::chrono::milliseconds> inactivityTimeout) {
  QStringList parent;
  // The parent must be a document path, so an even number of segments; without one the list stays
  // empty and the query runs at the root.
  if (query.parentPath) parent = firestore_path::documentSegments(*query.parentPath);
  firestore_path::checkSegment(query.collectionId);
  OrderedJson body = OrderedJson::object();
  body["structuredQuery"] = FirestoreRestCodec::encodeStructuredQuery(query, _documentsRoot());
  // For the parent "clinics/c1" the URL ends in "documents/clinics/c1:runQuery"; the collection id
  // is not part of it.
  const QUrl uri = _uri(parent, QStringLiteral(":runQuery"));

  const HttpResponse response = co_await _options.http->post(uri, QString::fromStdString(body.dump()), inactivityTimeout);
  _throwIfError(response);
  // Nothing of this client is used once the answer is read: the client may be gone by then.
  Task<std::vector<FirestoreRestDocument>> decoding =
      onWorker([body = response.bodyBytes] { return queryDocumentsFromBody(body); });
  std::vector<FirestoreRestDocument> documents = co_await std::move(decoding);
  co_return documents;
}

OrderedJson FirestoreRestClient::_write(const FirestoreRestWrite& write) const {
  // The name goes into the JSON body, so its segments are checked but not percent-encoded, unlike
  // those in a URL.
  const QString name = _documentsRoot() + QLatin1Char('/') + firestore_path::documentSegments(write.path).join(QLatin1Char('/'));
  OrderedJson out = OrderedJson::object();
  // A delete carries just the name; data and merge are not looked at.
  if (write.kind == FirestoreRestWrite::Kind::Delete) {
    out["delete"] = name.toStdString();
    return out;
  }
  // Encode first: a marker inside a list fails here, before anything is sent.
  OrderedJson update = OrderedJson::object();
  update["name"] = name.toStdString();
  update["fields"] = FirestoreRestCodec::encodeFields(write.data);
  out["update"] = std::move(update);
  // With a mask the server changes only the listed fields; without one the update replaces the
  // whole document.
  if (write.merge) {
    OrderedJson paths = OrderedJson::array();
    for (const auto& p : FirestoreRestCodec::mergeMaskPaths(write.data)) paths.push_back(p.toStdString());
    out["updateMask"] = OrderedJson::object();
    out["updateMask"]["fieldPaths"] = std::move(paths);
  }
  OrderedJson transforms = FirestoreRestCodec::serverTimestampTransforms(write.data);
  if (!transforms.empty()) out["updateTransforms"] = std::move(transforms);
  return out;
}

Task<void> FirestoreRestClient::setDocument(QString path, DocMap data, bool merge) {
  std::vector<FirestoreRestWrite> writes;
  writes.push_back(FirestoreRestWrite::set(std::move(path), std::move(data), merge));
  co_await commitWrites(std::move(writes));
}

Task<QString> FirestoreRestClient::addDocument(QString collectionPath, DocMap data) {
  // Called for its check alone. An odd count plus the new id gives the even count of a document
  // path: "clinics/c1/bookings" has 3 segments, the document 4.
  firestore_path::collectionSegments(collectionPath);
  const QString id = autoId();
  const QString documentPath = collectionPath + QLatin1Char('/') + id;
  co_await setDocument(documentPath, std::move(data), false);
  // Reached only after the commit succeeded; a failure leaves through the exception and gives no
  // id.
  co_return id;
}

Task<void> FirestoreRestClient::deleteDocument(QString path) {
  std::vector<FirestoreRestWrite> writes;
  writes.push_back(FirestoreRestWrite::remove(std::move(path)));
  co_await commitWrites(std::move(writes));
}

Task<void> FirestoreRestClient::commitWrites(std::vector<FirestoreRestWrite> writes) {
  // An empty list sends no request and publishes nothing.
  if (writes.empty()) co_return;
  OrderedJson list = OrderedJson::array();
  // The whole list is encoded before the request, so a bad path in the last write stops the
  // earlier ones too.
  for (const auto& w : writes) list.push_back(_write(w));
  co_await _commit(std::move(list));
  // A failed commit throws above, so no path is published for it. A path written twice is
  // published twice.
  for (const auto& w : writes) notifyWrite(w.path);
}

Task<void> FirestoreRestClient::_commit(OrderedJson writes) {
  OrderedJson body = OrderedJson::object();
  body["writes"] = std::move(writes);
  const QUrl uri = _uri({}, QStringLiteral(":commit"));
  const HttpResponse response = co_await _options.http->post(uri, QString::fromStdString(body.dump()));
  _throwIfError(response);
}

void FirestoreRestClient::notifyWrite(const QString& path) { _writeEvents.add(path); }

Stream<QString> FirestoreRestClient::writeEventsFor(const QString& pathPrefix) const {
  // The prefix is captured by value because the stream outlives this call. "users/u1" also matches
  // "users/u10"; a prefix ending in "/" limits the events to what lies below it.
  return _writeEvents.stream().where([pathPrefix](const QString& path) { return path.startsWith(pathPrefix); });
}

QString FirestoreRestClient::autoId() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id;
  id.reserve(20);
  auto* random = QRandomGenerator::system();
  while (id.size() < 20) {
    const quint32 byte = random->generate() & 0xFF;
    // 248 is 4 × 62, so each character has exactly four byte values: 247 gives index 61, the "9".
    // Taking 248 to 255 as well would give "A" to "H" a fifth.
    if (byte >= 248) continue;  // keeps the draw uniform over the 62 characters
    id += QLatin1Char(kAlphabet[byte % 62]);
  }
  return id;
}

void FirestoreRestClient::_throwIfError(const HttpResponse& response) {
  if (response.isSuccess()) return;
  std::optional<QString> status, message;
  const OrderedJson body = json_text::parseOrderedOrDiscarded(response.bodyBytes);
  // Points into `body`, so it is valid only as long as that value lives. It stays null for a body
  // that is neither an object nor an array, and the exception then carries the status code alone.
  const OrderedJson* error = nullptr;
  if (body.is_object()) {
    auto it = body.find("error");
    if (it != body.end()) error = &*it;
  } else if (body.is_array() && !body.empty() && body[0].is_object()) {
    // The error object may also come wrapped in an array, as [{"error": {…}}]; only the first
    // element is looked at.
    auto it = body[0].find("error");
    if (it != body[0].end()) error = &*it;
  }
  if (error && error->is_object()) {
    status = optionalTextOf(*error, "status");
    message = optionalTextOf(*error, "message");
  }
  throw FirestoreRestException(response.statusCode, std::move(status), std::move(message));
}

FirestoreRestDocument FirestoreRestClient::_documentFromJson(const OrderedJson& document) {
  const QString name = textOf(document, "name");
  static const QString marker = QStringLiteral("/documents/");
  // The first match ends the root, so a later "/documents/" belongs to the path itself.
  // "projects/p/databases/(default)/documents/users/u1" gives the path "users/u1" and the id "u1".
  const qsizetype at = name.indexOf(marker);
  FirestoreRestDocument out;
  // A name without the marker is kept whole as the path, so a document without a name gets an
  // empty path and id.
  out.path = at >= 0 ? name.mid(at + marker.size()) : name;
  out.id = out.path.section(QLatin1Char('/'), -1);
  auto fields = document.find("fields");
  if (fields != document.end() && fields->is_object()) out.data = FirestoreRestCodec::decodeFields(&*fields);
  return out;
}
