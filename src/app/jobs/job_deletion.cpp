#include "jobs/job_deletion.h"

#include "base/async/stream.h"
#include "jobs/jobs_log.h"

JobDeletion::JobDeletion(PipelineJobs& jobs, JobAudio& audio, std::shared_ptr<ActorRepo> actors,
                         std::shared_ptr<NoteSigningRepo> signing)
    : _jobs(jobs), _audio(audio), _actors(std::move(actors)), _signing(std::move(signing)) {}

Task<void> JobDeletion::run(QString id) {
  const LocalRecordingJob* job = _jobs.ownById(id);
  if (!job || PipelineJobs::isRunning(job->status) || job->isSigned()) co_return;
  Task<void> discard = _audio.remove(id);
  co_await std::move(discard);
  // The job may have started running or been signed meanwhile.
  job = _jobs.ownById(id);
  if (!job || PipelineJobs::isRunning(job->status) || job->isSigned()) co_return;
  _jobs.all().removeIf([&id](const LocalRecordingJob& j) { return j.id == id; });
  _jobs.publish();
  Task<bool> write = _jobs.write();
  co_await std::move(write);
  std::shared_ptr<ActorRepo> actors = _actors;
  Task<std::optional<ActorRef>> who = actors->current();
  const std::optional<ActorRef> actor = co_await std::move(who);
  if (!actor) co_return;
  NoteSigningRepo::ErrorCallback onError = [id](std::exception_ptr error) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [signing] deletion event failed for %1: ").arg(id) +
                                       describeError(error);
  };
  detach(_signing->logDeletionBestEffort(*actor, QStringLiteral("localJob"), onError, id), "pipeline deletion event");
}
