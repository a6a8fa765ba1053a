/*
 * Runs a visit audit with the settings of the job's owner, stores the result on the job and copies
 * it to the cloud. Both afterNote and manual read those settings first and then go through
 * _auditAndKeep, which saves the result and starts the mirror. They differ in who holds the model:
 * afterNote relies on its caller, while manual acquires and releases the engine itself. A result
 * without auditSyncedAt counts as not mirrored, which is how sweepUnsynced finds it later. Jobs
 * are looked up again by id after a suspension, since the list may have changed meanwhile.
 */
#include "jobs/job_audits.h"

#include "audits/visit_audit_preferences_repo.h"
#include "base/async/stream.h"
#include "base/errors/state_error.h"
#include "base/time/app_clock.h"
#include "jobs/gemma_engine.h"
#include "jobs/job_owners.h"
#include "jobs/jobs_log.h"

namespace {

void auditEngineLine(const QString& line) { qCDebug(lcJobs).noquote() << line; }

}  // namespace

JobAudits::JobAudits(PipelineJobs& jobs, Options options) : _jobs(jobs), _options(std::move(options)) {}

QString JobAudits::transcriptOf(const LocalRecordingJob& job) {
  if (const auto tagged = job.speakerTaggedTranscript()) return *tagged;
  return job.correctedTranscript ? *job.correctedTranscript : job.rawTranscript;
}

// ---- the cloud copy of the results ----

Task<void> JobAudits::sweepUnsynced() {
  // Ids are collected before the first co_await because the job list can change while a mirror is
  // awaited, which would invalidate pointers or iterators into it.
  QStringList due;
  const std::optional<QString> account = _jobs.account();
  for (const LocalRecordingJob& job : std::as_const(_jobs.all()))
    if (job.auditResult && !job.auditSyncedAt && job_owners::belongsTo(job, account)) due << job.id;
  std::weak_ptr<Life> life = _life;
  for (const QString& id : std::as_const(due)) {
    // This object may have been destroyed during the previous mirror; _syncResult would then touch
    // dead members.
    if (life.expired()) co_return;
    Task<void> mirror = _syncResult(id);
    co_await std::move(mirror);
  }
}

Task<void> JobAudits::_syncResult(QString id) {
  // Mirrored as the signed-in account's result: another account's job waits for its owner.
  const LocalRecordingJob* job = _jobs.ownById(id);
  // The sweep chose its ids earlier, so the account and the result are checked again here.
  if (!job || !job->auditResult) co_return;
  std::weak_ptr<Life> life = _life;
  // Captures the id by value and not this, so the callback stays usable if JobAudits goes away
  // during the write.
  VisitAuditRepo::ErrorCallback onError = [id](std::exception_ptr error) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [auditSync] mirror failed for %1: ").arg(id) +
                                       describeError(error);
  };
  // The local copy keeps the repo alive across the await even if _options is destroyed.
  std::shared_ptr<VisitAuditRepo> repo = _options.repo;
  Task<bool> write = repo->mirrorCurrentUserResultBestEffort(id, *job->auditResult, onError);
  const bool mirrored = co_await std::move(write);
  // A failed mirror leaves auditSyncedAt unset, so the next sweep tries again.
  if (!mirrored || life.expired()) co_return;
  LocalRecordingJob* now = _jobs.byId(id);
  if (!now) co_return;
  now->auditSyncedAt = AppClock::nowPrecise();
  _jobs.publish();
  _jobs.persist();
}

void JobAudits::startMirror(const QString& id) { detach(_syncResult(id), "pipeline audit mirror"); }

// ---- the audits ----

Task<std::optional<JobAudits::OwnerSettings>> JobAudits::_ownerSettings(QString id) {
  VisitAuditStore& store = *_options.store;
  Task<void> load = store.ensureLoaded();
  co_await std::move(load);
  const LocalRecordingJob* job = _jobs.byId(id);
  if (!job) co_return std::nullopt;
  const QString owner = VisitAuditPreferencesRepo::ownerKeyOf(job->ownerUid);
  // The store holds the signed-in account's settings (or their defaults, where they did not load).
  if (job_owners::belongsTo(*job, _jobs.account()) || store.loadedOwnerKey() == owner)
    co_return OwnerSettings{store.autoAudit(), store.activeProfile()};
  // Settings that are absent and settings that throw on reading end alike, in nullopt; only the
  // log line differs.
  try {
    if (const std::optional<VisitAuditConfigData> stored = store.storedConfigOf(owner))
      co_return OwnerSettings{stored->autoAudit, VisitAuditStore::activeProfileOf(*stored)};
    qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] job %1: its owner's audit settings are not on this device")
                                    .arg(id);
  } catch (...) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job %1: its owner's audit settings do not read: ").arg(id) +
                                       describeError(std::current_exception());
  }
  co_return std::nullopt;
}

