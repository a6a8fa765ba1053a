#include "ui/theme/reduced_motion.h"

#include <atomic>

namespace reduced_motion {
namespace {
// -1: follow the platform; 0 or 1: set by the process.
std::atomic<int> gReducedMotionOverride{-1};
}  // namespace

bool enabled() {
  const int value = gReducedMotionOverride.load(std::memory_order_relaxed);
  return value == 1;
}

void setOverride(std::optional<bool> reduced) {
  gReducedMotionOverride.store(reduced ? (*reduced ? 1 : 0) : -1, std::memory_order_relaxed);
}

}  // namespace reduced_motion
