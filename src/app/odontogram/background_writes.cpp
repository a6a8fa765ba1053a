/*
 * Tracks writes through shared handles: start() queues one, landed() or failed() settles it, and
 * each settlement wakes the waits in whenLanded(), which then look at their own writes again. A
 * landed write leaves the queue at once, a failed one when a wait reports it.
 */
#include "odontogram/background_writes.h"

#include <algorithm>

#include "base/errors/repo_failure.h"

BackgroundWrites::Handle BackgroundWrites::start(const QString& operation) {
  auto write = std::make_shared<Write>();
  write->operation = operation;
  _open.push_back(write);
  return write;
}

void BackgroundWrites::landed(const Handle& write) {
  if (write->state != Write::State::pending) return;
  write->state = Write::State::landed;
  std::erase(_open, write);
  settle(write);
}

void BackgroundWrites::failed(const Handle& write, std::exception_ptr cause) {
  // The first outcome stands; later calls for the same write are ignored.
  if (write->state != Write::State::pending) return;
  write->state = Write::State::failed;
  write->failure = std::make_exception_ptr(RepoFailure(write->operation, std::move(cause)));
  settle(write);
}

void BackgroundWrites::settle(const Handle&) { _settled.add(0); }

Task<void> BackgroundWrites::whenLanded(std::shared_ptr<BackgroundWrites> self) {
  // A snapshot, so writes started during the wait do not prolong it.
  const std::vector<Handle> awaited = self->_open;
  for (;;) {
    Handle firstFailed;
    bool allLanded = true;
    for (const Handle& w : awaited) {
      if (w->state == Write::State::failed && !firstFailed) firstFailed = w;
      if (w->state == Write::State::pending) allLanded = false;
    }
    if (firstFailed) {
      // Reported now: later waits no longer include these failures.
      std::erase_if(self->_open, [&](const Handle& w) {
        return w->state == Write::State::failed && std::find(awaited.begin(), awaited.end(), w) != awaited.end();
      });
      std::rethrow_exception(firstFailed->failure);
    }
    if (allLanded) co_return;
    // Subscribes before suspending, with no suspension since the scan above.
    auto next = firstValue(self->_settled.stream());
    co_await next;
  }
}
