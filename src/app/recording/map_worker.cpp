#include "recording/map_worker.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <atomic>
#include <exception>

Q_LOGGING_CATEGORY(lcMapWorker, "app.recording")

namespace {
std::atomic<int> runningThreads{0};
}  // namespace

bool SendPort::send(QVariant message) const {
  if (!_target) return false;
  QMutexLocker lock(&_target->mutex);
  ReceivePort* port = _target->port;
  if (!port) return false;
  // Posted while the lock keeps the port from being closed and destroyed; Qt drops the call when
  // the port is destroyed before its thread gets to it.
  QMetaObject::invokeMethod(
      port, [port, message = std::move(message)] { port->deliver(message); }, Qt::QueuedConnection);
  return true;
}

ReceivePort::ReceivePort(QObject* parent) : QObject(parent), _target(std::make_shared<SendPort::Target>()) {
  _target->port = this;
}

ReceivePort::~ReceivePort() { close(); }

void ReceivePort::close() {
  {
    QMutexLocker lock(&_target->mutex);
    _target->port = nullptr;
  }
  if (_serving) _serving->quit();
}

bool ReceivePort::isClosed() const {
  QMutexLocker lock(&_target->mutex);
  return _target->port == nullptr;
}

void ReceivePort::deliver(const QVariant& message) {
  if (isClosed()) return;  // sent before the close, handed out after it: dropped
  Q_EMIT received(message);
}

void ReceivePort::serve() {
  if (isClosed()) return;
  QEventLoop loop;
  _serving = &loop;
  loop.exec();
  _serving = nullptr;
}

QPointer<MapWorkerThread> MapWorkerThread::spawn(const QString& name, Entry entry, QVariantMap start, QObject* context,
                                                 std::function<void()> onFinished) {
  auto* thread = new MapWorkerThread(std::move(entry), std::move(start));
  thread->setObjectName(name);
  if (onFinished) connect(thread, &QThread::finished, context, std::move(onFinished));
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  ++runningThreads;
  thread->start();
  return QPointer<MapWorkerThread>(thread);
}

int MapWorkerThread::running() { return runningThreads.load(); }

void MapWorkerThread::run() {
  try {
    _entry(_start);
  } catch (const std::exception& error) {
    qCWarning(lcMapWorker).noquote() << QStringLiteral("Worker %1 ended by an error: %2")
                                            .arg(objectName(), QString::fromUtf8(error.what()));
  } catch (...) {
    qCWarning(lcMapWorker).noquote() << QStringLiteral("Worker %1 ended by an unknown error").arg(objectName());
  }
  _entry = nullptr;  // what the entry holds goes with the thread's work, not with the object
  _start.clear();
  --runningThreads;
}
