// "A later turn of the event loop": runs a function after the current event has been handled.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <functional>

// Queues fn on the event loop of `context` (the application by default). When the context object
// is destroyed before then, fn is dropped.
inline void runLater(std::function<void()> fn, QObject* context = nullptr) {
  if (!context) context = QCoreApplication::instance();
  if (!context) return;
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}
