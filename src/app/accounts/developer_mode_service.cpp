/*
 * Keeps the logo taps of a sliding time window and flips the notifier once enough fall inside it.
 */
#include "accounts/developer_mode_service.h"

#include <algorithm>

#include "base/time/app_clock.h"

DeveloperModeService& DeveloperModeService::instance() {
  static auto* service = new DeveloperModeService();  // never destroyed
  return *service;
}

bool DeveloperModeService::registerLogoTap() {
  if (_enabled.value()) return false;
  const qint64 now = AppClock::nowPrecise().toMicrosSinceEpoch();
  // A tap exactly 2 s old still counts.
  std::erase_if(_taps, [&](qint64 tap) { return now - tap > kWindowMicros; });
  _taps.push_back(now);
  // Ten taps 0.2 s apart span 1.8 s and switch it on; 0.25 s apart, at most nine fit.
  if (static_cast<int>(_taps.size()) >= kTapsNeeded) return activate();
  return false;
}

bool DeveloperModeService::activate() {
  if (_enabled.value()) return false;
  _taps.clear();
  _enabled.set(true);
  return true;
}
