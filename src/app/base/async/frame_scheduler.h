// The phases of the UI's frame: work that must not notify views while a frame is being built
// defers itself to the post-frame phase of that frame.
//
// The view layer marks each frame it renders with a `FrameScheduler::Frame` scope: the scope's life
// is the build phase, and its end runs the post-frame callbacks (in the order they were added)
// before the scheduler is idle again. Outside a frame, nothing is deferred.
#pragma once

#include <functional>

class FrameScheduler {
 public:
  enum class Phase { idle, transientCallbacks, midFrameMicrotasks, persistentCallbacks, postFrameCallbacks };

  static Phase phase();
  // True in every phase but idle and postFrameCallbacks: a view may be rebuilding.
  static bool isBuildingFrame();

  // Runs `callback` in the post-frame phase of the current frame. Outside a frame it runs at once.
  static void addPostFrameCallback(std::function<void()> callback);

  // One frame: build phase while it lives, post-frame callbacks at its end. Frames do not nest.
  class Frame {
   public:
    Frame();
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
  };

  // Tests and the view layer: moves the current frame to another building phase.
  static void setPhase(Phase phase);
};
