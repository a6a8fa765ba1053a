// Developer mode: switched on for the rest of the process by ten taps on the dashboard logo
// within 2 s; nothing stores it and nothing switches it off.
#pragma once

#include <vector>

#include "base/async/value_notifier.h"

class DeveloperModeService {
 public:
  static DeveloperModeService& instance();

  DeveloperModeService() = default;
  DeveloperModeService(const DeveloperModeService&) = delete;
  DeveloperModeService& operator=(const DeveloperModeService&) = delete;

  ValueNotifier<bool>& enabled() { return _enabled; }

  // Records a tap (AppClock); true only for the tap that switched developer mode on.
  bool registerLogoTap();
  // Switches developer mode on; true when it changed.
  bool activate();

 private:
  static constexpr int kTapsNeeded = 10;
  static constexpr qint64 kWindowMicros = 2'000'000;

  ValueNotifier<bool> _enabled{false};
  std::vector<qint64> _taps;  // microseconds since the epoch
};
