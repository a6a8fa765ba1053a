// The files of a recording that the app means to remove: its audio ("anon_<id>.wav"), its draft
// ("anon_<id>.draft") and the copies a kill left of the draft's rewrites. A file the app means to
// remove stays named until it is gone: a removal that cannot be done now (a file another program
// holds) leaves an empty mark beside the audio ("<audio>.deleted"), which every start reads
// (JobDeletion::finishLeftovers) to try again; the take-up never makes a visit of a marked
// recording nor keeps its audio as a recording cut off by a crash, and Home names the files while
// they are there. A visit that keeps its audio (LocalRecordingJob::audioPath) keeps it whatever a
// mark says: only its draft goes then.
//
// Everything here is file work where it is called; failures are logged with file names only.
#pragma once

#include <QString>
#include <QStringList>

namespace recording_removals {

// The mark beside `audioPath`.
QString markFor(const QString& audioPath);
// Whether a mark names the recording of `audioPath`.
bool isMarked(const QString& audioPath);
// Writes the mark (an empty file); false (logged) when it cannot be written.
bool writeMark(const QString& audioPath);
// Removes the mark; false (logged) when it stays.
bool removeMark(const QString& audioPath);

// Removes the recording's draft and the copies a kill left of it, and its audio unless
// `keepAudio`; whether they are all gone.
bool removeFiles(const QString& audioPath, bool keepAudio = false);
// Removes the files as removeFiles does; those that stay are named by a mark. Whether the files
// are gone (and then no mark is left); false also when the mark could not be written.
bool removeOrMark(const QString& audioPath, bool keepAudio = false);

// The files named by the marks in `folder` that are still there (audio, drafts, copies of drafts),
// as paths; of a recording whose audio a visit keeps (`keptAudio`, file names), its draft and the
// copies only.
QStringList pendingIn(const QString& folder, const QStringList& keptAudio);
// The audio paths the marks in `folder` name.
QStringList markedIn(const QString& folder);

}  // namespace recording_removals
