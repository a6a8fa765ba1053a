// Signing an on-device job's note and adding amendments to a signed one. Each answers true only
// once the store holds the change; a failed write takes the change back before any other list is
// written. The signer is the job's owner, fixed when the step begins: an account change while the
// name is looked up refuses the step. The cloud copies (signed note, amendment) follow in the
// background as the owner's events (RecordEvents): sent while the owner is signed in, kept until
// then.
#pragma once

#include <QString>
#include <memory>

#include "accounts/actor_repo.h"
#include "jobs/pipeline_jobs.h"
#include "jobs/record_events.h"

class JobSigning {
 public:
  JobSigning(PipelineJobs& jobs, std::shared_ptr<ActorRepo> actors, RecordEvents& events);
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
  RecordEvents& _events;
  std::shared_ptr<Life> _life = std::make_shared<Life>();
};
