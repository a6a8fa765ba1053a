// A test ends the work it started: waits for the tasks it left running, and keeps for the rest of
// the process what an abandoned call may still use.
#pragma once

#include <vector>

#include "base/async/detached_tasks.h"
#include "support/async_test.h"

// Waits until every task started without being awaited has ended (frames left waiting would hold
// what they reference to the end of the process).
inline bool detachedWorkEnded(int timeoutMs = 15000) {
  return spinUntil([] { return detachedTasksUnderWay() == 0; }, timeoutMs);
}

// Keeps `object` for the rest of the process: a client whose abandoned call may still be under way
// when the test ends stays reachable, and is not taken for a leak.
template <typename T>
T* keptForTheRun(T* object) {
  static auto& kept = *new std::vector<const void*>;
  kept.push_back(object);
  return object;
}
