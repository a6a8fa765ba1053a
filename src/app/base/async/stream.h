// Streams of values with an error path and an end. A `StreamController` feeds one; listeners get a
// `Subscription` that stops delivery when cancelled or destroyed.
//
// Delivery: a synchronous controller calls listeners inside `add`; an asynchronous one delivers on
// a later turn of the event loop, in order, to the listeners present when the value was added.
//
// Failures inside delivery stay inside the stream: a mapper, predicate or data listener that throws
// hands its exception to the listener's `onError`, and the other listeners still get the value. An
// error nobody handles (no `onError`, or one that throws itself) is logged, never thrown on.
#pragma once

#include <QString>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/async/later.h"
#include "base/async/subscription.h"

template <typename T>
struct StreamListener {
  std::function<void(const T&)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
};

// Message of an exception held in an exception_ptr.
QString describeError(std::exception_ptr error);

namespace stream_delivery {

// Logs an error that no listener took: `what` says where it came from.
void logUnhandled(const char* what, std::exception_ptr error);

template <typename T>
void error(const StreamListener<T>& l, std::exception_ptr e) {
  if (!l.onError) {
    logUnhandled("Stream error without a handler: ", e);
    return;
  }
  try {
    l.onError(e);
  } catch (...) {
    logUnhandled("Stream error handler failed: ", std::current_exception());
  }
}

template <typename T>
void data(const StreamListener<T>& l, const T& value) {
  if (!l.onData) return;
  try {
    l.onData(value);
  } catch (...) {
    error(l, std::current_exception());
  }
}

template <typename T>
void done(const StreamListener<T>& l) {
  if (!l.onDone) return;
  try {
    l.onDone();
  } catch (...) {
    logUnhandled("Stream done handler failed: ", std::current_exception());
  }
}

}  // namespace stream_delivery

template <typename T>
class Stream {
 public:
  using ListenFn = std::function<Subscription(StreamListener<T>)>;

  Stream() : _listen([](StreamListener<T>) { return Subscription(); }) {}  // never delivers
  explicit Stream(ListenFn listen) : _listen(std::move(listen)) {}

  [[nodiscard]] Subscription listen(StreamListener<T> listener) const { return _listen(std::move(listener)); }
  [[nodiscard]] Subscription listen(std::function<void(const T&)> onData,
                                    std::function<void(std::exception_ptr)> onError = {},
                                    std::function<void()> onDone = {}) const {
    return _listen(StreamListener<T>{std::move(onData), std::move(onError), std::move(onDone)});
  }

  // Maps each value; a mapping that throws (a stored value of the wrong kind) becomes an error
  // event and the stream goes on.
  template <typename F, typename U = std::decay_t<std::invoke_result_t<F, const T&>>>
  Stream<U> map(F fn) const {
    auto src = *this;
    return Stream<U>([src, fn](StreamListener<U> l) {
      return src.listen(StreamListener<T>{[fn, l](const T& v) {
                                            std::optional<U> mapped;
                                            try {
                                              mapped.emplace(std::invoke(fn, v));
                                            } catch (...) {
                                              stream_delivery::error(l, std::current_exception());
                                              return;
                                            }
                                            stream_delivery::data(l, *mapped);
                                          },
                                          l.onError, l.onDone});
    });
  }

  // Passes the values that `pred` accepts; a predicate that throws becomes an error event.
  template <typename P>
  Stream<T> where(P pred) const {
    auto src = *this;
    return Stream<T>([src, pred](StreamListener<T> l) {
      return src.listen(StreamListener<T>{[pred, l](const T& v) {
                                            bool accepted = false;
                                            try {
                                              accepted = std::invoke(pred, v);
                                            } catch (...) {
                                              stream_delivery::error(l, std::current_exception());
                                              return;
                                            }
                                            if (accepted) stream_delivery::data(l, v);
                                          },
                                          l.onError, l.onDone});
    });
  }

  // A stream that ends at once without a value.
  static Stream<T> empty() {
    return Stream<T>([](StreamListener<T> l) {
      if (l.onDone) runLater([l] { stream_delivery::done(l); });
      return Subscription();
    });
  }
  // A stream that delivers one value (on a later turn) and ends.
  static Stream<T> value(T v) {
    return Stream<T>([v](StreamListener<T> l) {
      auto alive = std::make_shared<bool>(true);
      runLater([alive, v, l] {
        if (!*alive) return;
        stream_delivery::data(l, v);
        if (*alive) stream_delivery::done(l);
      });
      return Subscription([alive] { *alive = false; });
    });
  }
  // A stream that fails once (on a later turn) and ends.
  static Stream<T> error(std::exception_ptr e) {
    return Stream<T>([e](StreamListener<T> l) {
      auto alive = std::make_shared<bool>(true);
      runLater([alive, e, l] {
        if (!*alive) return;
        stream_delivery::error(l, e);
        if (*alive) stream_delivery::done(l);
      });
      return Subscription([alive] { *alive = false; });
    });
  }

