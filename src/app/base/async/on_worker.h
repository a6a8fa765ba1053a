// Runs a function on a worker thread of the shared pool and awaits its result on the caller's
// event loop; a failure of the function is rethrown to the awaiter. The function must own what it
// reads (captures by value): the caller's frame goes on running meanwhile.
#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>

#include "base/async/task.h"

namespace on_worker_detail {
template <typename R>
struct Outcome {
  std::optional<R> value;
  std::exception_ptr error;
};
template <>
struct Outcome<void> {
  std::exception_ptr error;
};
}  // namespace on_worker_detail

template <typename F, typename R = std::invoke_result_t<F>>
Task<R> onWorker(F fn) {
  using Outcome = on_worker_detail::Outcome<R>;
  QFuture<Outcome> running = QtConcurrent::run([fn = std::move(fn)]() mutable -> Outcome {
    Outcome outcome;
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
      } else {
        outcome.value.emplace(fn());
      }
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
  Outcome outcome = co_await running;
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
}
