// A shared operation: one running task whose outcome every caller awaits. A `Task` has one
// awaiter, so the task runs once behind a QFuture that any number of callers may await.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QCoroFuture>
#include <memory>

#include "base/async/task.h"

template <typename T>
class SharedOperation {
 public:
  SharedOperation() = default;

  // Starts the task and shares its outcome.
  static SharedOperation start(Task<T> task) {
    SharedOperation op;
    auto promise = std::make_shared<QPromise<T>>();
    op._future = promise->future();
    op._promise = promise;
    promise->start();
    run(std::move(task), promise);
    return op;
  }

  bool isValid() const { return _future.isValid(); }
  bool isFinished() const { return _future.isFinished(); }
  QFuture<T> future() const { return _future; }

  // Awaits the outcome; a failure of the task is rethrown to every awaiter.
  Task<T> wait() const {
    auto f = _future;
    co_await f;
    if constexpr (std::is_void_v<T>) {
      f.waitForFinished();  // rethrows a stored exception
      co_return;
    } else {
      co_return f.result();  // rethrows a stored exception
    }
  }

  // Ends the operation now with `error` for every awaiter, unless it has ended already. The task
  // runs on; its outcome is dropped.
  void fail(std::exception_ptr error) const {
    if (!_promise || _future.isFinished()) return;
    _promise->setException(error);
    _promise->finish();
  }

  // Two handles of the same operation compare equal.
  bool operator==(const SharedOperation& other) const { return _promise == other._promise; }

 private:
  static Task<void> run(Task<T> task, std::shared_ptr<QPromise<T>> promise) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
      } else {
        promise->addResult(co_await std::move(task));
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  }

  QFuture<T> _future;
  std::shared_ptr<QPromise<T>> _promise;
};
