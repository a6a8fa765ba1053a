// Helpers for tests of asynchronous code: run a task to its end on the event loop, spin the loop.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "base/async/task.h"

// Runs the event loop for up to `ms` milliseconds (it sleeps while nothing is due).
inline void pumpEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the task to its end (the event loop spins meanwhile) and gives its result or rethrows.
// A task that has not finished after `timeoutMs` aborts the test run (it may still hold
// references into the caller's frame, so it cannot be abandoned).
template <typename T>
T runTask(Task<T> task, int timeoutMs = 60000) {
  struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  };
  auto outcome = std::make_shared<Outcome>();
  auto runner = [](Task<T> t, std::shared_ptr<Outcome> o) -> Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(t);
      } else {
        o->value = co_await std::move(t);
      }
    } catch (...) {
      o->error = std::current_exception();
    }
    o->done = true;
  };
  runner(std::move(task), outcome);
  QDeadlineTimer deadline(timeoutMs);
  while (!outcome->done) {
    if (deadline.hasExpired()) {
      std::fprintf(stderr, "runTask: the task did not finish within %d ms\n", timeoutMs);
      std::abort();
    }
    pumpEvents(10);
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

// Spins the event loop until `done` holds or `timeoutMs` passes; gives whether it held. The
// default is generous: the emulators answer slowly on a loaded machine.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    pumpEvents(5);
  }
  return true;
}

// Lets queued work run: spins the loop for `ms` milliseconds. Only for showing that something
// does NOT happen (keep it short and check the condition after it); to wait for a value, spin
// until it is there.
inline void spinFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) pumpEvents(qMin<qint64>(5, qMax<qint64>(1, deadline.remainingTime())));
}

// Spins the loop for `ms` milliseconds and gives whether `held` held all along and still holds at
// the end: that something does NOT happen, e.g. EXPECT_TRUE(holdsFor(50, [&] { return calls == 0; })).
inline bool holdsFor(int ms, const std::function<bool()>& held) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (!held()) return false;
    pumpEvents(qMin<qint64>(5, qMax<qint64>(1, deadline.remainingTime())));
  }
  return held();
}
