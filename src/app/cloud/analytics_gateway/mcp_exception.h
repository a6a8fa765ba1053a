// The failure of a query through the analytics gateway: a refused statement, an HTTP status other
// than 200, a JSON-RPC error, a tool error or an answer that cannot be read, and the time-out.
// Its text form is "McpException(<code>): <message>", "null" standing for an absent code.
#pragma once

#include <QString>
#include <optional>

#include "base/errors/app_exception.h"

class McpException : public AppException {
 public:
  explicit McpException(QString message, std::optional<int> code = std::nullopt);

  // The message alone, without the class and the code.
  const QString& mcpMessage() const { return _mcpMessage; }
  const std::optional<int>& code() const { return _code; }
  // "McpException(-32602): bad params", "McpException(null): …".
  QString toString() const { return message(); }

 private:
  QString _mcpMessage;
  std::optional<int> _code;
};
