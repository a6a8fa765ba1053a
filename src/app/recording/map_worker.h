// The scaffold of the background workers of on-device speech: a thread that owns the native
// objects and talks with the UI thread only by messages, never by shared memory.
//
// A message is a QVariant: a QVariantMap with the keys of the worker's protocol, or a bare
// `SendPort`. Messages go to a `ReceivePort`, which lives on one thread and hands them out there,
// in the order in which they were sent, as its `received` signal. Its `SendPort` is a value that
// any thread may hold and send through; once the port is closed (or destroyed) what is sent to it
// is dropped. A port is closed on its own thread.
//
// `MapWorkerThread` runs a worker's entry function with its start map on a thread of its own. The
// entry typically creates its native object, opens its own receive port, tells the UI side that
// port and serves it with `serve` until it is told to shut down. The thread object deletes itself
// once the thread has finished.
#pragma once

#include <QEventLoop>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

class ReceivePort;

class SendPort {
 public:
  SendPort() = default;
  // Posts the message to the port's thread; false when the port is closed (or this is no port).
  bool send(QVariant message) const;
  bool isValid() const { return bool(_target); }

 private:
  friend class ReceivePort;
  struct Target {
    QMutex mutex;
    ReceivePort* port = nullptr;  // none once closed
  };
  explicit SendPort(std::shared_ptr<Target> target) : _target(std::move(target)) {}

  std::shared_ptr<Target> _target;
};

Q_DECLARE_METATYPE(SendPort)

class ReceivePort final : public QObject {
  Q_OBJECT
 public:
  explicit ReceivePort(QObject* parent = nullptr);
  ~ReceivePort() override;

  SendPort sendPort() const { return SendPort(_target); }
  // Messages not handed out yet, and all sent later, are dropped. Call on the port's thread.
  void close();
  bool isClosed() const;

  // Serves the port on the calling thread until it is closed or the thread is told to quit.
  void serve();

 Q_SIGNALS:
  void received(const QVariant& message);

 private:
  friend class SendPort;
  void deliver(const QVariant& message);

  std::shared_ptr<SendPort::Target> _target;
  QEventLoop* _serving = nullptr;
};

class MapWorkerThread final : public QThread {
  Q_OBJECT
 public:
  using Entry = std::function<void(const QVariantMap& start)>;

  // Starts a thread that runs `entry(start)`; `onFinished` runs on the thread of `context` once the
  // thread has finished (not after `context` is gone). An exception that escapes the entry is
  // logged and ends the thread. The object deletes itself (on the thread that spawned it) after
  // it has finished.
  static QPointer<MapWorkerThread> spawn(const QString& name, Entry entry, QVariantMap start, QObject* context,
                                         std::function<void()> onFinished);

  // Threads spawned and not yet finished, in the whole process.
  static int running();

 protected:
  void run() override;

 private:
  MapWorkerThread(Entry entry, QVariantMap start) : _entry(std::move(entry)), _start(std::move(start)) {}

  Entry _entry;
  QVariantMap _start;
};
