/*
 * Signs a finished job's note and appends amendments to a signed one, both as coroutines that take
 * the same course. Each checks the job, awaits the current actor, looks the job up again, changes
 * it in place in the list behind `_jobs`, publishes it, and then awaits the write. The change is
 * therefore visible before it is stored, and each write carries an undo that takes back just that
 * change. An event is raised only after the write has landed.
 */
#include "jobs/job_signing.h"

#include "base/async/stream.h"
#include "base/text/app_ids.h"
#include "base/time/app_clock.h"
#include "jobs/jobs_log.h"

JobSigning::JobSigning(PipelineJobs& jobs, std::shared_ptr<ActorRepo> actors, RecordEvents& events)
    : _jobs(jobs), _actors(std::move(actors)), _events(events) {}

Task<bool> JobSigning::sign(QString jobId) {
  const LocalRecordingJob* job = _jobs.ownById(jobId);
  if (!job || job->status != LocalJobStatus::done || job->isSigned() || !job->summary ||
      job->summary->trimmed().isEmpty())
    co_return false;
  // The signer, fixed now: the account signed in, the job's owner; an account change while the
  // name is looked up refuses the step.
  const std::optional<QString> account = _jobs.account();
  // Held in the coroutine's own frame, so it can still be asked after an await whether this object
  // exists; `actors` is copied so that the repo outlives the lookup.
  std::weak_ptr<Life> life = _life;
  std::shared_ptr<ActorRepo> actors = _actors;
  Task<std::optional<ActorRef>> who = actors->current();
  const std::optional<ActorRef> actor = co_await std::move(who);
  // `life` is tested first because `_jobs` is reached through this object. With nobody signed in,
  // the actor's uid is compared with nothing.
  if (life.expired() || !actor || _jobs.account() != account || (account && actor->actorUid != *account)) co_return false;
  LocalRecordingJob* current = _jobs.ownById(jobId);
  // The job may have changed while the actor was looked up.
  if (!current || current->status != LocalJobStatus::done || current->isSigned() || !current->summary ||
      current->summary->trimmed().isEmpty())
    co_return false;
  // One copy serves both the digest and the stored text, so the two agree whatever later happens
  // to the summary.
  const QString note = *current->summary;
  const QString digest = NoteSigningRepo::sha256Hex(note);
  const PreciseDateTime signedAt = AppClock::nowPrecise();
  current->signedAt = signedAt;
  current->signedByUid = actor->actorUid;
  current->signedByName = actor->actorName;
  current->signedNoteText = note;
  current->signedNoteSha256 = digest;
  _jobs.publish();
  // Not signed on the disk: not signed at all. Undone as soon as the write fails, before the store
  // takes a list asked for meanwhile (which still holds the signature): the list written again
  // replaces it.
  std::function<void()> undo = [this, life, jobId, signedAt] {
    if (life.expired()) return;
    LocalRecordingJob* back = _jobs.byId(jobId);
    // The time marks this very signature: a job that is gone, unsigned or signed at another time
    // is left alone.
    if (!back || back->signedAt != signedAt) return;
    back->signedAt.reset();
    back->signedByUid.reset();
    back->signedByName.reset();
    back->signedNoteText.reset();
    back->signedNoteSha256.reset();
    _jobs.publish();
    _jobs.persist();
  };
  Task<bool> writing = _jobs.write(std::move(undo));
  const bool landed = co_await std::move(writing);
  if (!landed) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [signing] job %1 not signed: the store did not take it").arg(jobId);
    co_return false;
  }
  // The signature is stored, so the answer stays true, but `_events` can no longer be reached and
  // no event is raised here.
  if (life.expired()) co_return true;
  _events.signedNote(jobId);
  co_return true;
}

Task<bool> JobSigning::amend(QString jobId, QString text) {
  // The trimmed text is what gets checked, stored and hashed; a text of white space alone is
  // refused.
  const QString trimmed = text.trimmed();
  const LocalRecordingJob* job = _jobs.ownById(jobId);
  if (!job || !job->isSigned() || trimmed.isEmpty()) co_return false;
  const std::optional<QString> account = _jobs.account();
  std::weak_ptr<Life> life = _life;
  std::shared_ptr<ActorRepo> actors = _actors;
  Task<std::optional<ActorRef>> who = actors->current();
  const std::optional<ActorRef> actor = co_await std::move(who);
  if (life.expired() || !actor || _jobs.account() != account || (account && actor->actorUid != *account)) co_return false;
  LocalRecordingJob* current = _jobs.ownById(jobId);
  if (!current || !current->isSigned()) co_return false;
  NoteAmendment amendment;
  amendment.id = AppIds::uuidV4();
  amendment.text = trimmed;
  amendment.createdAt = AppClock::nowPrecise();
  amendment.actorUid = actor->actorUid;
  amendment.actorName = actor->actorName;
  amendment.sha256 = NoteSigningRepo::sha256Hex(trimmed);
  current->amendments.append(amendment);
  _jobs.publish();
  std::function<void()> undo = [this, life, jobId, amendmentId = amendment.id] {
    if (life.expired()) return;
    LocalRecordingJob* back = _jobs.byId(jobId);
    if (!back) return;
    // Found by id, not by position, so amendments added while the write was pending stay.
    back->amendments.removeIf([&amendmentId](const NoteAmendment& a) { return a.id == amendmentId; });
    _jobs.publish();
    _jobs.persist();  // as for a signature
  };
  Task<bool> writing = _jobs.write(std::move(undo));
  const bool landed = co_await std::move(writing);
  if (!landed) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [signing] amendment of job %1 not added: the store did not take "
                                                  "it")
                                       .arg(jobId);
    co_return false;
  }
  if (life.expired()) co_return true;
  _events.amended(jobId, amendment.id);
  co_return true;
}

