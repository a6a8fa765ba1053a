// Runs a function on a worker thread of the shared pool and awaits its result on the caller's
// event loop; a failure of the function is rethrown to the awaiter. The function must own what it
// reads (captures by value): the caller's frame goes on running meanwhile.
#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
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
  // The result travels through a slot the awaiter empties, not through the future's own result
  // store: the pool's task keeps that store alive for a moment after the awaiter resumed, and a
  // result held there (a detector, a model) would then be destroyed later on the worker thread.
  auto slot = std::make_shared<Outcome>();
  QFuture<void> running = QtConcurrent::run([fn = std::move(fn), slot]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
      } else {
        slot->value.emplace(fn());
      }
    } catch (...) {
      slot->error = std::current_exception();
    }
  });
  co_await running;
  Outcome outcome = std::move(*slot);
  *slot = Outcome{};
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
}
