// The build's cloud project with the emulators the test run started (their hosts come from the
// environment scripts/test sets), made once for the whole run.
#pragma once

#include "cloud/cloud_endpoints.h"

inline const CloudEndpoints& emulatorEndpoints() {
  static const CloudEndpoints* e = new CloudEndpoints(
      CloudProjectOptions::fromBuild(),
      CloudEndpoints::emulatorsFrom([](const char* name) { return qEnvironmentVariable(name); }));
  return *e;
}
