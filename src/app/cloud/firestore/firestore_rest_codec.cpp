/*
 * Turns document values into the typed JSON of the REST interface and back, and builds the JSON of
 * a structured query. A write is split over three walks of the same data: encodeFields leaves out
 * server-time markers, serverTimestampTransforms gives the paths of those markers, and
 * mergeMaskPaths gives the paths of the other fields, so the three must keep treating markers and
 * nested maps alike. Encoding and decoding each recurse through a pair of functions, one for maps
 * and one for single values. Decoding also carries a depth, which bounds the recursion. No state
 * is kept between calls.
 */
#include "cloud/firestore/firestore_rest_codec.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/errors/format_error.h"

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }
QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

// Tells whether a field name can stand in a path unquoted: ASCII letters and underscores, with
// digits after the first character. "a1" passes; "1a", "a-b" and the empty name do not.
bool isPlainSegment(const QString& name) {
  if (name.isEmpty()) return false;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    const bool digit = c >= u'0' && c <= u'9';
    if (!(letter || (i > 0 && digit))) return false;
  }
  return true;
}

// Decimal text with an optional sign that fits in 64 bits; anything else gives none.
std::optional<qint64> parseInt64(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t pos = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    pos = 1;
  }
  // A sign with no digits after it is not a number.
  if (pos == text.size()) return std::nullopt;
  // Accumulate toward the negative side, which holds one more value.
  qint64 value = 0;
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Tests before multiplying, since signed overflow is undefined. Division truncates toward
    // zero, so the bound is the lowest value that still has room for the digit: for d = 8 it is
    // -922337203685477580, which leads exactly to kMin, and for d = 9 it is -922337203685477579,
    // so the same prefix is refused.
    if (value < (kMin + d) / 10) return std::nullopt;
    value = value * 10 - d;
  }
  if (!negative) {
    // 9223372036854775808 without a minus sign has no positive counterpart in 64 bits, and
    // negating kMin would overflow.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

// Each key is escaped before it is joined, so a dot inside a key stays within its quotes and is
// not taken for a level. The parent must already be in escaped form; an empty parent means the top
// level.
QString joinPath(const QString& parent, const QString& key) {
  const QString seg = FirestoreRestCodec::escapeFieldPathSegment(key);
  return parent.isEmpty() ? seg : parent + QLatin1Char('.') + seg;
}

// Walks nested maps depth first and appends one transform for each marker met, so {a: {t: marker}}
// gives the path "a.t". Lists are not entered, because a path cannot name a list element.
void collectTransforms(const DocMap& data, const QString& parent, OrderedJson& out) {
  for (const auto& [key, value] : data) {
    const QString path = joinPath(parent, key);
    if (value.isServerTimestamp()) {
      OrderedJson t = OrderedJson::object();
      t["fieldPath"] = utf8(path);
      t["setToServerValue"] = "REQUEST_TIME";
      out.push_back(std::move(t));
    } else if (value.isMap() && !value.toMap().isEmpty()) {
      collectTransforms(value.toMap(), path, out);
    }
  }
}

// Lists the leaves to be written. A map with members is represented by their paths and not by its
// own, because naming the map would replace it whole and drop its other fields on the server. An
// empty map is a leaf itself: {a: {x: 1, t: marker}, b: {}} gives "a.x" and "b".
void collectMask(const DocMap& data, const QString& parent, QStringList& out) {
  for (const auto& [key, value] : data) {
    const QString path = joinPath(parent, key);
    // The marker's field is set by its transform; in the mask without a value it would be asked to
    // be deleted.
    if (value.isServerTimestamp()) continue;
    if (value.isMap() && !value.toMap().isEmpty())
      collectMask(value.toMap(), path, out);
    else
      out.push_back(path);
  }
}

}  // namespace

