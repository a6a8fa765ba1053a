// A repeating timer behind a factory, so that code with an interval can run on a fake clock in tests.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Ticks until it is destroyed.
class PeriodicTimer {
 public:
  virtual ~PeriodicTimer() = default;
};

// Starts a timer that calls onTick every interval on the current thread's event loop.
using PeriodicTimerFactory =
    std::function<std::unique_ptr<PeriodicTimer>(std::chrono::milliseconds interval, std::function<void()> onTick)>;

// The event loop's timers (QTimer).
PeriodicTimerFactory qtPeriodicTimers();
