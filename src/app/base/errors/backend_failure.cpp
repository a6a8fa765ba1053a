/*
 * Composes the failure's text from its parts, then stores the parts separately.
 */
#include "base/errors/backend_failure.h"

namespace {
// "load", "not-found" and "gone" give "BackendFailure(load): not-found gone"; an absent or empty
// message adds no trailing space.
QString backendFailureText(const QString& operation, const QString& code, const std::optional<QString>& message) {
  QString text = QStringLiteral("BackendFailure(") + operation + QStringLiteral("): ") + code;
  if (message && !message->isEmpty()) text += QLatin1Char(' ') + *message;
  return text;
}
}  // namespace

// The base is initialised first, so the text is built before the arguments are moved from.
BackendFailure::BackendFailure(QString operation, QString code, std::optional<QString> message, QVariant details)
    : AppException(backendFailureText(operation, code, message)),
      _operation(std::move(operation)),
      _code(std::move(code)),
      _backendMessage(std::move(message)),
      _details(std::move(details)) {}
