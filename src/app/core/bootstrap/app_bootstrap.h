// The run-once application bootstrap: the event bridges and the integration-mode service start on
// the first request; later requests do nothing.
#pragma once

class AppBootstrap {
 public:
  static void ensureStarted();
  static bool isStarted();
};
