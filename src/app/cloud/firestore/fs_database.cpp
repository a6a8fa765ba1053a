/*
 * Implements references, queries, snapshots and batches as small values holding a raw pointer to
 * the database and a path, so the database must outlive them and their pending streams. Reads and
 * writes end in the REST client that the database supplies. One-off reads and polled watches share
 * the same read methods and differ in the timeout they pass. Queries are built up by copying,
 * while a batch gathers writes in place until its single commit.
 */
#include "cloud/firestore/fs_database.h"

#include <stdexcept>

#include "base/errors/argument_error.h"
#include "cloud/firestore/polled_stream.h"
#include "cloud/firestore/firestore_path.h"

namespace {

// Section -1 is the text after the last slash: "clinics/c1" gives "c1", and a path without a slash
// gives itself.
QString lastSegment(const QString& path) { return path.section(QLatin1Char('/'), -1); }

QString opName(FsFilterOp op) {
  switch (op) {
    case FsFilterOp::Equal: return QStringLiteral("EQUAL");
    case FsFilterOp::LessThan: return QStringLiteral("LESS_THAN");
    case FsFilterOp::LessThanOrEqual: return QStringLiteral("LESS_THAN_OR_EQUAL");
    case FsFilterOp::GreaterThan: return QStringLiteral("GREATER_THAN");
    case FsFilterOp::GreaterThanOrEqual: return QStringLiteral("GREATER_THAN_OR_EQUAL");
  }
  return {};
}

// The coroutines take everything by value: a reference may be a temporary that is gone by the time
// the request answers.
Task<std::optional<DocMap>> fetchDocument(FirestoreRestClient* rest, QString path,
                                          std::optional<std::chrono::milliseconds> inactivityTimeout) {
  // The client is held by raw pointer, so it must live until the request has answered.
  co_return co_await rest->getDocument(std::move(path), inactivityTimeout);
}

Task<std::vector<FirestoreRestDocument>> fetchQuery(FirestoreRestClient* rest, FirestoreRestQuery query,
                                                    std::optional<std::chrono::milliseconds> inactivityTimeout) {
  co_return co_await rest->runQuery(std::move(query), inactivityTimeout);
}

}  // namespace

// --- FsDocumentRef ---

QString FsDocumentRef::id() const { return lastSegment(_path); }

// Sections 0 to -2 drop the last segment: "clinics/c1/bookings/b2" gives "clinics/c1/bookings".
FsCollectionRef FsDocumentRef::parent() const { return FsCollectionRef(_db, _path.section(QLatin1Char('/'), 0, -2)); }

FsCollectionRef FsDocumentRef::collection(const QString& collectionId) const {
  // Checked before joining, because an id holding a slash would add levels and the path could then
  // name a document instead of a collection.
  firestore_path::checkSegment(collectionId);
  return FsCollectionRef(_db, _path + QLatin1Char('/') + collectionId);
}

Task<FsDocumentSnapshot> FsDocumentRef::get() const { return read(std::nullopt); }

Task<FsDocumentSnapshot> FsDocumentRef::read(std::optional<std::chrono::milliseconds> inactivityTimeout) const {
  // The lambda captures nothing and takes its inputs as parameters. Parameters are kept in the
  // coroutine's frame, whereas captures would die with the temporary lambda at the end of this
  // statement, while the request is still pending.
  return [](FirestoreRestClient* rest, QString path,
            std::optional<std::chrono::milliseconds> inactivityTimeout) -> Task<FsDocumentSnapshot> {
    // The path is passed as a copy because the snapshot below still needs it.
    std::optional<DocMap> data = co_await fetchDocument(rest, path, inactivityTimeout);
    // Keeps a missing document apart from one that exists without fields; both end up with an
    // empty map.
    const bool exists = data.has_value();
    co_return FsDocumentSnapshot(std::move(path), exists, exists ? std::move(*data) : DocMap());
  }(&_db->rest(), _path, inactivityTimeout);
}

