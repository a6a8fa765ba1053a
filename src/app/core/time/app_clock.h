// The application clock: every "now" of the system reads it, so tests can set the time.
#pragma once

#include <QDateTime>
#include <functional>

class AppClock {
 public:
  // The current local date-time.
  static QDateTime now();
  // Tests: replaces the source of now(); an empty function restores the system clock.
  static void setNowForTesting(std::function<QDateTime()> source);
};
