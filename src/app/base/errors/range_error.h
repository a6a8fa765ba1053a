// A value outside the range an operation accepts: the argument's name and what is wrong with it.
#pragma once

#include "base/errors/app_exception.h"

class RangeError : public AppException {
 public:
  RangeError(QString argumentName, QString message) : AppException(std::move(message)), _name(std::move(argumentName)) {}
  // The name of the argument that is out of range ("value", "width", "byte").
  const QString& name() const { return _name; }

 private:
  QString _name;
};
