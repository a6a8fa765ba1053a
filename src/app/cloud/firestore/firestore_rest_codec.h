// The value form of the document database's REST v1 interface: document values to JSON and back,
// structured queries, and for a write the merge mask and the server-time transforms.
#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cloud/firestore/doc_value.h"
#include "base/time/precise_date_time.h"

using OrderedJson = nlohmann::ordered_json;

struct FirestoreRestFilter {
  QString fieldPath;  // a dotted path names a nested field; sent as given
  DocValue value;
  QString op;  // the interface's operator name: "EQUAL", "LESS_THAN", "GREATER_THAN_OR_EQUAL", …
};

struct FirestoreRestOrderBy {
  QString fieldPath;
  bool descending = false;
};

// A position in a query's order: the values of the ordered fields, then the document's path
// (relative to the documents root) for the final order by "__name__".
struct FirestoreRestCursor {
  std::vector<DocValue> values;
  QString documentPath;
  bool operator==(const FirestoreRestCursor&) const = default;
};

struct FirestoreRestQuery {
  std::optional<QString> parentPath;  // relative to the documents root; none: the root itself
  QString collectionId;
  std::vector<FirestoreRestFilter> filters;  // combined with AND
  std::vector<FirestoreRestOrderBy> orderBy;
  std::optional<qint64> limit;
  std::optional<FirestoreRestCursor> startAfter;  // results begin after this position
};

class FirestoreRestCodec {
 public:
  // Encoding raises std::invalid_argument for a server-time marker inside a list.
  static OrderedJson encodeFields(const DocMap& data);
  static OrderedJson encodeValue(const DocValue& value);
  // Maps and lists nest at most this deep in a decoded value (the service allows 20).
  static constexpr int kMaxNesting = 100;

  // Decoding is lenient: malformed value objects give none. It fails only with FormatError for a
  // value nested deeper than kMaxNesting maps and lists.
  static DocMap decodeFields(const OrderedJson* fields);
  static DocMap decodeFields(const OrderedJson& fields) { return decodeFields(&fields); }
  static DocValue decodeValue(const OrderedJson& value);

  // `documentsRoot` ("projects/<id>/databases/(default)/documents") names the cursor's document.
  static OrderedJson encodeStructuredQuery(const FirestoreRestQuery& query, const QString& documentsRoot = {});
  static OrderedJson serverTimestampTransforms(const DocMap& data);
  static QStringList mergeMaskPaths(const DocMap& data);
  static QString escapeFieldPathSegment(const QString& name);

  static QString _rfc3339(const PreciseDateTime& time) { return time.toUTC().toIsoString(); }
  static QString _rfc3339(const QDateTime& time);
};

namespace firestore_coerce {
// The database's timestamp of the same instant (to the microsecond). An invalid date-time gives
// none.
DocValue writeDate(const QDateTime& time);
}  // namespace firestore_coerce
