// Values of cloud documents: none, boolean, 64-bit integer, floating-point, text, timestamp (to the
// microsecond), list, map (keeping the order of its entries) and the server-time marker.
//
// Equality is structural: maps compare without regard to entry order, lists item by item, and an
// integer equals a floating-point number of the same value.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <concepts>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/time/precise_date_time.h"

// Stands for the server's time of the request. Allowed as a value at any depth of nested maps,
// never inside a list.
struct FirestoreRestServerTimestamp {
  bool operator==(const FirestoreRestServerTimestamp&) const = default;
};

class DocValue;
using DocList = std::vector<DocValue>;

// A map from field name to value that keeps the order in which its entries were added. Look-up and
// insertion take constant time: a small map looks through its few entries, a larger one keeps an
// index by name beside them (built once it grows past kIndexFrom entries). Removal is linear.
class DocMap {
 public:
  using Entry = std::pair<QString, DocValue>;
  using const_iterator = std::vector<Entry>::const_iterator;

  DocMap() = default;
  DocMap(std::initializer_list<Entry> entries);

  qsizetype size() const { return static_cast<qsizetype>(_entries.size()); }
  bool isEmpty() const { return _entries.empty(); }
  bool contains(const QString& key) const { return find(key) != nullptr; }
  // The value under key, or nullptr.
  const DocValue* find(const QString& key) const;
  // The value under key; none when absent.
  DocValue value(const QString& key) const;
  // Replaces the value in place when the key exists, else appends the entry.
  void insert(const QString& key, DocValue value);
  bool remove(const QString& key);
  QStringList keys() const;

  const_iterator begin() const { return _entries.begin(); }
  const_iterator end() const { return _entries.end(); }

  bool operator==(const DocMap& other) const;

  static constexpr qsizetype kIndexFrom = 16;

 private:
  // The position of the key in _entries, or -1.
  qsizetype indexOf(const QString& key) const;

  std::vector<Entry> _entries;
  QHash<QString, qsizetype> _index;  // position of each key in _entries; empty while the map is small
};

class DocValue {
 public:
  enum class Type { Null, Bool, Integer, Double, String, Timestamp, List, Map, ServerTimestamp };

  DocValue() = default;
  DocValue(std::nullptr_t) {}
  DocValue(std::nullopt_t) {}
  DocValue(bool b) : _v(b) {}
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  DocValue(I i) : _v(static_cast<qint64>(i)) {}
  template <std::floating_point F>
  DocValue(F d) : _v(static_cast<double>(d)) {}
  DocValue(const QString& s) : _v(s) {}
  DocValue(const char* s) : _v(QString::fromUtf8(s)) {}
  DocValue(const PreciseDateTime& t);  // held in UTC; an invalid value gives none
  DocValue(const QDateTime& dt);  // an invalid date-time gives none
  DocValue(DocList list) : _v(std::move(list)) {}
  DocValue(DocMap map) : _v(std::move(map)) {}
  DocValue(FirestoreRestServerTimestamp s) : _v(s) {}
  template <typename T>
  DocValue(const std::optional<T>& o) {
    if (o) *this = DocValue(*o);
  }

  // Plain JSON as it stands: numbers without a fraction become integers (beyond 64 bits:
  // floating-point), objects become maps in their member order. Objects and arrays nested deeper
  // than `maxNesting` raise FormatError.
  static DocValue fromJson(const nlohmann::ordered_json& json, int maxNesting = 100);

  Type type() const { return static_cast<Type>(_v.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isDouble() const { return type() == Type::Double; }
  bool isNumber() const { return isInteger() || isDouble(); }
  bool isString() const { return type() == Type::String; }
  bool isTimestamp() const { return type() == Type::Timestamp; }
  bool isList() const { return type() == Type::List; }
  bool isMap() const { return type() == Type::Map; }
  bool isServerTimestamp() const { return type() == Type::ServerTimestamp; }

  // Each accessor gives its fallback when the value is of another kind.
  bool toBool(bool fallback = false) const;
  qint64 toInt(qint64 fallback = 0) const;        // integers only
  double toDouble(double fallback = 0.0) const;   // integers and floating-point
  QString toString(const QString& fallback = {}) const;  // text only
  std::optional<PreciseDateTime> toTime() const;  // in UTC
  QDateTime toDateTime() const;  // UTC, milliseconds; invalid when not a timestamp
  const DocList& toList() const;
  const DocMap& toMap() const;

  // The kind's name, as used in error messages ("null", "bool", "int", "double", "String",
  // "Timestamp", "List", "Map", "FirestoreRestServerTimestamp").
  QString typeName() const;
  // A compact JSON-like rendering for test failures and debugging.
  QString toDebugString() const;

  bool operator==(const DocValue& other) const;

 private:
  std::variant<std::monostate, bool, qint64, double, QString, PreciseDateTime, DocList, DocMap,
               FirestoreRestServerTimestamp>
      _v;
};

// gtest printers.
void PrintTo(const DocValue& v, std::ostream* os);
void PrintTo(const DocMap& m, std::ostream* os);
