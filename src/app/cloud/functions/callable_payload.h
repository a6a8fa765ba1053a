// The named values of a callable function's request, in the order in which they go out. The
// backend's requests are written down with their members in a fixed order; a QVariantMap (and a
// QJsonObject) would sort them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <utility>

class CallablePayload {
 public:
  using Entry = std::pair<QString, QVariant>;

  CallablePayload() = default;
  // The entries in the order given; a key given twice keeps its first place and its last value.
  CallablePayload(std::initializer_list<Entry> entries);
  // A map's entries in its (sorted) key order: for requests whose order does not matter.
  CallablePayload(const QVariantMap& map);  // NOLINT(google-explicit-constructor)

  const QList<Entry>& entries() const { return _entries; }
  QStringList keys() const;
  QVariantMap toMap() const;
  // The payload as a JSON object with its members in order. Nested maps keep their key order,
  // whole numbers stay whole numbers.
  nlohmann::ordered_json toJson() const;

  bool operator==(const CallablePayload& other) const = default;

 private:
  void insert(const QString& key, const QVariant& value);

  QList<Entry> _entries;
};

// A value as JSON: null for an invalid or null value, numbers, texts, lists and maps as such;
// anything else as Qt's own JSON form of it.
nlohmann::ordered_json variantToOrderedJson(const QVariant& value);
