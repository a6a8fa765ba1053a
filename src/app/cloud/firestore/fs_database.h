// The document-database client of the repositories (the choice of their `useCloudSdk` predicate):
// references to collections and documents, reads, writes (set whole or merged, add with a new id,
// delete, batched writes), server timestamps, queries with equality and range filters, order and
// limit, and live snapshots. It is a thin layer over FirestoreRestClient: snapshots are polled
// watches that also refresh at once after a write made through the same REST client. A poll that
// gets no answer is given up after at most two intervals (see PolledStream), and its request ends
// after three intervals without data (pollRequestTimeout), so that a peer that hangs stalls no
// watch for long.
//
// References are built one segment at a time (db.collection("clinics").doc(clinicId)
// .collection("bookings")); a segment that is empty, "." or "..", holds "/" or has the reserved
// form "__…__" is refused with InvalidFirestorePathException.
#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

#include "base/async/periodic_timer.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "cloud/firestore/doc_value.h"
#include "cloud/firestore/firestore_rest_codec.h"
#include "cloud/firestore/firestore_rest_client.h"

class FsDatabase;
class FsCollectionRef;

namespace FsFieldValue {
// The marker of a field that the server sets to the time of the request (maps only, not lists).
inline DocValue serverTimestamp() { return DocValue(FirestoreRestServerTimestamp{}); }
}  // namespace FsFieldValue

class FsDocumentSnapshot;

class FsDocumentRef {
 public:
  QString id() const;
  const QString& path() const { return _path; }
  FsCollectionRef parent() const;
  FsCollectionRef collection(const QString& collectionId) const;

  Task<FsDocumentSnapshot> get() const;
  // Writes the whole document, or with merge only the given fields (nested maps merged key by key).
  Task<void> set(DocMap data, bool merge = false) const;
  Task<void> remove() const;
  // The document now and after every change (polled; at once after a write through this client).
  // A failure before the first snapshot is an error event; later failures are retried quietly.
  Stream<FsDocumentSnapshot> snapshots() const;

  bool operator==(const FsDocumentRef& other) const { return _path == other._path; }

 private:
  Task<FsDocumentSnapshot> read(std::optional<std::chrono::milliseconds> inactivityTimeout) const;

  friend class FsCollectionRef;
  friend class FsDatabase;
  FsDocumentRef(FsDatabase* db, QString path) : _db(db), _path(std::move(path)) {}
  FsDatabase* _db;
  QString _path;
};

class FsDocumentSnapshot {
 public:
  QString id() const;
  const QString& path() const { return _path; }
  bool exists() const { return _exists; }
  // The fields; empty when the document does not exist.
  const DocMap& data() const { return _data; }
  // A top-level field; none when absent.
  DocValue get(const QString& field) const { return _data.value(field); }

  bool operator==(const FsDocumentSnapshot& other) const {
    return _path == other._path && _exists == other._exists && _data == other._data;
  }

 private:
  friend class FsDocumentRef;
  friend class FsQuery;
  FsDocumentSnapshot(QString path, bool exists, DocMap data)
      : _path(std::move(path)), _exists(exists), _data(std::move(data)) {}
  QString _path;
  bool _exists = false;
  DocMap _data;
};

struct FsQuerySnapshot {
  std::vector<FsDocumentSnapshot> docs;  // in the query's order
  qsizetype size() const { return static_cast<qsizetype>(docs.size()); }
  bool isEmpty() const { return docs.empty(); }
  bool operator==(const FsQuerySnapshot&) const = default;
};

enum class FsFilterOp { Equal, LessThan, LessThanOrEqual, GreaterThan, GreaterThanOrEqual };

class FsQuery {
 public:
  // Filters combine with AND; a dotted field path names a nested field.
  FsQuery where(const QString& fieldPath, FsFilterOp op, DocValue value) const;
  FsQuery whereEqualTo(const QString& fieldPath, DocValue value) const {
    return where(fieldPath, FsFilterOp::Equal, std::move(value));
  }
  FsQuery orderBy(const QString& fieldPath, bool descending = false) const;
  FsQuery limit(qint64 count) const;
  // Results begin after `document` in the query's order (call after orderBy). The order ends with
  // the document name, in the direction of the last order, so that equal values do not repeat or
  // skip a document across pages. A document without a value for an ordered field raises
  // ArgumentError.
  FsQuery startAfter(const FsDocumentSnapshot& document) const;

  Task<FsQuerySnapshot> get() const;
  // The result now and after every change (polled; at once after a write under the collection
  // through this client).
  Stream<FsQuerySnapshot> snapshots() const;

  // The collection queried, relative to the documents root.
  const QString& collectionPath() const { return _collectionPath; }
  const FirestoreRestQuery& restQuery() const { return _query; }

 protected:
  Task<FsQuerySnapshot> read(std::optional<std::chrono::milliseconds> inactivityTimeout) const;

  FsQuery(FsDatabase* db, QString collectionPath);
  FsDatabase* _db;
  QString _collectionPath;
  FirestoreRestQuery _query;
};

class FsCollectionRef : public FsQuery {
 public:
  QString id() const { return _query.collectionId; }
  const QString& path() const { return _collectionPath; }
  // The document with that id (one segment).
  FsDocumentRef doc(const QString& documentId) const;
  // A new document with a generated id (nothing is written).
  FsDocumentRef doc() const;
  // Writes a new document with a generated id and gives its reference.
  Task<FsDocumentRef> add(DocMap data) const;
  // The document that holds this collection; none at the top level.
  std::optional<FsDocumentRef> parent() const;

 private:
  friend class FsDatabase;
  friend class FsDocumentRef;
  FsCollectionRef(FsDatabase* db, QString path) : FsQuery(db, std::move(path)) {}
};

// Writes committed together, atomically, in the order they were added.
class FsWriteBatch {
 public:
  FsWriteBatch& set(const FsDocumentRef& ref, DocMap data, bool merge = false);
  FsWriteBatch& remove(const FsDocumentRef& ref);
  qsizetype size() const { return static_cast<qsizetype>(_writes.size()); }
  // Commits every write in one request; a batch is committed once.
  Task<void> commit();

 private:
  friend class FsDatabase;
  explicit FsWriteBatch(FsDatabase* db) : _db(db) {}
  FsDatabase* _db;
  std::vector<FirestoreRestWrite> _writes;
  bool _committed = false;
};

class FsDatabase {
 public:
  struct Options {
    FirestoreRestClient* rest = nullptr;                  // default: FirestoreRestClient::instance()
    std::chrono::milliseconds pollInterval{15'000};       // of snapshot streams
    PeriodicTimerFactory timers;                          // default: the event loop's timers
  };

  FsDatabase();
  explicit FsDatabase(Options options);
  FsDatabase(const FsDatabase&) = delete;
  FsDatabase& operator=(const FsDatabase&) = delete;

  static FsDatabase& instance();

  // A top-level collection (one segment).
  FsCollectionRef collection(const QString& collectionId);
  FsWriteBatch batch() { return FsWriteBatch(this); }

  FirestoreRestClient& rest() const { return *_options.rest; }
  std::chrono::milliseconds pollInterval() const { return _options.pollInterval; }
  const PeriodicTimerFactory& timers() const { return _options.timers; }

 private:
  Options _options;
};
