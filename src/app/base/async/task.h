// Asynchronous operations: a `Task<T>` is awaited once; failures travel as exceptions.
#pragma once

#include <QCoroTask>
#include <QString>

template <typename T = void>
using Task = QCoro::Task<T>;

// Starts a task without awaiting it. A failure that escapes the task is logged with the context
// instead of being dropped silently.
void detach(Task<void> task, const char* context);

template <typename T>
void detach(Task<T> task, const char* context) {
  detach([](Task<T> t) -> Task<void> { co_await std::move(t); }(std::move(task)), context);
}
