#include "base/async/task.h"

#include <QDebug>
#include <exception>

namespace {
Task<void> runDetached(Task<void> task, QString context) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("⚠️ [%1] %2").arg(context, QString::fromUtf8(e.what()));
  } catch (...) {
    qWarning().noquote() << QStringLiteral("⚠️ [%1] unknown failure").arg(context);
  }
}
}  // namespace

void detach(Task<void> task, const char* context) { runDetached(std::move(task), QString::fromUtf8(context)); }