Task<void> FsDocumentRef::set(DocMap data, bool merge) const { return _db->rest().setDocument(_path, std::move(data), merge); }

Task<void> FsDocumentRef::remove() const { return _db->rest().deleteDocument(_path); }

Stream<FsDocumentSnapshot> FsDocumentRef::snapshots() const {
  // The poll function runs long after this call, so it holds its own copy of the reference and not
  // this.
  const FsDocumentRef self = *this;
  const auto timeout = pollRequestTimeout(_db->pollInterval());
  // Write events match by text prefix, so a watch of "users/u1" also refreshes on a write to
  // "users/u10" or to a document below it.
  return polledStream<FsDocumentSnapshot>([self, timeout]() { return self.read(timeout); }, _db->pollInterval(),
                                          _db->rest().writeEventsFor(_path), _db->timers());
}

// --- FsDocumentSnapshot ---

QString FsDocumentSnapshot::id() const { return lastSegment(_path); }

// --- FsQuery ---

FsQuery::FsQuery(FsDatabase* db, QString collectionPath) : _db(db), _collectionPath(std::move(collectionPath)) {
  // For "clinics/c1/bookings" the cut is 10, giving the parent "clinics/c1" and the collection
  // "bookings". At the top level it is -1: the parent stays unset and mid(0) takes the whole name.
  const qsizetype cut = _collectionPath.lastIndexOf(QLatin1Char('/'));
  if (cut >= 0) _query.parentPath = _collectionPath.left(cut);
  _query.collectionId = _collectionPath.mid(cut + 1);
}

// Changes a copy and leaves this query as it was, so the result has to be used. Repeated calls add
// filters.
FsQuery FsQuery::where(const QString& fieldPath, FsFilterOp op, DocValue value) const {
  FsQuery q = *this;
  q._query.filters.push_back(FirestoreRestFilter{fieldPath, std::move(value), opName(op)});
  return q;
}

FsQuery FsQuery::orderBy(const QString& fieldPath, bool descending) const {
  FsQuery q = *this;
  q._query.orderBy.push_back(FirestoreRestOrderBy{fieldPath, descending});
  return q;
}

FsQuery FsQuery::limit(qint64 count) const {
  FsQuery q = *this;
  // A later limit replaces an earlier one, unlike filters and orders, which add up.
  q._query.limit = count;
  return q;
}

FsQuery FsQuery::startAfter(const FsDocumentSnapshot& document) const {
  static const QString kName = QStringLiteral("__name__");
  FsQuery q = *this;
  auto& order = q._query.orderBy;
  // Adds the closing order by name unless it is already last. After a descending "start" the name
  // is descending too; with no order at all it is ascending.
  if (order.empty() || order.back().fieldPath != kName) {
    const bool descending = !order.empty() && order.back().descending;
    order.push_back(FirestoreRestOrderBy{kName, descending});
  }
  FirestoreRestCursor cursor;
  cursor.documentPath = document.path();
  // Takes one value for each order present now, so an orderBy added to the result later would have
  // no value in the cursor.
  for (const FirestoreRestOrderBy& o : order) {
    // The name's value is not a field: it travels as documentPath, and the codec appends it as a
    // reference.
    if (o.fieldPath == kName) continue;
    const DocMap* map = &document.data();
    const DocValue* value = nullptr;
    // Follows the dotted path one map at a time: "a.b" finds a in the document, then b inside it.
    // A step through a value that is not a map leaves map null, so the next key raises the error.
    for (const QString& key : o.fieldPath.split(QLatin1Char('.'))) {
      value = map ? map->find(key) : nullptr;
      if (!value) throw ArgumentError(QStringLiteral("document"), QStringLiteral("no value for the ordered field"), o.fieldPath);
      map = value->isMap() ? &value->toMap() : nullptr;
    }
    // Not null here: split gives at least one key, and a key without a value has thrown.
    cursor.values.push_back(*value);
  }
  q._query.startAfter = std::move(cursor);
  return q;
}

Task<FsQuerySnapshot> FsQuery::get() const { return read(std::nullopt); }

