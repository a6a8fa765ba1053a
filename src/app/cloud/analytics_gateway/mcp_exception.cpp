/*
 * Forms the exception's text from code and message, and also keeps the two apart for callers.
 */
#include "cloud/analytics_gateway/mcp_exception.h"

namespace {
QString textForm(const QString& message, const std::optional<int>& code) {
  const QString codeText = code ? QString::number(*code) : QStringLiteral("null");
  return QStringLiteral("McpException(%1): %2").arg(codeText, message);
}
}  // namespace

// The base class is initialised first, so textForm reads the message before it is moved.
McpException::McpException(QString message, std::optional<int> code)
    : AppException(textForm(message, code)), _mcpMessage(std::move(message)), _code(code) {}
