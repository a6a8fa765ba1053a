// A set of texts that keeps the order in which they were first added (the mark keys of a job).
// Meant for tens of entries: look-ups are linear.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

class OrderedTextSet {
 public:
  OrderedTextSet() = default;
  OrderedTextSet(std::initializer_list<QString> texts) {
    for (const QString& t : texts) insert(t);
  }

  qsizetype size() const { return _values.size(); }
  bool isEmpty() const { return _values.isEmpty(); }
  bool contains(const QString& text) const { return _values.contains(text); }
  // Appends the text unless it is there already; gives whether it was added.
  bool insert(const QString& text) {
    if (_values.contains(text)) return false;
    _values.append(text);
    return true;
  }
  bool remove(const QString& text) { return _values.removeOne(text); }
  const QStringList& values() const { return _values; }

  QStringList::const_iterator begin() const { return _values.cbegin(); }
  QStringList::const_iterator end() const { return _values.cend(); }

  // The same texts in the same order.
  bool operator==(const OrderedTextSet& other) const = default;

 private:
  QStringList _values;
};
