/*
 * Keeps two independent three-state answers in atomics, so any thread may read or set them;
 * relaxed order is enough because no other data is published through them.
 */
#include "ui/theme/reduced_motion.h"

#include <atomic>

namespace reduced_motion {
namespace {
// -1: none; 0 or 1: the answer.
std::atomic<int> gReducedMotionOverride{-1};
std::atomic<int> gReducedMotionPlatform{-1};

// Folds the optional into one int, which a single atomic store can replace whole.
int stored(std::optional<bool> reduced) { return reduced ? (*reduced ? 1 : 0) : -1; }
}  // namespace

bool enabled() {
  const int own = gReducedMotionOverride.load(std::memory_order_relaxed);
  if (own >= 0) return own == 1;
  // An unknown platform answer, -1, is not 1 and so gives false.
  return gReducedMotionPlatform.load(std::memory_order_relaxed) == 1;
}

void setOverride(std::optional<bool> reduced) {
  gReducedMotionOverride.store(stored(reduced), std::memory_order_relaxed);
}

void setPlatformAnswer(std::optional<bool> reduced) {
  gReducedMotionPlatform.store(stored(reduced), std::memory_order_relaxed);
}

std::optional<bool> platformAnswer() {
  const int value = gReducedMotionPlatform.load(std::memory_order_relaxed);
  if (value < 0) return std::nullopt;
  return value == 1;
}

}  // namespace reduced_motion
