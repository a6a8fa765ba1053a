// Structural equality of JSON-like values: maps without regard to entry order, lists item by item,
// numbers by value; anything else by its own equality.
#pragma once

#include <optional>
#include <vector>

#include "cloud/firestore/doc_value.h"

template <typename T>
bool deepEquals(const T& a, const T& b);
template <typename T>
bool deepEquals(const std::optional<T>& a, const std::optional<T>& b);
template <typename T>
bool deepEquals(const std::vector<T>& a, const std::vector<T>& b);

// Document values and maps compare structurally by their own equality.
inline bool deepEquals(const DocValue& a, const DocValue& b) { return a == b; }
inline bool deepEquals(const DocMap& a, const DocMap& b) { return a == b; }

template <typename T>
bool deepEquals(const T& a, const T& b) {
  return a == b;
}

template <typename T>
bool deepEquals(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || deepEquals(*a, *b);
}

template <typename T>
bool deepEquals(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!deepEquals(a[i], b[i])) return false;
  return true;
}
