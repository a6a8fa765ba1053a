// The failure of a repository operation: the operation ("area.operation") and, optionally, the
// error that was caught while running it. Never retried by itself.
#pragma once

#include <exception>

#include "base/errors/app_exception.h"

class RepoFailure : public AppException {
 public:
  explicit RepoFailure(QString operation, std::exception_ptr cause = nullptr);

  const QString& operation() const { return _operation; }
  // The caught error, or null; rethrow it to inspect its type.
  const std::exception_ptr& cause() const { return _cause; }
  // "RepoFailure(<operation>)", followed by ": " and the cause's text when there is a cause.
  QString toString() const { return message(); }

 private:
  QString _operation;
  std::exception_ptr _cause;
};

// The text form of a caught error: what() of a standard exception, a fixed text otherwise.
QString exceptionText(const std::exception_ptr& error);
