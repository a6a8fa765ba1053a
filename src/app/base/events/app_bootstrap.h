// The run-once application bootstrap. The application registers what to start (the event bridges
// and the integration-mode service) when it starts; the first request runs it, later requests do
// nothing. A request before anything is registered only marks the bootstrap as started.
#pragma once

#include <functional>

class AppBootstrap {
 public:
  static void ensureStarted();
  static bool isStarted();
  // Set once by the application before its first page; tests may set their own.
  static void setStarter(std::function<void()> starter);
};
