// Runs the code of a scope in another local time zone (the TZ variable of this process), and
// restores the previous zone afterwards.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) : _had(qEnvironmentVariableIsSet("TZ")), _previous(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    if (_had) {
      qputenv("TZ", _previous);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool _had;
  QByteArray _previous;
};
