/*
 * Keeps one process-wide phase and callback queue; the end of a Frame drains the queue, so work
 * deferred during a build runs right after it.
 */
#include "base/async/frame_scheduler.h"

#include <utility>
#include <vector>

namespace {
struct SchedulerState {
  FrameScheduler::Phase phase = FrameScheduler::Phase::idle;
  std::vector<std::function<void()>> postFrame;
};

SchedulerState& state() {
  static SchedulerState s;
  return s;
}
}  // namespace

FrameScheduler::Phase FrameScheduler::phase() { return state().phase; }

bool FrameScheduler::isBuildingFrame() {
  const Phase p = state().phase;
  return p != Phase::idle && p != Phase::postFrameCallbacks;
}

void FrameScheduler::addPostFrameCallback(std::function<void()> callback) {
  if (!callback) return;
  // Outside a frame no Frame destructor is due to drain the queue, so the callback runs now.
  if (state().phase == Phase::idle) {
    callback();
    return;
  }
  state().postFrame.push_back(std::move(callback));
}

void FrameScheduler::setPhase(Phase phase) { state().phase = phase; }

FrameScheduler::Frame::Frame() { state().phase = Phase::persistentCallbacks; }

FrameScheduler::Frame::~Frame() {
  SchedulerState& s = state();
  s.phase = Phase::postFrameCallbacks;
  // A callback may add further post-frame work: it runs in this same phase.
  for (size_t i = 0; i < s.postFrame.size(); ++i) {
    // Moved out first: a callback that adds another can reallocate the vector, which would destroy
    // the function while it runs.
    auto callback = std::move(s.postFrame[i]);
    if (callback) callback();
  }
  s.postFrame.clear();
  s.phase = Phase::idle;
}
