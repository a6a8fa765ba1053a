/*
 * Implements an insertion-ordered map and the variant-based value that nests in it: look-up and
 * changes, conversion from JSON, typed reads, rendering and equality. The map keeps its entries in
 * a vector and, once it has grown, a hash from name to position as well; insert and remove update
 * both, and look-ups by name go through indexOf, which picks the one to use. Conversion, rendering
 * and comparison recurse through lists and maps.
 */
#include "cloud/firestore/doc_value.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "base/errors/format_error.h"

// Going through insert() keeps names distinct: a repeated name keeps its first position and takes
// the last value, so a:1, b:2, a:3 becomes a:3, b:2.
DocMap::DocMap(std::initializer_list<Entry> entries) {
  for (const auto& [k, v] : entries) insert(k, v);
}

qsizetype DocMap::indexOf(const QString& key) const {
  // The index is either empty or covers every entry, so an empty one means that the vector must be
  // scanned.
  if (_index.isEmpty()) {
    for (size_t i = 0; i < _entries.size(); ++i)
      if (_entries[i].first == key) return static_cast<qsizetype>(i);
    return -1;
  }
  const auto it = _index.constFind(key);
  return it == _index.constEnd() ? -1 : *it;
}

// The pointer leads into the entry vector, so adding or removing an entry can invalidate it.
const DocValue* DocMap::find(const QString& key) const {
  const qsizetype at = indexOf(key);
  return at < 0 ? nullptr : &_entries[static_cast<size_t>(at)].second;
}

// A missing key and a stored null give the same result; contains() tells them apart.
DocValue DocMap::value(const QString& key) const {
  const DocValue* v = find(key);
  return v ? *v : DocValue();
}

void DocMap::insert(const QString& key, DocValue value) {
  if (const qsizetype at = indexOf(key); at >= 0) {
    _entries[static_cast<size_t>(at)].second = std::move(value);
    return;
  }
  _entries.emplace_back(key, std::move(value));
  // The entry is already appended, so its position is size() - 1. The 17th entry is the first to
  // exceed kIndexFrom and indexes all 17 at once; from then on each new entry adds itself.
  if (!_index.isEmpty()) {
    _index.insert(key, size() - 1);
  } else if (size() > kIndexFrom) {
    _index.reserve(size() * 2);
    for (qsizetype i = 0; i < size(); ++i) _index.insert(_entries[static_cast<size_t>(i)].first, i);
  }
}

bool DocMap::remove(const QString& key) {
  const qsizetype at = indexOf(key);
  if (at < 0) return false;
  _entries.erase(_entries.begin() + at);
  if (!_index.isEmpty()) {
    _index.remove(key);
    // Erasing moved the later entries down by one, so their positions are rewritten: removing
    // position 3 of 20 updates 3 to 18. The index stays in use even when the map shrinks below
    // kIndexFrom again.
    for (qsizetype i = at; i < size(); ++i) _index[_entries[static_cast<size_t>(i)].first] = i;
  }
  return true;
}

QStringList DocMap::keys() const {
  QStringList out;
  out.reserve(size());
  for (const auto& e : _entries) out.push_back(e.first);
  return out;
}

// Names are distinct within a map, so with equal sizes, finding each entry of one side in the
// other is enough.
bool DocMap::operator==(const DocMap& other) const {
  if (size() != other.size()) return false;
  for (const auto& [k, v] : _entries) {
    const DocValue* o = other.find(k);
    if (!o || !(v == *o)) return false;
  }
  return true;
}

DocValue::DocValue(const PreciseDateTime& t) {
  if (t.isValid()) _v = t.toUTC();
}

DocValue::DocValue(const QDateTime& dt) : DocValue(PreciseDateTime(dt)) {}

DocValue DocValue::fromJson(const nlohmann::ordered_json& j, int maxNesting) {
  // Only containers use up the limit: with a limit of 1, [1] converts, while [[1]] throws at the
  // inner array.
  if ((j.is_array() || j.is_object()) && maxNesting <= 0)
    throw FormatError(QStringLiteral("JSON value nested too deeply"));
  switch (j.type()) {
    case nlohmann::ordered_json::value_t::boolean:
      return DocValue(j.get<bool>());
    case nlohmann::ordered_json::value_t::number_integer:
      return DocValue(j.get<qint64>());
    // The JSON parser stores non-negative integers as unsigned, so a plain 5 arrives here too. Up
    // to 9223372036854775807 it stays an integer; anything larger becomes floating-point and may
    // be rounded.
    case nlohmann::ordered_json::value_t::number_unsigned: {
      const auto u = j.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return DocValue(static_cast<qint64>(u));
      return DocValue(static_cast<double>(u));
    }
    case nlohmann::ordered_json::value_t::number_float:
      return DocValue(j.get<double>());
    case nlohmann::ordered_json::value_t::string:
      return DocValue(QString::fromStdString(j.get<std::string>()));
    case nlohmann::ordered_json::value_t::array: {
      DocList list;
      list.reserve(j.size());
      for (const auto& item : j) list.push_back(fromJson(item, maxNesting - 1));
      return DocValue(std::move(list));
    }
    case nlohmann::ordered_json::value_t::object: {
      DocMap map;
      for (auto it = j.begin(); it != j.end(); ++it) map.insert(QString::fromStdString(it.key()), fromJson(it.value(), maxNesting - 1));
      return DocValue(std::move(map));
    }
    // Takes JSON null, and also the library's binary and discarded kinds.
    default:
      return DocValue();
  }
}

