// Recordings that a crash, a kill or a "Quit anyway" left in the documents folder, as the pipeline
// takes them up at its load: "anon_<id>.wav" and its draft "anon_<id>.draft" (RecordingDraft),
// found by the base name they share, the recording's id. Only the app's own files count
// (recording_files: regular files under the names it gives, directly in the folder); a folder or a
// link of such a name is no file of a recording, and what would remove one keeps it and names it.
//
// - A recording whose job the store holds (named by its `recordingId`, or by its `audioPath`) is no
//   leftover: its draft is removed, and its audio unless the job keeps it. A kill between the
//   store's write and the removal of the files thus never gives the visit twice.
// - A recording that a running recording of this process owns is left alone, and so is one whose
//   files the app means to remove (recording_removals): it is neither taken up nor kept.
// - Any other with a draft becomes a job as a stop makes it: the draft's account, patient,
//   language and model, the audio's length, queued with the draft's words or in the no-words state
//   without them. The job keeps the audio (`audioPath`): it holds up to the last few seconds that
//   the draft, written every few seconds, lacks, and only deleting the job deletes it. The draft
//   and an audio file without a sample go once the store holds the job.
// - A draft with no words beside no audio sample is nothing of a visit: both are removed.
// - A draft that does not read whole (RecordingDraft::read) gives what of it reads: its account,
//   patient and words, and its times from the audio where its own do not read. Its bytes are kept
//   aside first (base/files/set_aside.h), and while they cannot be, the recording waits as it is. A
//   draft whose account does not read makes a job of no account (kOwnerUnreadable), never the
//   next signed-in account's.
// - The copies a kill left of a draft's rewrite ("anon_<id>.draft.writing-XXXXXX", by the mark of
//   owner_only_file only) go with the draft; the newest whole one of the draft and its copies is
//   the draft (a kill between a copy's link and its rename leaves it whole, and newer), also where
//   the draft itself is gone but its audio is not (its first write killed). Copies beside neither
//   audio nor a draft (a visit deleted) go.
// - Audio without a readable draft names no account or patient: it is kept where it is and listed.
//
// The WAV header of audio left behind is mended from the file's size first (a recorder killed
// before its first header patch leaves a header of 0 samples). Lines in the log carry paths only.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "jobs/local_recording_job.h"

namespace recording_take_up {

struct Outcome {
  QList<LocalRecordingJob> jobs;  // new jobs, in the order of the recordings' names
  QStringList takenUp;            // the audio paths of their recordings
  QStringList kept;               // audio without a draft, left where it is
  QStringList refused;            // entries under a recording's names that are not the app's, kept
};

// The recording id of an audio or draft path ("<folder>/anon_<id>.wav" gives "anon_<id>").
QString recordingIdOf(const QString& path);

// Removes the files of a recording in `folder` whose job the store holds: its draft (with the
// copies a kill left of it) first, then its audio unless a job keeps it; the app's own files only
// (recording_files), anything else under those names is added to `refused`. A process ended
// between the two leaves audio whose job's recording id marks it as stored, which the next take-up
// removes; a removal that fails is named for removal (recording_removals).
void removeStoredFiles(const QString& folder, const QString& audioPath, bool keepAudio, QStringList* refused = nullptr);

// Looks through `folder` beside the stored `jobs` and does what is said above; `running` tells
// whether a recording of this process owns an audio path. Runs on the thread that owns `running`'s
// answers (a recording that starts meanwhile must not look like a leftover).
Outcome takeUp(const QString& folder, const QList<LocalRecordingJob>& jobs,
               const std::function<bool(const QString& audioPath)>& running);

}  // namespace recording_take_up
