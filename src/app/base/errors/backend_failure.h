// The failure of a backend call (a callable function or a cloud service): the operation, the
// backend's error code ("not-found", "auth-rejected", …), an optional message and whatever the
// backend returned as details. Never retried by itself.
#pragma once

#include <QVariant>
#include <optional>

#include "base/errors/app_exception.h"

class BackendFailure : public AppException {
 public:
  BackendFailure(QString operation, QString code, std::optional<QString> message = std::nullopt,
                 QVariant details = QVariant());

  const QString& operation() const { return _operation; }
  const QString& code() const { return _code; }
  const std::optional<QString>& backendMessage() const { return _backendMessage; }
  // Invalid when the backend returned no details.
  const QVariant& details() const { return _details; }
  bool isNotFound() const { return _code == QLatin1String("not-found"); }
  // "BackendFailure(<operation>): <code>", then a space and the message when it is not empty.
  QString toString() const { return message(); }

 private:
  QString _operation;
  QString _code;
  std::optional<QString> _backendMessage;
  QVariant _details;
};
