// Signing an on-device job's note and adding amendments to a signed one. Each answers true only
// once the store holds the change; a failed write takes the change back before any other list is
// written. The cloud copies (signed note, amendment) follow in the background, best effort.
#pragma once

#include <QString>
#include <memory>

#include "accounts/actor_repo.h"
#include "jobs/pipeline_jobs.h"
#include "recording/note_signing_repo.h"

class JobSigning {
 public:
  JobSigning(PipelineJobs& jobs, std::shared_ptr<ActorRepo> actors, std::shared_ptr<NoteSigningRepo> signing);
  JobSigning(const JobSigning&) = delete;
  JobSigning& operator=(const JobSigning&) = delete;

  // Signs and locks a done job's note; false when refused or when the store did not take it.
  Task<bool> sign(QString jobId);
  // Adds an amendment to a signed job; false when refused or when the store did not take it.
  Task<bool> amend(QString jobId, QString text);

 private:
  struct Life {};

  PipelineJobs& _jobs;
  std::shared_ptr<ActorRepo> _actors;
  std::shared_ptr<NoteSigningRepo> _signing;
  std::shared_ptr<Life> _life = std::make_shared<Life>();
};
