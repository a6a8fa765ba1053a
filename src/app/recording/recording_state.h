// Two process-wide flags that screens and services watch: a visit is being recorded now, and a
// recording was finished that the recordings list has not reloaded yet. Only the UI thread
// touches them.
//
// Setting a flag to its current value notifies nobody. While a frame is being built, a change is
// deferred to the post-frame phase of that frame (and applied only if the flag still differs),
// so views are not told to rebuild in the middle of a build; the recording flag turning true is
// the exception and always applies at once.
#pragma once

#include "base/async/value_notifier.h"

class RecordingState {
 public:
  RecordingState() = delete;

  static ValueNotifier<bool>& isRecordingNotifier();
  static ValueNotifier<bool>& hasRecentlyRecordedNotifier();

  static bool isRecording() { return isRecordingNotifier().value(); }
  static bool hasRecentlyRecorded() { return hasRecentlyRecordedNotifier().value(); }

  static void setRecording(bool value);
  static void setHasRecentlyRecorded(bool value);
};