bool DocValue::toBool(bool fallback) const {
  if (auto b = std::get_if<bool>(&_v)) return *b;
  return fallback;
}

qint64 DocValue::toInt(qint64 fallback) const {
  if (auto i = std::get_if<qint64>(&_v)) return *i;
  return fallback;
}

double DocValue::toDouble(double fallback) const {
  if (auto d = std::get_if<double>(&_v)) return *d;
  if (auto i = std::get_if<qint64>(&_v)) return static_cast<double>(*i);
  return fallback;
}

QString DocValue::toString(const QString& fallback) const {
  if (auto s = std::get_if<QString>(&_v)) return *s;
  return fallback;
}

std::optional<PreciseDateTime> DocValue::toTime() const {
  if (auto t = std::get_if<PreciseDateTime>(&_v)) return *t;
  return std::nullopt;
}

QDateTime DocValue::toDateTime() const {
  if (auto t = std::get_if<PreciseDateTime>(&_v)) return t->dateTime();
  return {};
}

// Returns a reference without copying, hence the static empty list for other kinds. Otherwise it
// refers to this value's own content and must not outlive it; toMap() works the same way.
const DocList& DocValue::toList() const {
  static const DocList empty;
  if (auto l = std::get_if<DocList>(&_v)) return *l;
  return empty;
}

const DocMap& DocValue::toMap() const {
  static const DocMap empty;
  if (auto m = std::get_if<DocMap>(&_v)) return *m;
  return empty;
}

QString DocValue::typeName() const {
  // type() is the variant's index cast to Type, so the enumerators must keep the order of the
  // variant's alternatives, and a new kind needs its place in both.
  switch (type()) {
    case Type::Null: return QStringLiteral("null");
    case Type::Bool: return QStringLiteral("bool");
    case Type::Integer: return QStringLiteral("int");
    case Type::Double: return QStringLiteral("double");
    case Type::String: return QStringLiteral("String");
    case Type::Timestamp: return QStringLiteral("Timestamp");
    case Type::List: return QStringLiteral("List");
    case Type::Map: return QStringLiteral("Map");
    case Type::ServerTimestamp: return QStringLiteral("FirestoreRestServerTimestamp");
  }
  return {};
}

QString DocValue::toDebugString() const {
  switch (type()) {
    case Type::Null: return QStringLiteral("null");
    case Type::Bool: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Integer: return QString::number(toInt());
    case Type::Double: {
      // 17 significant digits are enough to tell any two doubles apart. The suffix keeps integral
      // ones distinct from integers: 2 becomes 2.0, while 1e+20, inf and nan stay as they are.
      QString s = QString::number(toDouble(), 'g', 17);
      if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && std::isfinite(toDouble())) s += QStringLiteral(".0");
      return s;
    }
    // Text is not escaped, so a quote inside it makes the rendering invalid as JSON.
    case Type::String: return QLatin1Char('"') + toString() + QLatin1Char('"');
    case Type::Timestamp: return QStringLiteral("Timestamp(") + toTime()->toIsoString() + QLatin1Char(')');
    case Type::List: {
      QStringList parts;
      for (const auto& item : toList()) parts << item.toDebugString();
      return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::Map: {
      QStringList parts;
      for (const auto& [k, v] : toMap()) parts << QLatin1Char('"') + k + QStringLiteral("\": ") + v.toDebugString();
      return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Type::ServerTimestamp: return QStringLiteral("<serverTimestamp>");
  }
  return {};
}

namespace {

// Both arguments must be numbers. NaN counts as equal to NaN here, so that a value holding it
// equals its own copy.
bool numbersEqual(const DocValue& a, const DocValue& b) {
  if (a.isInteger() && b.isInteger()) return a.toInt() == b.toInt();
  if (a.isDouble() && b.isDouble()) {
    const double x = a.toDouble(), y = b.toDouble();
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  // An integer and a floating-point number: equal when the number is integral and exactly the
  // integer (compared without rounding the integer to double).
  const qint64 i = a.isInteger() ? a.toInt() : b.toInt();
  const double d = a.isDouble() ? a.toDouble() : b.toDouble();
  if (!std::isfinite(d) || std::trunc(d) != d) return false;
  // The cast below is defined only within the 64-bit range: -2^63 is included, 2^63 is one past
  // the largest integer. Comparing as integers keeps 9007199254740993 and 9007199254740992.0
  // apart, which rounding to double would make equal.
  if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
  return static_cast<qint64>(d) == i;
}

}  // namespace

// Values of different kinds are unequal unless both are numbers: 1 equals 1.0, but not true. Items
// of lists and maps are compared through this operator too, so [1] equals [1.0].
bool DocValue::operator==(const DocValue& other) const {
  if (isNumber() && other.isNumber()) return numbersEqual(*this, other);
  return _v == other._v;
}

void PrintTo(const DocValue& v, std::ostream* os) { *os << v.toDebugString().toStdString(); }
void PrintTo(const DocMap& m, std::ostream* os) { *os << DocValue(m).toDebugString().toStdString(); }
