/*
 * Runs the registered starter at most once per process, on the first request.
 */
#include "base/events/app_bootstrap.h"

namespace {
bool gStarted = false;
std::function<void()>& starter() {
  static std::function<void()> fn;
  return fn;
}
}  // namespace

void AppBootstrap::ensureStarted() {
  if (gStarted) return;
  // Set before the starter runs, so a request made from inside it returns at once.
  gStarted = true;
  if (starter()) starter()();
}

bool AppBootstrap::isStarted() { return gStarted; }

void AppBootstrap::setStarter(std::function<void()> starter_) { starter() = std::move(starter_); }
