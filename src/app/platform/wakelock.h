// Keeps the machine awake while long on-device work runs. Best effort: the host may not answer.
#pragma once

#include "base/async/task.h"

class Wakelock {
 public:
  static constexpr const char* kChannel = "notara/wakelock";

  // Asks the host to keep the machine awake (on) or to release that request (off). Every failure
  // is swallowed; it always completes normally.
  static Task<void> set(bool on);
};
