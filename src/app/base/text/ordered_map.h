// A small map from text keys to values that keeps the order in which its keys were first added.
// Meant for the handful of entries of a record (one per language, one per question), where member
// order is part of a stored format.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

template <typename V>
class OrderedMap {
 public:
  using Entry = std::pair<QString, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& [k, v] : entries) insert(k, v);
  }

  qsizetype size() const { return static_cast<qsizetype>(_entries.size()); }
  bool isEmpty() const { return _entries.empty(); }
  bool contains(const QString& key) const { return find(key) != nullptr; }

  // The value under key, or nullptr.
  const V* find(const QString& key) const {
    for (const auto& e : _entries)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  V* find(const QString& key) {
    for (auto& e : _entries)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  // Replaces the value in place when the key exists, else appends the entry.
  void insert(const QString& key, V value) {
    if (V* existing = find(key)) {
      *existing = std::move(value);
      return;
    }
    _entries.emplace_back(key, std::move(value));
  }
  QStringList keys() const {
    QStringList out;
    for (const auto& e : _entries) out << e.first;
    return out;
  }

  const_iterator begin() const { return _entries.begin(); }
  const_iterator end() const { return _entries.end(); }

  // Equal entries in the same order.
  bool operator==(const OrderedMap& other) const = default;

 private:
  std::vector<Entry> _entries;
};
