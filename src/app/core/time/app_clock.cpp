/*
 * Reads the time through one replaceable function and falls back to the system clock while none is
 * set.
 */
#include "app_clock.h"

namespace {
std::function<QDateTime()>& source() {
  static std::function<QDateTime()> fn;
  return fn;
}
}  // namespace

QDateTime AppClock::now() {
  if (auto& fn = source()) return fn();
  return QDateTime::currentDateTime();
}

void AppClock::setNowForTesting(std::function<QDateTime()> fn) { source() = std::move(fn); }
