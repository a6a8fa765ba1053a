// The cloud start, run at most once per process and shared by every caller: the cloud project is
// initialised with the options the module was built with, then App Check is activated. Each step
// logs its own failure and the start goes on, so the operation never fails.
#pragma once

#include <QString>
#include <functional>

#include "base/async/shared_operation.h"
#include "base/async/task.h"
#include "cloud/cloud_endpoints.h"

class FirebaseBootstrap {
 public:
  struct Steps {
    std::function<Task<void>()> initializeApp;
    std::function<Task<void>()> activateAppCheck;

    // The desktop build: the project options are checked and taken as the default project; App
    // Check has no provider on this platform, so its activation always fails.
    static Steps platform();
  };

  // The process-wide cloud start: the first call starts it, every call returns that same operation.
  static SharedOperation<void> ensureInitialized();

  explicit FirebaseBootstrap(Steps steps);

  // Starts this object's cloud start on the first call; every call returns the same operation.
  SharedOperation<void> start();

 private:
  static Task<void> run(Steps steps);

  Steps _steps;
  SharedOperation<void> _operation;
};