OrderedJson FirestoreRestCodec::encodeFields(const DocMap& data) {
  OrderedJson fields = OrderedJson::object();
  // A map's keys are distinct: each member is appended without the library's look-up among those
  // before it (which made a large map cost the square of its size).
  auto& members = static_cast<OrderedJson::object_t::Container&>(*fields.get_ptr<OrderedJson::object_t*>());
  members.reserve(static_cast<size_t>(data.size()));
  for (const auto& [key, value] : data) {
    // encodeValue throws on a marker, so it has to be skipped here. A map holding nothing but
    // markers becomes an empty fields object.
    if (value.isServerTimestamp()) continue;
    members.emplace_back(utf8(key), encodeValue(value));
  }
  return fields;
}

// Gives an object with a single member whose name is the value's type. Lists recurse directly and
// maps go through encodeFields.
OrderedJson FirestoreRestCodec::encodeValue(const DocValue& value) {
  OrderedJson out = OrderedJson::object();
  switch (value.type()) {
    case DocValue::Type::ServerTimestamp:
      throw std::invalid_argument(
          "serverTimestamp sentinel belongs in updateTransforms, not in a document value (is it nested "
          "inside a list?)");
    case DocValue::Type::Null:
      out["nullValue"] = nullptr;
      break;
    case DocValue::Type::Bool:
      out["booleanValue"] = value.toBool();
      break;
    case DocValue::Type::Integer:
      // Sent as decimal text, because many JSON readers hold numbers as doubles, which are exact
      // only up to 2^53.
      out["integerValue"] = std::to_string(value.toInt());
      break;
    case DocValue::Type::Double: {
      // JSON has no literal for the non-finite reals: the API spells them as strings.
      const double d = value.toDouble();
      if (std::isnan(d))
        out["doubleValue"] = "NaN";
      else if (std::isinf(d))
        out["doubleValue"] = d > 0 ? "Infinity" : "-Infinity";
      else
        out["doubleValue"] = d;
      break;
    }
    case DocValue::Type::String:
      out["stringValue"] = utf8(value.toString());
      break;
    case DocValue::Type::Timestamp:
      out["timestampValue"] = utf8(_rfc3339(*value.toTime()));
      break;
    case DocValue::Type::List: {
      OrderedJson values = OrderedJson::array();
      for (const auto& item : value.toList()) values.push_back(encodeValue(item));
      out["arrayValue"] = OrderedJson::object();
      out["arrayValue"]["values"] = std::move(values);
      break;
    }
    case DocValue::Type::Map:
      out["mapValue"] = OrderedJson::object();
      out["mapValue"]["fields"] = encodeFields(value.toMap());
      break;
  }
  return out;
}

