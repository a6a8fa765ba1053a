/*
 * Takes the time from an installed replacement function, or else from the system clock; now() goes
 * through nowPrecise(), so one replacement governs both.
 */
#include "base/time/app_clock.h"

#include <chrono>

namespace {
std::function<PreciseDateTime()>& source() {
  static std::function<PreciseDateTime()> fn;
  return fn;
}
}  // namespace

QDateTime AppClock::now() { return nowPrecise().dateTime(); }

PreciseDateTime AppClock::nowPrecise() {
  if (auto& fn = source()) return fn();
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return PreciseDateTime::fromMicrosSinceEpoch(
      std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count(), Qt::LocalTime);
}

void AppClock::setNowForTesting(std::function<QDateTime()> fn) {
  // Wrapped in the lambda below, an empty function would make a non-empty source that throws when
  // called, so the source is cleared instead.
  if (!fn) {
    source() = nullptr;
    return;
  }
  source() = [fn = std::move(fn)] { return PreciseDateTime(fn()); };
}

void AppClock::setPreciseNowForTesting(std::function<PreciseDateTime()> fn) { source() = std::move(fn); }