Task<FsQuerySnapshot> FsQuery::read(std::optional<std::chrono::milliseconds> inactivityTimeout) const {
  return [](FirestoreRestClient* rest, FirestoreRestQuery query,
            std::optional<std::chrono::milliseconds> inactivityTimeout) -> Task<FsQuerySnapshot> {
    std::vector<FirestoreRestDocument> rows = co_await fetchQuery(rest, std::move(query), inactivityTimeout);
    FsQuerySnapshot out;
    out.docs.reserve(rows.size());
    // Rows of a query result are existing documents, hence the fixed true.
    for (auto& row : rows) out.docs.push_back(FsDocumentSnapshot(std::move(row.path), true, std::move(row.data)));
    co_return out;
  }(&_db->rest(), _query, inactivityTimeout);
}

Stream<FsQuerySnapshot> FsQuery::snapshots() const {
  const FsQuery self = *this;
  const auto timeout = pollRequestTimeout(_db->pollInterval());
  // Watches the whole collection path, so a write that the filters exclude also causes a refresh.
  return polledStream<FsQuerySnapshot>([self, timeout]() { return self.read(timeout); }, _db->pollInterval(),
                                       _db->rest().writeEventsFor(_collectionPath), _db->timers());
}

// --- FsCollectionRef ---

FsDocumentRef FsCollectionRef::doc(const QString& documentId) const {
  firestore_path::checkSegment(documentId);
  return FsDocumentRef(_db, _collectionPath + QLatin1Char('/') + documentId);
}

FsDocumentRef FsCollectionRef::doc() const {
  // Needs no segment check, since a generated id consists of letters and digits.
  return FsDocumentRef(_db, _collectionPath + QLatin1Char('/') + FirestoreRestClient::autoId());
}

Task<FsDocumentRef> FsCollectionRef::add(DocMap data) const {
  // The id is chosen before the request, but the reference is handed out after the write
  // succeeded; a failure passes through co_await to the caller.
  return [](FsDocumentRef ref, DocMap data) -> Task<FsDocumentRef> {
    co_await ref.set(std::move(data), false);
    co_return ref;
  }(doc(), std::move(data));
}

std::optional<FsDocumentRef> FsCollectionRef::parent() const {
  if (!_query.parentPath) return std::nullopt;
  return FsDocumentRef(_db, *_query.parentPath);
}

// --- FsWriteBatch ---

FsWriteBatch& FsWriteBatch::set(const FsDocumentRef& ref, DocMap data, bool merge) {
  // After a commit the list has been moved away, so a write added now would never be sent.
  if (_committed) throw std::logic_error("This batch has already been committed.");
  _writes.push_back(FirestoreRestWrite::set(ref.path(), std::move(data), merge));
  return *this;
}

FsWriteBatch& FsWriteBatch::remove(const FsDocumentRef& ref) {
  if (_committed) throw std::logic_error("This batch has already been committed.");
  _writes.push_back(FirestoreRestWrite::remove(ref.path()));
  return *this;
}

Task<void> FsWriteBatch::commit() {
  if (_committed) throw std::logic_error("This batch has already been committed.");
  // Set before the request starts and not reset if it fails, because the writes are moved out
  // below. A retry needs a new batch.
  _committed = true;
  return _db->rest().commitWrites(std::move(_writes));
}

// --- FsDatabase ---

FsDatabase::FsDatabase() : FsDatabase(Options{}) {}

FsDatabase::FsDatabase(Options options) : _options(std::move(options)) {
  // Filled in once here because rest() dereferences the pointer without a test.
  if (!_options.rest) _options.rest = &FirestoreRestClient::instance();
}

FsDatabase& FsDatabase::instance() {
  // Never deleted, so references and streams that still point to it at program exit stay valid.
  static FsDatabase* db = new FsDatabase();
  return *db;
}

FsCollectionRef FsDatabase::collection(const QString& collectionId) {
  firestore_path::checkSegment(collectionId);
  return FsCollectionRef(this, collectionId);
}