namespace {

// Declared ahead because decodeFieldsAt and decodeValueAt call each other.
DocValue decodeValueAt(const OrderedJson& v, int depth);

// `depth`: how many maps and lists enclose these fields.
DocMap decodeFieldsAt(const OrderedJson* fields, int depth) {
  DocMap out;
  // An absent or non-object "fields" counts as a document without fields, not as an error.
  if (!fields || !fields->is_object()) return out;
  for (auto it = fields->begin(); it != fields->end(); ++it) {
    // A member that is not a value object is dropped, so its key is absent from the result. The
    // depth passes unchanged: nestedDepth raises it when a map or list is entered.
    if (it.value().is_object()) out.insert(fromUtf8(it.key()), decodeValueAt(it.value(), depth));
  }
  return out;
}

// A map or list value one level below `depth`; refused past the limit, before anything below it is
// looked at (the walk is recursive: a hostile document could otherwise exhaust the stack).
int nestedDepth(int depth) {
  // The outermost map or list comes in with depth 0 and its contents get 1. The 100th level comes
  // in with 99 and is accepted; the 101st comes in with 100 and is refused.
  if (depth >= FirestoreRestCodec::kMaxNesting)
    throw FormatError(QStringLiteral("document value nested deeper than %1 levels").arg(FirestoreRestCodec::kMaxNesting));
  return depth + 1;
}

// Tries the known type names in turn. A member whose JSON type does not fit is passed over, so
// {"booleanValue": "yes"} runs through to the end and gives none.
DocValue decodeValueAt(const OrderedJson& v, int depth) {
  if (!v.is_object()) return DocValue();
  // Looks a member up without operator[], which must not be used on a const object for a missing
  // key. The pointer refers into v.
  const auto field = [&v](const char* key) -> const OrderedJson* {
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
  };
  // Presence alone decides here, since the member's own value is JSON null.
  if (field("nullValue")) return DocValue();
  if (auto b = field("booleanValue"); b && b->is_boolean()) return DocValue(b->get<bool>());
  if (auto i = field("integerValue"); i && !i->is_null()) {
    // Accepts both the text form "3" and a bare number 3; dump turns the number into the same text
    // for parseInt64.
    const std::string text = i->is_string() ? i->get<std::string>() : i->dump();
    return DocValue(parseInt64(text).value_or(0));
  }
  if (auto d = field("doubleValue"); d && d->is_number()) return DocValue(d->get<double>());
  // The text form carries the three non-finite values that encodeValue writes; other text gives
  // none.
  if (auto d = field("doubleValue"); d && d->is_string()) {
    const std::string text = d->get<std::string>();
    if (text == "NaN") return DocValue(std::numeric_limits<double>::quiet_NaN());
    if (text == "Infinity") return DocValue(std::numeric_limits<double>::infinity());
    if (text == "-Infinity") return DocValue(-std::numeric_limits<double>::infinity());
    return DocValue();
  }
  if (auto s = field("stringValue"); s && s->is_string()) return DocValue(fromUtf8(s->get<std::string>()));
  if (auto t = field("timestampValue"); t && t->is_string()) {
    if (auto time = PreciseDateTime::fromIsoString(fromUtf8(t->get<std::string>()), PreciseDateTime::TextForm::Rfc3339))
      return DocValue(*time);
    return DocValue();
  }
  if (auto a = field("arrayValue"); a && a->is_object()) {
    const int inner = nestedDepth(depth);
    DocList list;
    auto values = a->find("values");
    // An array without "values" is an empty list, not none.
    if (values != a->end() && values->is_array()) {
      list.reserve(values->size());
      // Items that are not objects are left out, so later items move up.
      for (const auto& item : *values)
        if (item.is_object()) list.push_back(decodeValueAt(item, inner));
    }
    return DocValue(std::move(list));
  }
  if (auto m = field("mapValue"); m && m->is_object()) {
    const int inner = nestedDepth(depth);
    auto fields = m->find("fields");
    // A map without "fields" is an empty map, which stays distinct from none.
    return DocValue(fields != m->end() ? decodeFieldsAt(&*fields, inner) : DocMap());
  }
  // A reference becomes plain text, so encoding it again would write a stringValue.
  if (auto r = field("referenceValue"); r && r->is_string()) return DocValue(fromUtf8(r->get<std::string>()));
  // These forms are handed on as plain JSON, with the levels still left as the limit: 97 at depth
  // 3.
  if (auto g = field("geoPointValue"); g && !g->is_null()) return DocValue::fromJson(*g, FirestoreRestCodec::kMaxNesting - depth);
  if (auto b = field("bytesValue"); b && !b->is_null()) return DocValue::fromJson(*b, FirestoreRestCodec::kMaxNesting - depth);
  return DocValue();
}

}  // namespace

DocMap FirestoreRestCodec::decodeFields(const OrderedJson* fields) { return decodeFieldsAt(fields, 0); }

DocValue FirestoreRestCodec::decodeValue(const OrderedJson& v) { return decodeValueAt(v, 0); }

