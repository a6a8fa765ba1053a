#include "recording/recording_state.h"

#include "base/async/frame_scheduler.h"

namespace {
// Applies `value` now, or after the frame when one is being built.
void setDeferrable(ValueNotifier<bool>& notifier, bool value, bool applyNow) {
  if (notifier.value() == value) return;
  if (applyNow || !FrameScheduler::isBuildingFrame()) {
    notifier.set(value);
    return;
  }
  FrameScheduler::addPostFrameCallback([&notifier, value] { notifier.set(value); });
}
}  // namespace

ValueNotifier<bool>& RecordingState::isRecordingNotifier() {
  static auto* notifier = new ValueNotifier<bool>(false);  // lives until the process ends
  return *notifier;
}

ValueNotifier<bool>& RecordingState::hasRecentlyRecordedNotifier() {
  static auto* notifier = new ValueNotifier<bool>(false);
  return *notifier;
}

void RecordingState::setRecording(bool value) { setDeferrable(isRecordingNotifier(), value, /*applyNow=*/value); }

void RecordingState::setHasRecentlyRecorded(bool value) {
  setDeferrable(hasRecentlyRecordedNotifier(), value, /*applyNow=*/false);
}
