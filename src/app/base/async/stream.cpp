/*
 * Turns held exceptions into text and logs stream failures that no listener handled.
 */
#include "base/async/stream.h"

#include "base/log/base_log.h"

QString describeError(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined, so null gives an empty string.
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void stream_delivery::logUnhandled(const char* what, std::exception_ptr error) {
  qCWarning(lcAsync).noquote() << QString::fromUtf8(what) + describeError(error);
}
