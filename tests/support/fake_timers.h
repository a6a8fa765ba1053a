// Periodic timers on a fake clock: `advance` moves the clock and fires every tick that falls due,
// in time order.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "base/async/periodic_timer.h"
#include "support/async_test.h"

class FakeTimers {
 public:
  PeriodicTimerFactory factory() {
    return [this](std::chrono::milliseconds interval, std::function<void()> onTick) -> std::unique_ptr<PeriodicTimer> {
      auto state = std::make_shared<State>(State{interval, _now + interval, std::move(onTick), true});
      _timers.push_back(state);
      ++_started;
      return std::make_unique<Handle>(state);
    };
  }

  void advance(std::chrono::milliseconds by) {
    const auto target = _now + by;
    for (;;) {
      std::shared_ptr<State> next;
      for (auto& t : _timers)
        if (t->active && t->due <= target && (!next || t->due < next->due)) next = t;
      if (!next) break;
      _now = next->due;
      next->due += next->interval;
      auto fn = next->onTick;
      fn();
    }
    _now = target;
    std::erase_if(_timers, [](const auto& t) { return !t->active; });
  }

  int activeCount() const {
    return static_cast<int>(std::count_if(_timers.begin(), _timers.end(), [](const auto& t) { return t->active; }));
  }
  int startedCount() const { return _started; }
  // The fake clock's reading: the time advanced so far.
  std::chrono::milliseconds now() const { return _now; }

 private:
  struct State {
    std::chrono::milliseconds interval;
    std::chrono::milliseconds due;
    std::function<void()> onTick;
    bool active;
  };
  struct Handle : PeriodicTimer {
    explicit Handle(std::shared_ptr<State> s) : state(std::move(s)) {}
    ~Handle() override { state->active = false; }
    std::shared_ptr<State> state;
  };

  std::chrono::milliseconds _now{0};
  std::vector<std::shared_ptr<State>> _timers;
  int _started = 0;
};

// Waits for `done`, ticking the clock by `step` between growing gaps of real time (0.5 s, 1 s, …
// 16 s). A poll still out when a tick falls is not repeated, and a second such tick gives it up, so
// on a busy machine the gaps must leave the database peer time to answer.
inline bool tickUntil(FakeTimers& timers, std::chrono::milliseconds step, const std::function<bool()>& done) {
  for (int gapMs = 500; gapMs <= 16000; gapMs *= 2) {
    if (spinUntil(done, gapMs)) return true;
    timers.advance(step);
  }
  return done();
}