// Builds the query object itself, without an enclosing request. The parent path is not part of it,
// so the caller has to place it elsewhere. A query with a cursor needs documentsRoot, as the
// reference below is built from it.
OrderedJson FirestoreRestCodec::encodeStructuredQuery(const FirestoreRestQuery& query, const QString& documentsRoot) {
  OrderedJson q = OrderedJson::object();
  OrderedJson from = OrderedJson::object();
  from["collectionId"] = utf8(query.collectionId);
  q["from"] = OrderedJson::array({from});

  if (!query.filters.empty()) {
    OrderedJson filters = OrderedJson::array();
    for (const auto& f : query.filters) {
      OrderedJson fieldFilter = OrderedJson::object();
      fieldFilter["field"] = OrderedJson::object();
      fieldFilter["field"]["fieldPath"] = utf8(f.fieldPath);
      fieldFilter["op"] = utf8(f.op);
      fieldFilter["value"] = encodeValue(f.value);
      OrderedJson wrapped = OrderedJson::object();
      wrapped["fieldFilter"] = std::move(fieldFilter);
      filters.push_back(std::move(wrapped));
    }
    // One filter is sent bare; two or more are wrapped in an AND composite.
    if (filters.size() == 1) {
      q["where"] = std::move(filters[0]);
    } else {
      OrderedJson composite = OrderedJson::object();
      composite["op"] = "AND";
      composite["filters"] = std::move(filters);
      q["where"] = OrderedJson::object();
      q["where"]["compositeFilter"] = std::move(composite);
    }
  }

  if (!query.orderBy.empty()) {
    OrderedJson order = OrderedJson::array();
    for (const auto& o : query.orderBy) {
      OrderedJson entry = OrderedJson::object();
      entry["field"] = OrderedJson::object();
      entry["field"]["fieldPath"] = utf8(o.fieldPath);
      entry["direction"] = o.descending ? "DESCENDING" : "ASCENDING";
      order.push_back(std::move(entry));
    }
    q["orderBy"] = std::move(order);
  }

  if (query.startAfter) {
    OrderedJson values = OrderedJson::array();
    // Cursor values are matched to the orders by position, so they keep the sequence of orderBy.
    // The document reference comes last, for the closing order by "__name__".
    for (const DocValue& value : query.startAfter->values) values.push_back(encodeValue(value));
    OrderedJson reference = OrderedJson::object();
    reference["referenceValue"] = utf8(documentsRoot + QLatin1Char('/') + query.startAfter->documentPath);
    values.push_back(std::move(reference));
    OrderedJson startAt = OrderedJson::object();
    startAt["values"] = std::move(values);
    // False starts just after the position; true would return the cursor's document again.
    startAt["before"] = false;
    q["startAt"] = std::move(startAt);
  }

  // Tests whether a limit was given, not its value, so a limit of 0 is sent too.
  if (query.limit) q["limit"] = *query.limit;
  return q;
}

OrderedJson FirestoreRestCodec::serverTimestampTransforms(const DocMap& data) {
  OrderedJson out = OrderedJson::array();
  collectTransforms(data, QString(), out);
  return out;
}

QStringList FirestoreRestCodec::mergeMaskPaths(const DocMap& data) {
  QStringList out;
  collectMask(data, QString(), out);
  return out;
}

QString FirestoreRestCodec::escapeFieldPathSegment(const QString& name) {
  if (isPlainSegment(name)) return name;
  QString escaped = name;
  // Backslashes are doubled first. In the other order the backslash put before a backquote would
  // itself be doubled, and the backquote would end the quoted name early.
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('`'), QStringLiteral("\\`"));
  return QLatin1Char('`') + escaped + QLatin1Char('`');
}

QString FirestoreRestCodec::_rfc3339(const QDateTime& time) {
  if (!time.isValid()) throw std::invalid_argument("Unsupported Firestore REST value: invalid QDateTime");
  return _rfc3339(PreciseDateTime(time));
}

namespace firestore_coerce {
DocValue writeDate(const QDateTime& time) { return DocValue(time); }
}  // namespace firestore_coerce
