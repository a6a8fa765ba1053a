#include "base/async/task.h"

#include <exception>

#include "base/log/base_log.h"

namespace {
Task<void> runDetached(Task<void> task, QString context) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    qCWarning(lcAsync).noquote() << QStringLiteral("⚠️ [%1] %2").arg(context, QString::fromUtf8(e.what()));
  } catch (...) {
    qCWarning(lcAsync).noquote() << QStringLiteral("⚠️ [%1] unknown failure").arg(context);
  }
}
}  // namespace

void detach(Task<void> task, const char* context) { runDetached(std::move(task), QString::fromUtf8(context)); }
