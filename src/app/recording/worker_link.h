// The caller's side of one map worker (map_worker.h): the port its messages come to, the start
// that waits for the worker to say it is ready, the port requests go to, and the requests waiting
// for their answers. One link is one worker's life: started once, disposed once. Used on the
// owner's thread only; what the messages mean is the owner's.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "base/async/task.h"
#include "recording/map_worker.h"
#include "recording/pending_requests.h"

// How a start ended: ready (with what the worker told about itself), the worker's error, or the
// worker gone before it was ready.
struct WorkerStart {
  enum class Kind { Ready, WorkerError, Gone } kind = Kind::Ready;
  QString error;
  QVariant info;
};

template <typename Answer>
class WorkerLink {
 public:
  struct Spawn {
    QString name;                                           // the thread's name
    std::function<QVariantMap(const SendPort& reply)> start;  // the start map, given the reply port
    MapWorkerThread::Entry entry;
    QString goneBeforeReady;      // the start's error when the worker ends before it is ready
    QString disposedBeforeReady;  // … and when the owner disposes it first
  };

  WorkerLink() = default;
  WorkerLink(const WorkerLink&) = delete;
  WorkerLink& operator=(const WorkerLink&) = delete;

  bool wasStarted() const { return _started; }

  // Opens the reply port (its messages go to `onMessage` on `owner`'s thread, not after `owner`
  // is gone) and spawns the worker. The outcome comes with `ready`, `failStart`, the end of the
  // worker or `dispose`, whichever is first.
  QFuture<WorkerStart> start(QObject* owner, std::function<void(const QVariant&)> onMessage, Spawn spawn) {
    _started = true;
    _owner = owner;
    _disposedBeforeReady = spawn.disposedBeforeReady;
    _receivePort = std::make_unique<ReceivePort>();
    QObject::connect(_receivePort.get(), &ReceivePort::received, owner, std::move(onMessage));
    _startPromise = std::make_shared<QPromise<WorkerStart>>();
    _startPromise->start();
    const QFuture<WorkerStart> outcome = _startPromise->future();
    _worker = MapWorkerThread::spawn(spawn.name, std::move(spawn.entry), spawn.start(_receivePort->sendPort()), owner,
                                     [this, gone = spawn.goneBeforeReady] { _onWorkerFinished(gone); });
    return outcome;
  }

  // True while the start waits for the worker; its ready message and start error count only then.
  bool waitingForStart() const { return bool(_startPromise); }
  void ready(SendPort requests, QVariant info = {}) {
    _sendPort = std::move(requests);
    _finishStart(WorkerStart{WorkerStart::Kind::Ready, {}, std::move(info)});
  }
  void failStart(QString error) { _finishStart(WorkerStart{WorkerStart::Kind::WorkerError, std::move(error), {}}); }

  bool isReady() const { return _sendPort.isValid(); }
  qint64 nextRequestId() const { return _pending.nextId(); }

  // Sends the request `message(id)` and waits for its answer; `Answer{}` at once while the worker
  // is not ready, and when it is gone before it answers.
  Task<Answer> request(const std::function<QVariantMap(qint64 id)>& message) {
    if (!_sendPort.isValid()) return []() -> Task<Answer> { co_return Answer{}; }();
    const auto pending = _pending.add();
    if (!_sendPort.send(message(pending.id))) _pending.complete(pending.id, Answer{});
    return PendingRequests<Answer>::wait(pending.answer);
  }
  // The worker's answer to request `id`; an unknown id is ignored.
  void answer(qint64 id, Answer value) { _pending.complete(id, std::move(value)); }

  // Tells the worker to shut down and its thread to stop: a worker still creating its native
  // object stops before it serves, one that is working stops after the current request instead of
  // working through requests nobody waits for any more. A waiting start fails; every waiting
  // request gets `Answer{}`.
  void dispose(const QVariantMap& shutdown) {
    if (_sendPort.isValid()) _sendPort.send(shutdown);
    _sendPort = SendPort();
    if (_worker) {
      QObject::disconnect(_worker.data(), nullptr, _owner, nullptr);
      _worker->quit();
    }
    _worker.clear();
    if (_receivePort) {
      _receivePort->close();
      _receivePort.reset();
    }
    _finishStart(WorkerStart{WorkerStart::Kind::Gone, _disposedBeforeReady, {}});
    _pending.completeAll(Answer{});
  }

 private:
  void _finishStart(WorkerStart outcome) {
    if (!_startPromise) return;
    const std::shared_ptr<QPromise<WorkerStart>> promise = std::move(_startPromise);
    _startPromise.reset();
    promise->addResult(std::move(outcome));
    promise->finish();
  }
  // Normally after `dispose`. A worker that ends on its own leaves nothing to wait for.
  void _onWorkerFinished(const QString& goneBeforeReady) {
    _finishStart(WorkerStart{WorkerStart::Kind::Gone, goneBeforeReady, {}});
    _sendPort = SendPort();
    _pending.completeAll(Answer{});
  }

  bool _started = false;
  QObject* _owner = nullptr;
  QString _disposedBeforeReady;
  QPointer<MapWorkerThread> _worker;
  std::unique_ptr<ReceivePort> _receivePort;
  SendPort _sendPort;
  PendingRequests<Answer> _pending;
  std::shared_ptr<QPromise<WorkerStart>> _startPromise;
};
