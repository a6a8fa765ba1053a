/*
 * Runs tasks that nobody awaits: a wrapper coroutine awaits each one, logs what escapes it and
 * keeps a process-wide count of those under way.
 */
#include "base/async/task.h"
#include "base/async/detached_tasks.h"

#include <atomic>
#include <exception>

#include "base/log/base_log.h"

namespace {
std::atomic<int> underWay{0};

Task<void> runDetached(Task<void> task, QString context) {
  // Lives in the coroutine's frame, so the count drops after success and after a caught failure
  // alike.
  struct Counted {
    Counted() { ++underWay; }
    ~Counted() { --underWay; }
  } counted;
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    qCWarning(lcAsync).noquote() << QStringLiteral("⚠️ [%1] %2").arg(context, QString::fromUtf8(e.what()));
  } catch (...) {
    qCWarning(lcAsync).noquote() << QStringLiteral("⚠️ [%1] unknown failure").arg(context);
  }
}
}  // namespace

int detachedTasksUnderWay() { return underWay.load(); }

// The context is copied into a QString because the coroutine may outlast the caller's pointer.
void detach(Task<void> task, const char* context) { runDetached(std::move(task), QString::fromUtf8(context)); }
