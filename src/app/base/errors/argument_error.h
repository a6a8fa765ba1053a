// A call got an argument it cannot work with: the argument's name, what is wrong, and the value.
#pragma once

#include <QString>

#include "base/errors/app_exception.h"

class ArgumentError : public AppException {
 public:
  ArgumentError(QString name, QString problem, QString invalidValue)
      : AppException(QStringLiteral("Invalid argument (%1): %2: \"%3\"").arg(name, problem, invalidValue)),
        _name(std::move(name)),
        _problem(std::move(problem)),
        _invalidValue(std::move(invalidValue)) {}

  const QString& name() const { return _name; }
  const QString& problem() const { return _problem; }
  const QString& invalidValue() const { return _invalidValue; }

 private:
  QString _name;
  QString _problem;
  QString _invalidValue;
};