// The audit after the note, when its owner's switch says visits are audited. Never fails the run.
Task<JobAudits::Step> JobAudits::afterNote(QString id) {
  bool aborted = false;
  std::exception_ptr failure;
  try {
    Task<std::optional<OwnerSettings>> reading = _ownerSettings(id);
    const std::optional<OwnerSettings> settings = co_await std::move(reading);
    // No settings has two causes: a job that is gone needs nothing more (done), one that still
    // exists waits for its owner.
    if (!settings) co_return _jobs.byId(id) ? Step::waitsForOwner : Step::done;
    if (!settings->autoAudit) co_return Step::done;
    qCInfo(lcJobs).noquote() << QStringLiteral("▶️ [pipeline] job %1 auditing…").arg(id);
    _jobs.setStatus(id, LocalJobStatus::auditing);
    Task<bool> auditing = _auditAndKeep(id, settings->profile, *_options.engine);
    co_await std::move(auditing);
  } catch (const PipelineAbortedException&) {
    aborted = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (aborted) qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] audit aborted — keeping summary");
  if (failure) qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] visit audit failed: ") + describeError(failure);
  co_return Step::done;
}

Task<bool> JobAudits::_auditAndKeep(QString id, VisitAuditProfile profile, GemmaEngine& engine) {
  const LocalRecordingJob* job = _jobs.byId(id);
  if (!job) co_return false;
  // Held in this coroutine's frame, so the auditor outlives the awaited audit.
  std::unique_ptr<VisitAuditor> auditor = _options.auditor(engine);
  Task<VisitAuditResult> auditing = auditor->audit(_options.progressFor(id), std::move(profile), _options.stopCheck,
                                                   job->summary.value_or(QString()), transcriptOf(*job));
  VisitAuditResult result = co_await std::move(auditing);
  // If the job disappeared while the model ran, the result is dropped.
  if (LocalRecordingJob* j = _jobs.byId(id)) {
    j->auditResult = std::move(result);
    // Without this reset, a job mirrored once and then audited again would keep its old stamp, and
    // sweepUnsynced would pass over the new result.
    j->auditSyncedAt.reset();
    _jobs.publish();
    _jobs.persist();
    startMirror(id);
  }
  co_return true;
}

Task<VisitAuditRunOutcome> JobAudits::manual(QString id) {
  _jobs.setStatus(id, LocalJobStatus::auditing);
  Task<void> awake = _options.wakelock(true);
  co_await std::move(awake);
  GemmaEngine& engine = *_options.engine;
  bool acquired = false;
  VisitAuditRunOutcome outcome = VisitAuditRunOutcome::failed;
  std::exception_ptr failure;
  try {
    // Read before settle and acquire, so missing settings end the run without the model being
    // taken.
    Task<std::optional<OwnerSettings>> reading = _ownerSettings(id);
    const std::optional<OwnerSettings> settings = co_await std::move(reading);
    if (!settings) throw StateError(QStringLiteral("the job's owner's audit settings cannot be had now"));
    Task<void> settle = _options.settle();
    co_await std::move(settle);
    Task<void> acquire = engine.acquire(&auditEngineLine);
    co_await std::move(acquire);
    acquired = true;
    Task<bool> auditing = _auditAndKeep(id, settings->profile, engine);
    const bool audited = co_await std::move(auditing);
    if (!audited) throw StateError(QStringLiteral("the job is gone"));
    outcome = VisitAuditRunOutcome::completed;
  } catch (const PipelineAbortedException&) {
    outcome = VisitAuditRunOutcome::aborted;
  } catch (...) {
    // Only noted here: co_await is not allowed in a catch handler, and the wakelock below must be
    // given back after failures too.
    failure = std::current_exception();
    outcome = VisitAuditRunOutcome::failed;
  }
  if (outcome == VisitAuditRunOutcome::aborted) qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] manual audit aborted");
  if (failure) qCWarning(lcJobs).noquote() << QStringLiteral("❌ [pipeline] manual audit failed: ") + describeError(failure);
  // Only a job still marked auditing returns to done; one that was deleted or given another status
  // meanwhile is left alone.
  if (const LocalRecordingJob* job = _jobs.byId(id); job && job->status == LocalJobStatus::auditing)
    _jobs.setStatus(id, LocalJobStatus::done);
  // An exception before or during acquire leaves the flag false, so a model this run does not hold
  // is not released.
  if (acquired) engine.release();
  Task<void> asleep = _options.wakelock(false);
  co_await std::move(asleep);
  co_return outcome;
}
