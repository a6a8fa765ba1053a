// The caller's side of a worker's requests: each request gets the next id (from 0, never reused
// within one table) and a one-shot answer that the worker's reply, or the end of the worker,
// completes. Used on one thread only.
#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QtGlobal>
#include <map>
#include <memory>

#include "base/async/task.h"

template <typename T>
class PendingRequests {
 public:
  struct Request {
    qint64 id = 0;
    QFuture<T> answer;
  };

  PendingRequests() = default;
  PendingRequests(const PendingRequests&) = delete;
  PendingRequests& operator=(const PendingRequests&) = delete;
  // Whoever still waits gets `T{}`.
  ~PendingRequests() { completeAll(T{}); }

  Request add() {
    const qint64 id = _nextId++;
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    _table.emplace(id, promise);
    return Request{id, promise->future()};
  }

  // Completes the request of that id; an id not in the table is ignored.
  void complete(qint64 id, T value) {
    const auto it = _table.find(id);
    if (it == _table.end()) return;
    const std::shared_ptr<QPromise<T>> promise = it->second;
    _table.erase(it);
    promise->addResult(std::move(value));
    promise->finish();
  }

  // Completes every waiting request with `value` and empties the table.
  void completeAll(const T& value) {
    auto table = std::move(_table);
    _table.clear();
    for (auto& [id, promise] : table) {
      promise->addResult(value);
      promise->finish();
    }
  }

  qint64 nextId() const { return _nextId; }
  size_t size() const { return _table.size(); }

  // The answer of a request, awaited without touching the table (which may be gone by then).
  static Task<T> wait(QFuture<T> answer) {
    T value = co_await answer;
    co_return value;
  }

 private:
  qint64 _nextId = 0;
  std::map<qint64, std::shared_ptr<QPromise<T>>> _table;
};
