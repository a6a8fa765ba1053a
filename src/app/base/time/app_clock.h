// The application clock: every "now" of the system reads it, so tests can set the time.
#pragma once

#include <QDateTime>
#include <functional>

#include "base/time/precise_date_time.h"

class AppClock {
 public:
  // The current local date-time (to the millisecond).
  static QDateTime now();
  // The current local date-time with its microseconds, for times that are stored.
  static PreciseDateTime nowPrecise();
  // Tests: replaces the source of now() and nowPrecise(); an empty function restores the system
  // clock.
  static void setNowForTesting(std::function<QDateTime()> source);
  static void setPreciseNowForTesting(std::function<PreciseDateTime()> source);
};
