// A watch made by polling: fetch once when listened to, again every interval and whenever a
// trigger stream fires; emit a value only when it differs structurally (deepEquals) from the last
// one emitted.
//
// At most one fetch runs at a time: a poll asked for during a fetch is dropped. A fetch still
// unanswered at the second timer tick after it began (so after at most two intervals: 30 s at the
// usual 15 s) is given up: it counts as a failed poll (PollTimeoutException), its late outcome is
// dropped, and the next poll runs at once; a run of such give-ups is logged once. Fetch failures
// before the first value reach the listener as error events (polling goes on); later failures are
// only logged and the listener keeps the last good value. While paused the timer stops, the
// trigger is still heard, and emitted values are held until resume. Cancelling stops the timer and
// the trigger; a fetch still in flight completes and its value is dropped.
//
// Values are plain data (documents and lists of them) and may be large: the stream keeps its last
// value shared instead of copying it, and a value it is done with (replaced, or equal to the last
// one) is freed on a worker thread, so that neither takes the event loop's time.
#pragma once

#include <QDebug>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "base/async/later.h"
#include "base/async/periodic_timer.h"
#include "base/async/release_on_worker.h"
#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "cloud/firestore/deep_equality.h"
#include "cloud/cloud_log.h"

// A poll got no answer within its time (see PolledStream).
class PollTimeoutException : public AppException {
 public:
  explicit PollTimeoutException(std::chrono::milliseconds waited);
};

namespace polled_stream_detail {
inline constexpr int kGiveUpTicks = 2;
}  // namespace polled_stream_detail

// The inactivity time-out for the request of a poll at that interval: one interval past the
// give-up, so that the give-up is what the listener sees and a hung request soon frees its
// connection (three intervals: 45 s at 15 s).
constexpr std::chrono::milliseconds pollRequestTimeout(std::chrono::milliseconds interval) {
  return interval * (polled_stream_detail::kGiveUpTicks + 1);
}

namespace polled_stream_detail {
// Logs a fetch given up after `waited` (the first of a run), or the answer that ends a run.
void logGiveUp(std::chrono::milliseconds waited);
void logRecovered();
}  // namespace polled_stream_detail

template <typename T>
class PolledStream : public std::enable_shared_from_this<PolledStream<T>> {
 public:
  using Fetch = std::function<Task<T>()>;
  // Listens to the trigger: calls the given function on each event until the subscription ends.
  using TriggerListen = std::function<Subscription(std::function<void()>)>;

  template <typename U>
  static std::shared_ptr<PolledStream> create(Fetch fetch, std::chrono::milliseconds interval, Stream<U> trigger,
                                              PeriodicTimerFactory timers = {}) {
    TriggerListen listenTrigger = [trigger](std::function<void()> onEvent) {
      return trigger.listen([onEvent](const U&) { onEvent(); });
    };
    return std::shared_ptr<PolledStream>(
        new PolledStream(std::move(fetch), interval, std::move(listenTrigger), std::move(timers)));
  }

  // Single listener: a second listen throws std::logic_error. The subscription keeps the polling
  // alive; cancelling or destroying it ends the polling.
  Subscription listen(StreamListener<T> listener) {
    if (_listened) throw std::logic_error("Stream has already been listened to.");
    _listened = true;
    _listener = std::move(listener);
    auto self = this->shared_from_this();
    startPoll();
    startTimer();
    std::weak_ptr<PolledStream> weak = self;
    _trigger = _listenTrigger([weak] {
      if (auto s = weak.lock()) s->onTrigger();
    });
    return Subscription([self] { self->cancel(); });
  }

  void pause() {
    if (_cancelled || !_listened) return;
    _paused = true;
    _timer.reset();
  }

  void resume() {
    if (_cancelled || !_paused) return;
    _paused = false;
    startTimer();
    if (!_held.empty()) {
      std::weak_ptr<PolledStream> weak = this->shared_from_this();
      runLater([weak] {
        if (auto s = weak.lock()) s->flushHeld();
      });
    }
  }

  void cancel() {
    if (_cancelled) return;
    _cancelled = true;
    _timer.reset();
    _trigger.cancel();
    _held.clear();
    _listener = {};
  }

  bool isPaused() const { return _paused; }
  bool isCancelled() const { return _cancelled; }
  bool fetchInFlight() const { return _inFlight; }

 private:
  PolledStream(Fetch fetch, std::chrono::milliseconds interval, TriggerListen listenTrigger, PeriodicTimerFactory timers)
      : _fetch(std::move(fetch)),
        _interval(interval),
        _listenTrigger(std::move(listenTrigger)),
        _timers(timers ? std::move(timers) : qtPeriodicTimers()) {}

  void startTimer() {
    if (_timer || _cancelled) return;
    std::weak_ptr<PolledStream> weak = this->shared_from_this();
    _timer = _timers(_interval, [weak] {
      if (auto s = weak.lock()) s->onTick();
    });
  }

