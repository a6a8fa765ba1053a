// Frees a value on a worker thread of the shared pool instead of the caller's: a large answer of
// plain data (documents and lists of them, thousands of strings) takes milliseconds to free. The
// value must hold nothing bound to a thread (no QObject, no pixmap); it is moved, never copied.
#pragma once

#include <QThreadPool>
#include <type_traits>
#include <utility>

template <typename T>
  requires(!std::is_lvalue_reference_v<T>)
void releaseOnWorker(T&& value) {
  QThreadPool::globalInstance()->start([held = std::move(value)]() mutable {
    const std::decay_t<T> gone = std::move(held);
  });
}
