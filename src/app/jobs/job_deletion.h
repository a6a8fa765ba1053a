// The deletion of an on-device job the user asked for: a job that is neither running nor signed
// goes with its audio, and the cloud's audit trail is told in the background.
//
// The store comes first, then the files: a deletion that the store did not take (a full disk)
// removes nothing and tells the cloud nothing; the job is back in the list as it was, and the
// caller tells the user. Before the store is written, an empty mark beside the job's audio
// ("<audio>.deleted") says that it belongs to a visit being deleted; once the audio is gone the
// mark goes too. A process ended in between leaves the mark: the next start (`finishLeftovers`)
// removes the audio of a mark whose visit the store no longer holds, and only the mark where it
// still does. Audio without a mark is never taken for a deleted visit's.
#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "accounts/actor_repo.h"
#include "jobs/pipeline_jobs.h"
#include "recording/note_signing_repo.h"

enum class JobDeletionOutcome {
  deleted,    // the store no longer holds the job
  refused,    // not the signed-in account's, running or signed: nothing changed
  notStored,  // the store did not take the deletion: the job stays, with its audio
};

class JobDeletion {
 public:
  JobDeletion(PipelineJobs& jobs, std::shared_ptr<ActorRepo> actors, std::shared_ptr<NoteSigningRepo> signing);
  JobDeletion(const JobDeletion&) = delete;
  JobDeletion& operator=(const JobDeletion&) = delete;

  // Deletes the signed-in account's job unless it runs or is signed.
  Task<JobDeletionOutcome> run(QString id);

  // The mark of a deletion under way beside `audioPath`.
  static QString markFor(const QString& audioPath);
  // At a start, with the jobs of a store that read whole, in `folder`: the audio of each mark whose
  // visit `jobs` does not hold goes, then the mark; a mark whose visit is still held goes alone.
  // A removal that fails leaves its mark for the next start. Logged with file names only.
  static void finishLeftovers(const QString& folder, const QList<LocalRecordingJob>& jobs);

 private:
  struct Life {};

  PipelineJobs& _jobs;
  std::shared_ptr<ActorRepo> _actors;
  std::shared_ptr<NoteSigningRepo> _signing;
  std::shared_ptr<Life> _life = std::make_shared<Life>();
};