  void onTick() {
    if (_inFlight && ++_ticksInFlight >= kGiveUpTicks) giveUp();
    startPoll();
  }

  // The fetch in flight is abandoned (it cannot be cancelled): it counts as a failure now.
  void giveUp() {
    ++_poll;
    _inFlight = false;
    if (!_givingUp) polled_stream_detail::logGiveUp(_interval * kGiveUpTicks);
    _givingUp = true;
    if (!_lastValue) deliver(std::make_exception_ptr(PollTimeoutException(_interval * kGiveUpTicks)));
  }

  // A write was seen: read again now. A read already running may have read before the write, so it
  // is followed by another.
  void onTrigger() {
    if (_inFlight) {
      _triggeredDuringFetch = true;
      return;
    }
    startPoll();
  }

  void startPoll() {
    if (_cancelled || _inFlight) return;
    _inFlight = true;
    _triggeredDuringFetch = false;
    _ticksInFlight = 0;
    detach(runPoll(this->shared_from_this(), ++_poll), "polledStream");
  }

  // Holds the stream while the fetch runs; a cancelled stream, or a poll given up, drops the
  // outcome.
  static Task<void> runPoll(std::shared_ptr<PolledStream> self, quint64 poll) {
    // Whatever of the fetched value is left when the poll ends is freed on a worker.
    struct Fetched {
      Shared value;
      ~Fetched() {
        if (value) releaseOnWorker(std::move(value));
      }
    } fetched;
    std::exception_ptr error;
    try {
      T value = co_await self->_fetch();
      fetched.value = std::make_shared<const T>(std::move(value));
    } catch (...) {
      error = std::current_exception();
    }
    const Shared& value = fetched.value;
    if (poll != self->_poll) co_return;
    self->_inFlight = false;
    if (self->_cancelled) co_return;
    if (self->_givingUp) {
      self->_givingUp = false;
      polled_stream_detail::logRecovered();
    }
    if (self->_triggeredDuringFetch) {
      // What this read saw may predate the write: it would take back, for a moment, what the
      // listener already knows was written. Read again; the outcome counts only while nothing has
      // been delivered yet.
      self->startPoll();
      if (self->_lastValue) co_return;
    }
    if (value) {
      if (self->_lastValue && deepEquals(*self->_lastValue, *value)) co_return;
      if (Shared replaced = std::exchange(self->_lastValue, value)) releaseOnWorker(std::move(replaced));
      self->deliver(value);
    } else if (self->_lastValue) {
      qCDebug(lcCloud).noquote() << QStringLiteral("polledStream fetch failed (will retry): ") + describeError(error);
    } else {
      self->deliver(error);
    }
  }

  using Shared = std::shared_ptr<const T>;
  using Event = std::variant<Shared, std::exception_ptr>;

  void deliver(Event event) {
    if (_paused || !_held.empty()) {
      _held.push_back(std::move(event));
      return;
    }
    dispatch(event);
  }

  // The event holds its value for as long as the listener runs.
  void dispatch(const Event& event) {
    StreamListener<T> l = _listener;  // the listener may cancel from inside
    if (auto v = std::get_if<Shared>(&event)) {
      if (l.onData) l.onData(**v);
    } else if (l.onError) {
      l.onError(std::get<std::exception_ptr>(event));
    }
  }

  void flushHeld() {
    while (!_held.empty() && !_paused && !_cancelled) {
      auto event = std::move(_held.front());
      _held.erase(_held.begin());
      dispatch(event);
    }
  }

  static constexpr int kGiveUpTicks = polled_stream_detail::kGiveUpTicks;

  Fetch _fetch;
  std::chrono::milliseconds _interval;
  TriggerListen _listenTrigger;
  PeriodicTimerFactory _timers;

  StreamListener<T> _listener;
  std::unique_ptr<PeriodicTimer> _timer;
  Subscription _trigger;
  bool _listened = false;
  bool _paused = false;
  bool _cancelled = false;
  bool _inFlight = false;
  quint64 _poll = 0;       // the number of the current poll; an outcome of another is dropped
  int _ticksInFlight = 0;  // timer ticks since the current fetch began
  bool _givingUp = false;  // the last poll was given up
  bool _triggeredDuringFetch = false;  // a write was seen while the current fetch ran
  Shared _lastValue;  // the last value delivered (or held for delivery)
  std::vector<Event> _held;
};

// The polled watch as a stream. Every listen starts its own polling.
template <typename T, typename U>
Stream<T> polledStream(typename PolledStream<T>::Fetch fetch, std::chrono::milliseconds interval, Stream<U> trigger,
                       PeriodicTimerFactory timers = {}) {
  return Stream<T>([fetch, interval, trigger, timers](StreamListener<T> listener) {
    return PolledStream<T>::template create<U>(fetch, interval, trigger, timers)->listen(std::move(listener));
  });
}
