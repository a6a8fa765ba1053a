#include "app_bootstrap.h"

void AppBootstrap::ensureStarted() {
  static bool started = false;
  if (started) return;
  started = true;
}
