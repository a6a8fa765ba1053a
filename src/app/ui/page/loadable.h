// The three states of a value that is being loaded.
#pragma once

#include <QString>
#include <variant>

struct LoadInProgress {
  bool operator==(const LoadInProgress&) const = default;
};

template <typename T>
struct Loaded {
  T value;
  bool operator==(const Loaded&) const = default;
};

struct LoadFailed {
  QString message;
  bool operator==(const LoadFailed&) const = default;
};

template <typename T>
using Loadable = std::variant<LoadInProgress, Loaded<T>, LoadFailed>;
