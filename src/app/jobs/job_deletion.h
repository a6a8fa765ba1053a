// The deletion of an on-device job the user asked for: a job that is neither running nor signed
// goes with the files of its recording, and its owner's clinic is told (RecordEvents).
//
// Who deleted it is fixed when the deletion begins: the job's owner, the signed-in account. An
// account change while that is looked up stops the deletion before anything changed; one later
// changes nothing of it: the event is its owner's, sent while they are signed in, kept until then.
//
// The store comes first, then the files: a deletion that the store did not take (a full disk)
// removes nothing and tells the cloud nothing; the job is back in the list as it was, and the
// caller tells the user. The files are the app's own files of the recordings the job names (its
// audio, and the recording its id names in the documents folder: the audio, the draft and the
// copies a kill left of the draft; see recording_files). A path of the job that leads out of the
// documents folder, or to anything but a file of the app's, is kept and named on Home. Before the
// store is written, a mark beside each such audio (recording_removals) names the files that belong
// to a visit being deleted, each with its identity; a deletion whose mark cannot be written does
// not happen. Once the files are gone the mark goes too. A process ended in between, or a removal
// that fails, leaves the mark: every start (`finishLeftovers`) removes the files a mark names that
// are still those files, except audio a stored visit keeps; Home names the files while they are
// there. Files without a mark are never taken for a deleted visit's.
#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "accounts/actor_repo.h"
#include "jobs/pipeline_jobs.h"
#include "jobs/record_events.h"

enum class JobDeletionOutcome {
  deleted,    // the store no longer holds the job
  refused,    // not the signed-in account's, running or signed, or the account changed: nothing changed
  notStored,  // the store did not take the deletion (or its marks could not be written): the job stays, with its files
};

class JobDeletion {
 public:
  JobDeletion(PipelineJobs& jobs, std::shared_ptr<ActorRepo> actors, RecordEvents& events);
  JobDeletion(const JobDeletion&) = delete;
  JobDeletion& operator=(const JobDeletion&) = delete;

  // Deletes the signed-in account's job unless it runs or is signed.
  Task<JobDeletionOutcome> run(QString id);

  // The mark of a deletion under way beside `audioPath`.
  static QString markFor(const QString& audioPath);
  // At a start, with the jobs of a store that read whole, in `folder`: the files each mark names go
  // while they are still those files, then the mark; of a mark whose audio a stored visit keeps,
  // only the draft and its copies. A removal that fails leaves its mark for the next start; a mark
  // that cannot be acted on stays as it is. Logged with file names only.
  static void finishLeftovers(const QString& folder, const QList<LocalRecordingJob>& jobs);

 private:
  struct Life {};

  PipelineJobs& _jobs;
  std::shared_ptr<ActorRepo> _actors;
  RecordEvents& _events;
  std::shared_ptr<Life> _life = std::make_shared<Life>();
};
