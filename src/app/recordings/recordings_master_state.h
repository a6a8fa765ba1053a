// The processing state of a recording as the Recordings tab shows it. The rows and panes that list
// recordings derive it from what they know of the recording; the state chip shows it.
#pragma once

enum class RecordingsMasterState {
  // A summary is available, or the on-device job is not being processed and has not failed.
  summarized,
  // The audio is in the cloud without a summary yet, or the on-device job is being corrected,
  // summarised or audited.
  transcribing,
  // The audio has not reached the cloud yet (cloud recordings only).
  uploading,
  // The on-device job failed.
  failed,
  // Nothing was recognised in the on-device visit; its audio is kept.
  noWords,
};
