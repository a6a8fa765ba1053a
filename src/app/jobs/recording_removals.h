// The files of a recording that the app means to remove: its audio ("anon_<id>.wav"), its draft
// ("anon_<id>.draft") and the copies a kill left of the draft's rewrites. Only the app's own files
// are ever removed (recording_files): an entry of such a name directly in the documents folder,
// found with the links of its path followed, that is itself a regular file. Any other entry a
// removal meets (a folder or a link of such a name, a path that leads out of the folder, a name the
// app gives no recording) stays as it is and is handed back to the caller, who names it.
//
// A file the app means to remove stays named until it is gone: a removal that cannot be done now
// (a file another program holds) leaves a mark beside the audio ("<audio>.deleted") that names each
// file it means with its identity (base/files/file_identity). Every start reads the marks
// (JobDeletion::finishLeftovers) to try again, and removes a file only while it is still the file
// the mark names: one the user puts back under that name later is not it, and stays. The take-up
// never makes a visit of a marked recording nor keeps its audio as a recording cut off by a crash,
// and Home names the files while they are there. A visit that keeps its audio
// (LocalRecordingJob::audioPath) keeps it whatever a mark says: only its draft goes then.
//
// A mark counts only under the name of a recording's audio plus ".deleted" in the documents
// folder; "Rapport.pdf.deleted" is the user's file. A mark that cannot be acted on (not a regular
// file, a mark of an earlier version that names no file, one that does not read, one under whose
// names the user has put other files since) removes nothing more, keeps its recording from the
// take-up, and is named on Home while it is there: the user decides.
//
// Everything here is file work where it is called; failures are logged with file names only.
#pragma once

#include <QString>
#include <QStringList>

namespace recording_removals {

// The mark beside `audioPath`.
QString markFor(const QString& audioPath);
// Whether anything stands under the mark's name beside `audioPath` (a mark, or an entry that
// cannot be acted on as one).
bool isMarked(const QString& audioPath);
// Writes the mark naming `files` (the recording's own files, as recording_files::ownFilesOf gives
// them) as they stand now; false (logged) when it cannot be written.
bool writeMark(const QString& audioPath, const QStringList& files);
// Removes the mark; false (logged) when it stays.
bool removeMark(const QString& audioPath);

// Removes the recording's own files in `folder` (its draft, the copies a kill left of it, and its
// audio unless `keepAudio`); whether they are all gone. An entry under one of those names that is
// not the app's (and `audioPath` itself when it leads out of the folder) is kept and added to
// `refused`.
bool removeFiles(const QString& folder, const QString& audioPath, bool keepAudio = false, QStringList* refused = nullptr);
// Removes only the copies a kill left of the recording's draft (the app's own), as removeFiles
// does.
void removeDraftCopies(const QString& folder, const QString& audioPath, QStringList* refused = nullptr);
// Removes the files as removeFiles does; those that stay are named by a mark. Whether the files
// are gone (and then no mark is left); false also when the mark could not be written.
bool removeOrMark(const QString& folder, const QString& audioPath, bool keepAudio = false,
                  QStringList* refused = nullptr);

// Acts on the mark of the recording `audioPath` (a path recording_files::recordingIn gave): each
// file it names that is still that file goes, except the audio when `keepAudio`; another file put
// under one of its names since stays, and so does the mark. Whether the mark is done with (then it
// is gone too); false while a file stays or when the mark cannot be acted on.
bool actOnMark(const QString& audioPath, bool keepAudio);

// Removes the copies that writes of marks in `folder` cut short ("<mark>.writing-XXXXXX", the
// app's own); at a start, before the marks are read.
void removeCutShortMarks(const QString& folder);

// The files named by the marks in `folder` that are still there (audio, drafts, copies of
// drafts), as paths; of a recording whose audio a visit keeps (`keptAudio`, file names), its
// draft and the copies only.
QStringList pendingIn(const QString& folder, const QStringList& keptAudio);
// The audio paths of the marks in `folder`, those that cannot be acted on too.
QStringList markedIn(const QString& folder);
// The marks in `folder` that cannot be acted on, as paths: those that do not read as the app's,
// and those under one of whose names another file stands now (one the user put back; a kept
// audio of `keptAudio`, file names, aside).
QStringList unusableIn(const QString& folder, const QStringList& keptAudio = {});

}  // namespace recording_removals
