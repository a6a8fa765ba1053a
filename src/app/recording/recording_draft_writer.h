// Writes a recording's drafts (RecordingDraft) on a worker thread, so that the UI thread never
// waits for the disk while a visit is recorded. Writes land in the order they were asked for; while
// one runs, a later draft for a file that already waits replaces the one waiting (the file ends
// with the newest draft asked for), and drafts of other files wait their turn. A write that fails
// (a full disk: the draft on the disk stays the last one written, whole) hands the system's reason
// to whoever asked for it.
//
// The JSON text is made on the worker too: the UI thread only copies the draft (its texts are
// shared, not copied) and queues it. Used from one thread; the writer outlives its object: writes
// asked for before it is destroyed still land.
#pragma once

#include <QString>
#include <memory>

#include "base/async/task.h"
#include "recording/recording_draft.h"

class RecordingDraftWriter {
 public:
  RecordingDraftWriter();
  ~RecordingDraftWriter();
  RecordingDraftWriter(const RecordingDraftWriter&) = delete;
  RecordingDraftWriter& operator=(const RecordingDraftWriter&) = delete;

  // Writes `draft` beside the audio at `wavPath`. Completes once it, or a newer draft for that file
  // that replaced it while waiting, is on the disk; fails with that write's failure.
  Task<void> write(RecordingDraft draft, QString wavPath);
  // Completes once no write waits or runs; fails never.
  Task<void> idle();

 private:
  struct State;
  static Task<void> _writeLoop(std::shared_ptr<State> state);

  std::shared_ptr<State> _state;
};
