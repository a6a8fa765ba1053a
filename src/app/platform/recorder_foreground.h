// The platform's notice that a recording is running. The desktop shows none.
#pragma once

#include "base/async/task.h"

class RecorderForeground {
 public:
  // Called when a recording starts and again when it ends or fails.
  static Task<void> start() { co_return; }
};
