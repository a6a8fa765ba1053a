// The deletion of an on-device job the user asked for: a job that is neither running nor signed
// goes with its audio, and the cloud's audit trail is told in the background.
#pragma once

#include <QString>
#include <memory>

#include "accounts/actor_repo.h"
#include "jobs/job_audio.h"
#include "jobs/pipeline_jobs.h"
#include "recording/note_signing_repo.h"

class JobDeletion {
 public:
  JobDeletion(PipelineJobs& jobs, JobAudio& audio, std::shared_ptr<ActorRepo> actors,
              std::shared_ptr<NoteSigningRepo> signing);
  JobDeletion(const JobDeletion&) = delete;
  JobDeletion& operator=(const JobDeletion&) = delete;

  // Deletes the signed-in account's job unless it runs or is signed (also when that changed while
  // its audio went).
  Task<void> run(QString id);

 private:
  PipelineJobs& _jobs;
  JobAudio& _audio;
  std::shared_ptr<ActorRepo> _actors;
  std::shared_ptr<NoteSigningRepo> _signing;
};
