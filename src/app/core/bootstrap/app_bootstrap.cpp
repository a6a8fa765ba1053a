/*
 * Guards startup with a single flag, which isStarted() also reports.
 */
#include "app_bootstrap.h"

#include "core/bootstrap/event_bridges.h"
#include "services/integration_mode_service.h"

namespace {
bool gStarted = false;
}

void AppBootstrap::ensureStarted() {
  if (gStarted) return;
  // Set before the starts, so a call made from within them returns at once.
  gStarted = true;
  EventBridges::start();
  IntegrationModeService::instance().start();
}

bool AppBootstrap::isStarted() { return gStarted; }
