// The document database over its REST v1 interface: read a document, run a structured query,
// write (set, add, delete) in commits, and a local stream of the paths written through this client
// so that polled watches of those paths refresh at once.
//
// Paths are relative to the documents root, without a leading slash ("users/<uid>",
// "clinics/<clinic id>/bookings"). Every segment is checked (firestore_path) and percent-encoded in
// the request URL. Requests carry no API key: AuthedHttp signs them.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <chrono>
#include <optional>
#include <vector>

#include "base/async/stream.h"
#include "base/async/task.h"
#include "cloud/firestore/doc_value.h"
#include "base/errors/app_exception.h"
#include "cloud/firestore/firestore_rest_codec.h"
#include "cloud/http/http_exchange.h"

class AuthedHttp;

// A row of a query result.
struct FirestoreRestDocument {
  DocMap data;
  QString id;    // the last segment of the path
  QString path;  // relative to the documents root
  bool operator==(const FirestoreRestDocument&) const = default;
};

// A write of a commit: a set (whole, or merged by the mask of its data) or a delete.
struct FirestoreRestWrite {
  enum class Kind { Set, Delete };
  Kind kind = Kind::Set;
  QString path;
  DocMap data;
  bool merge = false;

  static FirestoreRestWrite set(QString path, DocMap data, bool merge = false) {
    return {Kind::Set, std::move(path), std::move(data), merge};
  }
  static FirestoreRestWrite remove(QString path) { return {Kind::Delete, std::move(path), {}, false}; }
};

// A non-2xx answer, with the "status" and "message" of the server's error object when it had one.
class FirestoreRestException : public AppException {
 public:
  FirestoreRestException(int statusCode, std::optional<QString> status, std::optional<QString> message);
  int statusCode() const { return _statusCode; }
  const std::optional<QString>& status() const { return _status; }
  const std::optional<QString>& errorMessage() const { return _message; }

 private:
  int _statusCode;
  std::optional<QString> _status;
  std::optional<QString> _message;
};

class FirestoreRestClient {
 public:
  struct Options {
    AuthedHttp* http = nullptr;             // default: AuthedHttp::instance()
    std::function<QString()> projectId;     // default: the build's project id
    std::function<QString()> baseUrl;       // "<scheme>://<host>/v1/"; default: CloudEndpoints
  };

  FirestoreRestClient();
  explicit FirestoreRestClient(Options options);
  FirestoreRestClient(const FirestoreRestClient&) = delete;
  FirestoreRestClient& operator=(const FirestoreRestClient&) = delete;

  static FirestoreRestClient& instance();

  // The document's fields (empty when it has none), or none when it does not exist.
  // `inactivityTimeout` (of reads): the request's own instead of the HTTP client's.
  Task<std::optional<DocMap>> getDocument(QString path,
                                          std::optional<std::chrono::milliseconds> inactivityTimeout = std::nullopt);
  // The matching documents in the server's order.
  Task<std::vector<FirestoreRestDocument>> runQuery(
      FirestoreRestQuery query, std::optional<std::chrono::milliseconds> inactivityTimeout = std::nullopt);
  // Writes the document whole, or with merge only the fields of the data's mask; fields holding
  // FirestoreRestServerTimestamp get the server's time of the request. Then publishes the path.
  Task<void> setDocument(QString path, DocMap data, bool merge = false);
  // Creates a document with a new id under the collection; gives the id.
  Task<QString> addDocument(QString collectionPath, DocMap data);
  // Deletes the document, then publishes the path.
  Task<void> deleteDocument(QString path);
  // Several writes in one atomic commit; after it succeeded each written path is published in order.
  Task<void> commitWrites(std::vector<FirestoreRestWrite> writes);

  // Publishes a path without any request (a change made elsewhere, e.g. by a callable function).
  void notifyWrite(const QString& path);
  // The write events whose path starts with the prefix (plain text test), delivered on a later turn
  // of the event loop; a listener sees only events published after it started listening.
  Stream<QString> writeEventsFor(const QString& pathPrefix) const;

  // A new document id: 20 characters of [A-Za-z0-9] from a secure random source.
  static QString autoId();

  // Inner steps, public for tests.
  QString _documentsRoot() const;
  QUrl _uri(const QStringList& resourceSegments, const QString& suffix = {}) const;
  OrderedJson _write(const FirestoreRestWrite& write) const;
  Task<void> _commit(OrderedJson writes);
  static void _throwIfError(const HttpResponse& response);
  static FirestoreRestDocument _documentFromJson(const OrderedJson& document);

 private:
  Options _options;
  StreamController<QString> _writeEvents = StreamController<QString>::asyncBroadcast();
};
