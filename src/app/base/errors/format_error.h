// Data that cannot be read as the format it should have (malformed JSON, invalid UTF-8, …), and
// data that was read but holds a value of the wrong type.
#pragma once

#include <QString>

#include "base/errors/app_exception.h"

class FormatError : public AppException {
 public:
  explicit FormatError(const QString& message) : AppException(QStringLiteral("FormatError: ") + message) {}
};

class TypeError : public AppException {
 public:
  explicit TypeError(const QString& message) : AppException(QStringLiteral("TypeError: ") + message) {}
};