 private:
  ListenFn _listen;
};

template <typename T>
class StreamController {
 public:
  struct Options {
    bool async = false;
    std::function<void()> onListen;  // the first listener arrived
    std::function<void()> onCancel;  // the last listener left
  };

  StreamController() : StreamController(Options{}) {}
  explicit StreamController(Options options) : _core(std::make_shared<Core>()) { _core->options = std::move(options); }
  static StreamController asyncBroadcast() { return StreamController(Options{true, {}, {}}); }

  Stream<T> stream() const {
    std::weak_ptr<Core> weak = _core;
    return Stream<T>([weak](StreamListener<T> l) -> Subscription {
      auto core = weak.lock();
      if (!core) return Subscription();
      if (core->closed) {
        if (l.onDone) runLater([l] { stream_delivery::done(l); });
        return Subscription();
      }
      const int id = ++core->nextId;
      const bool first = core->listeners.empty();
      core->listeners.emplace(id, std::move(l));
      if (first && core->options.onListen) core->options.onListen();
      return Subscription([weak, id] {
        auto c = weak.lock();
        if (!c) return;
        if (c->listeners.erase(id) && c->listeners.empty() && c->options.onCancel) c->options.onCancel();
      });
    });
  }

  bool isClosed() const { return _core->closed; }
  bool hasListener() const { return !_core->listeners.empty(); }

  void add(const T& value) {
    if (_core->closed) return;
    dispatch([value](StreamListener<T>& l) { stream_delivery::data(l, value); });
  }
  void addError(std::exception_ptr error) {
    if (_core->closed) return;
    dispatch([error](StreamListener<T>& l) { stream_delivery::error(l, error); });
  }
  void close() {
    if (_core->closed) return;
    _core->closed = true;
    dispatch([](StreamListener<T>& l) { stream_delivery::done(l); }, /*removeAfter=*/true);
  }

 private:
  struct Core {
    Options options;
    bool closed = false;
    int nextId = 0;
    std::map<int, StreamListener<T>> listeners;
  };

  void dispatch(std::function<void(StreamListener<T>&)> fn, bool removeAfter = false) {
    std::vector<int> ids;
    for (auto& [id, _] : _core->listeners) ids.push_back(id);
    std::weak_ptr<Core> weak = _core;
    auto deliver = [weak, ids, fn, removeAfter] {
      for (int id : ids) {
        auto core = weak.lock();
        if (!core) return;
        auto it = core->listeners.find(id);
        if (it == core->listeners.end()) continue;
        StreamListener<T> copy = it->second;  // the listener may cancel itself
        fn(copy);
        if (removeAfter) {
          if (auto c = weak.lock()) c->listeners.erase(id);
        }
      }
    };
    if (_core->options.async)
      runLater(deliver);
    else
      deliver();
  }

  std::shared_ptr<Core> _core;
};

// Awaits the first value of a stream. Fails with the stream's error, or with std::runtime_error
// ("stream ended without a value") when it ends first.
template <typename T>
class FirstValueAwaiter {
 public:
  explicit FirstValueAwaiter(Stream<T> s) : _stream(std::move(s)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    auto state = _state;
    auto finish = [state, h] {
      if (state->finished) return;
      state->finished = true;
      runLater([state, h] {
        state->sub.cancel();
        h.resume();
      });
    };
    _state->sub = _stream.listen(
        [state, finish](const T& v) {
          if (!state->finished) state->value = v;
          finish();
        },
        [state, finish](std::exception_ptr e) {
          if (!state->finished) state->error = e;
          finish();
        },
        [finish] { finish(); });
  }
  T await_resume() {
    if (_state->error) std::rethrow_exception(_state->error);
    if (!_state->value) throw std::runtime_error("stream ended without a value");
    return std::move(*_state->value);
  }

 private:
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    Subscription sub;
  };
  Stream<T> _stream;
  std::shared_ptr<State> _state = std::make_shared<State>();
};

template <typename T>
FirstValueAwaiter<T> firstValue(Stream<T> s) {
  return FirstValueAwaiter<T>(std::move(s));
}
