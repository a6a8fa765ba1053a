#include "jobs/local_pipeline_service.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QTimer>
#include <algorithm>

#include "base/async/stream.h"
#include "base/files/data_folder_lock.h"
#include "base/errors/state_error.h"
#include "base/text/app_ids.h"
#include "base/time/app_clock.h"
#include "cloud/auth/cloud_auth.h"
#include "jobs/gemma_engine.h"
#include "jobs/gemma_visit_auditor.h"
#include "jobs/job_owners.h"
#include "jobs/jobs_log.h"
#include "jobs/local_recording_service.h"
#include "jobs/recording_take_up.h"
#include "jobs/training_upload_service.h"
#include "jobs/transcript_processor.h"
#include "odontogram/transcript_mark_extractor.h"
#include "platform/wakelock.h"
#include "recording/corrections_dictionary.h"
#include "recording/recording_state.h"
#include "recording/whisper_service.h"

namespace {

LocalPipeline* installedPipeline = nullptr;

void debugLine(const QString& line) { qCDebug(lcJobs).noquote() << line; }

// Completes after `delay` on the given timers.
Task<void> waitOn(const PeriodicTimerFactory& timers, std::chrono::milliseconds delay) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  const auto timer = timers(delay, [done] {
    if (!done->future().isFinished()) done->finish();
  });
  QFuture<void> due = done->future();
  co_await due;
}

// Calls `then` when the operation ends, however it ends.
Task<void> whenEnded(SharedOperation<void> operation, std::function<void()> then) {
  try {
    co_await operation.wait();
  } catch (...) {
    // The run reports its own failures; the waiter only needs to know that it ended.
    qCDebug(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] interrupted run ended with: ") +
                                     describeError(std::current_exception());
  }
  then();
}

QSet<QString> keySet(const OrderedTextSet& keys) {
  QSet<QString> out;
  for (const QString& key : keys) out.insert(key);
  return out;
}

int sortStart(const TranscriptMark& mark) {
  return mark.start < 0 || mark.start >= mark.end ? LocalPipelineService::kUnanchoredSortKey : mark.start;
}

bool isRunningStatus(LocalJobStatus status) {
  return status == LocalJobStatus::correcting || status == LocalJobStatus::summarizing ||
         status == LocalJobStatus::auditing;
}

}  // namespace

// The process-wide pipeline is the service, unless a test installs its own.
LocalPipeline& LocalPipeline::instance() {
  return installedPipeline ? *installedPipeline : LocalPipelineService::instance();
}

void LocalPipeline::setInstance(LocalPipeline* pipeline) { installedPipeline = pipeline; }

namespace {
LocalPipelineService* gProcessPipelineService = nullptr;  // never destroyed
}  // namespace

LocalPipelineService& LocalPipelineService::instance() {
  if (!gProcessPipelineService) gProcessPipelineService = new LocalPipelineService(Options{});
  return *gProcessPipelineService;
}

LocalPipelineService* LocalPipelineService::existing() { return gProcessPipelineService; }

LocalPipelineService::LocalPipelineService() : LocalPipelineService(Options{}) {}

LocalPipelineService::LocalPipelineService(Options options)
    : _options(std::move(options)), _store(_options.store) {
  if (!_options.engine) _options.engine = &GemmaEngine::instance();
  if (!_options.syncCorrections) {
    _options.syncCorrections = []() -> Task<void> {
      Task<void> sync = CorrectionsDictionary::instance().sync(&debugLine);
      co_await std::move(sync);
    };
  }
  if (!_options.disposeWhisper) {
    _options.disposeWhisper = []() -> Task<void> {
      Task<void> dispose = WhisperService::instance().disposeIsolate();
      co_await std::move(dispose);
    };
  }
  if (!_options.wakelock) _options.wakelock = [](bool on) { return Wakelock::set(on); };
  if (!_options.recorderActive) {
    _options.recorderActive = [] { return RecordingState::isRecording() || LocalRecordingService::recorderBusy(); };
  }
  if (!_options.timers) _options.timers = qtPeriodicTimers();
  if (!_options.auditStore) _options.auditStore = &VisitAuditStore::instance();
  if (!_options.auditor) {
    _options.auditor = [](GemmaEngine& engine) -> std::unique_ptr<VisitAuditor> {
      return std::make_unique<GemmaVisitAuditor>(engine);
    };
  }
  if (!_options.auditRepo) _options.auditRepo = VisitAuditRepo::instance();
  if (!_options.actors) _options.actors = std::make_shared<ActorRepo>();
  if (!_options.signing) _options.signing = std::make_shared<NoteSigningRepo>();
  if (!_options.uploads) _options.uploads = std::make_shared<RecordingUploadsRepo>();
  if (!_options.training) _options.training = &TrainingDataService::instance();
  if (!_options.removeRecordingFiles) _options.removeRecordingFiles = &recording_take_up::removeStoredFiles;
  if (!_options.holdsFolder) _options.holdsFolder = [](const QString& folder) { return data_folder_lock::isHeld(folder); };
  if (!_options.accountUid) {
    _options.accountUid = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      return user ? std::optional<QString>(user->uid) : std::nullopt;
    };
  }
  if (!_options.watchAccount) {
    _options.watchAccount = [](std::function<void()> changed) {
      return CloudAuth::authStateChanges().listen([changed](const std::optional<CloudUser>&) { changed(); });
    };
  }
  _accountWatch = _options.watchAccount([this] { _accountChanged(); });
}

LocalPipelineService::~LocalPipelineService() = default;

// ---- the list and the store ----

LocalRecordingJob* LocalPipelineService::_byId(const QString& id) {
  for (LocalRecordingJob& job : _jobs)
    if (job.id == id) return &job;
  return nullptr;
}

LocalRecordingJob* LocalPipelineService::_ownById(const QString& id) {
  LocalRecordingJob* job = _byId(id);
  return job && job_owners::belongsTo(*job, _options.accountUid()) ? job : nullptr;
}

void LocalPipelineService::_accountChanged() {
  if (!_loaded) return;
  _publish();
  detach(_sweepUnsyncedAudits(), "pipeline audit sweep");
}

void LocalPipelineService::_publish() {
  const std::optional<QString> account = _options.accountUid();
  if (job_owners::claimUnowned(_jobs, account)) _persist();
  jobs.set(job_owners::listFor(_jobs, account));
}

Task<bool> LocalPipelineService::_write(std::function<void()> onRefused) {
  ++_writesInFlight;
  const QStringList recovered = _recoveredAudio;  // the list written holds their jobs
  bool landed = false;
  QString reason;
  try {
    Task<void> save = _store.save(_jobs, std::move(onRefused));
    co_await std::move(save);
    landed = true;
  } catch (...) {
    reason = describeError(std::current_exception());
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job store write failed: ") + reason;
  }
  if (landed) {
    _storeWriteLanded(recovered);
    // The first write may have set the store aside with the jobs that did not read: say where.
    if (unreadableJobs.value() != _store.unreadableAtLoad()) unreadableJobs.set(_store.unreadableAtLoad());
  }
  else _storeWriteFailed(reason);
  if (--_writesInFlight == 0 && _writesDone) std::exchange(_writesDone, nullptr)->finish();
  co_return landed;
}

// The jobs stay in memory meanwhile; the user is told, and the whole list is written again later.
void LocalPipelineService::_storeWriteFailed(const QString& reason) {
  storeUnwritable.set(reason.isEmpty() ? QStringLiteral("unknown error") : reason);
  if (_storeRetry) return;
  const std::chrono::milliseconds delay = _storeRetryDelay;
  _storeRetryDelay = std::min(_storeRetryDelay * 2, kStoreRetryMax);
  std::weak_ptr<Life> life = _life;
  // The timer repeats; its first tick hands the retry to the event loop, which ends the timer
  // outside its own callback.
  _storeRetry = _options.timers(delay, [this, life] {
    QTimer::singleShot(0, [this, life] {
      if (!life.expired()) _retryStoreWrite();
    });
  });
}

void LocalPipelineService::_storeWriteLanded(const QStringList& recovered) {
  for (const QString& path : recovered) {
    _recoveredAudio.removeAll(path);
    // Audio a job keeps (for the training capture, or as the visit's own record) stays; only its
    // draft goes.
    const bool kept = std::any_of(_jobs.begin(), _jobs.end(), [&path](const LocalRecordingJob& j) {
      return j.audioPath && *j.audioPath == path;
    });
    _options.removeRecordingFiles(path, kept);
  }
  _storeRetry.reset();
  _storeRetryDelay = kStoreRetryFirst;
  if (storeUnwritable.value()) {
    qCInfo(lcJobs).noquote() << QStringLiteral("✅ [pipeline] job store written again");
    storeUnwritable.set(std::nullopt);
  }
}

void LocalPipelineService::_retryStoreWrite() {
  if (!_storeRetry) return;  // a write landed meanwhile
  _storeRetry.reset();
  qCInfo(lcJobs).noquote() << QStringLiteral("🔁 [pipeline] writing the job store again");
  _persist();
}

Task<void> LocalPipelineService::awaitPendingWrites() {
  if (_writesInFlight == 0) co_return;
  if (!_writesDone) {
    _writesDone = std::make_shared<QPromise<void>>();
    _writesDone->start();
  }
  const QFuture<void> done = _writesDone->future();
  co_await done;
}

Task<void> LocalPipelineService::flush() {
  Task<bool> write = _write();
  co_await std::move(write);
}

void LocalPipelineService::_persist() { detach(_write(), "pipeline job store write"); }

void LocalPipelineService::_setStatus(const QString& id, LocalJobStatus status) {
  LocalRecordingJob* job = _byId(id);
  if (!job) return;
  job->status = status;
  _publish();
  _persist();
}

bool LocalPipelineService::hasQueued() const {
  const std::optional<QString> account = _options.accountUid();
  return std::any_of(_jobs.begin(), _jobs.end(), [&](const auto& j) {
    return j.status == LocalJobStatus::queued && job_owners::belongsTo(j, account);
  });
}

bool LocalPipelineService::_recorderActive() const { return _options.recorderActive(); }

bool LocalPipelineService::_stopRequested() const { return _abort || _recorderActive(); }

Task<void> LocalPipelineService::_settle() {
  Task<void> dispose = _options.disposeWhisper();
  co_await std::move(dispose);
  Task<void> wait = waitOn(_options.timers, kSettleDelay);
  co_await std::move(wait);
}

QString LocalPipelineService::_transcriptToAudit(const LocalRecordingJob& job) const {
  if (const auto tagged = job.speakerTaggedTranscript()) return *tagged;
  return job.correctedTranscript ? *job.correctedTranscript : job.rawTranscript;
}

VisitAuditor::Progress LocalPipelineService::_progressFor(const QString& id) {
  return [this, id](PipelinePhase phase, int index, int total) {
    progress.set(LocalJobProgress{id, phase, index, total});
  };
}

VisitAuditor::StopCheck LocalPipelineService::_stopCheck() {
  return [this] { return _abort; };
}

// ---- load and the start-up follow-ups ----

Task<void> LocalPipelineService::ensureLoaded() {
  if (_loaded) co_return;
  if (!_loading.isValid()) _loading = SharedOperation<void>::start(_load());
  const SharedOperation<void> loading = _loading;
  co_await loading.wait();
}

Task<void> LocalPipelineService::_load() {
  _jobs.clear();
  try {
    Task<QList<LocalRecordingJob>> read = _store.load();
    QList<LocalRecordingJob> stored = co_await std::move(read);
    _jobs = std::move(stored);
  } catch (...) {
    _jobs.clear();
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job store load failed: ") +
                                       describeError(std::current_exception());
  }
  // Also when the store did not read at all: it keeps its visits until the first write copies it.
  unreadableJobs.set(_store.unreadableAtLoad());
  _loaded = true;
  _publish();
  Task<void> takeUp = _takeUpLeftBehind();
  co_await std::move(takeUp);

  detach(_sweepUnsyncedAudits(), "pipeline audit sweep");
  detach(_options.training->init(), "pipeline training init");
  for (const LocalRecordingJob& job : std::as_const(_jobs)) {
    if (!job.audioAwaitsTrainingCapture()) continue;
    if (job.status == LocalJobStatus::done) detach(_captureTrainingData(job.id), "pipeline training capture");
    if (job.status == LocalJobStatus::failed) detach(_discardTrainingAudio(job.id), "pipeline training discard");
  }
}

Task<void> LocalPipelineService::_takeUpLeftBehind() {
  QString folder;
  try {
    Task<QString> documents = _options.store.documentsFolder();
    folder = co_await std::move(documents);
  } catch (...) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] recordings left behind not looked for: ") +
                                       describeError(std::current_exception());
    co_return;
  }
  // Without the folder's lock another process may be recording into it: nothing there is ours.
  if (!_options.holdsFolder(folder)) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] recordings left behind not looked for: the "
                                                  "documents folder belongs to another process");
    co_return;
  }
  const std::function<bool(const QString&)> running = [](const QString& audio) {
    return LocalRecordingService::ownsRecordingFile(audio);
  };
  recording_take_up::Outcome found = recording_take_up::takeUp(folder, _jobs, running);
  const QStringList takenUp = found.takenUp;
  _jobs.append(found.jobs);
  if (!takenUp.isEmpty()) {
    // Their drafts go once the store holds the jobs, as after a stop; until then they stay, and a
    // load before that takes them up again.
    _recoveredAudio << takenUp;
    _publish();
    Task<bool> write = _write();
    co_await std::move(write);
  }
  keptRecordings.set(found.kept);
}

Task<void> LocalPipelineService::_sweepUnsyncedAudits() {
  QStringList due;
  const std::optional<QString> account = _options.accountUid();
  for (const LocalRecordingJob& job : std::as_const(_jobs))
    if (job.auditResult && !job.auditSyncedAt && job_owners::belongsTo(job, account)) due << job.id;
  std::weak_ptr<Life> life = _life;
  for (const QString& id : std::as_const(due)) {
    if (life.expired()) co_return;
    Task<void> mirror = _syncAuditResult(id);
    co_await std::move(mirror);
  }
}

Task<void> LocalPipelineService::_syncAuditResult(QString id) {
  // Mirrored as the signed-in account's result: another account's job waits for its owner.
  const LocalRecordingJob* job = _ownById(id);
  if (!job || !job->auditResult) co_return;
  std::weak_ptr<Life> life = _life;
  VisitAuditRepo::ErrorCallback onError = [id](std::exception_ptr error) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [auditSync] mirror failed for %1: ").arg(id) +
                                       describeError(error);
  };
  std::shared_ptr<VisitAuditRepo> repo = _options.auditRepo;
  Task<bool> write = repo->mirrorCurrentUserResultBestEffort(id, *job->auditResult, onError);
  const bool mirrored = co_await std::move(write);
  if (!mirrored || life.expired()) co_return;
  LocalRecordingJob* now = _byId(id);
  if (!now) co_return;
  now->auditSyncedAt = AppClock::nowPrecise();
  _publish();
  _persist();
}

void LocalPipelineService::_startMirror(const QString& id) { detach(_syncAuditResult(id), "pipeline audit mirror"); }

Task<void> LocalPipelineService::_captureTrainingData(QString id) {
  LocalRecordingJob* job = _byId(id);
  if (!job || !job->audioAwaitsTrainingCapture() || job->trainingSampleId) co_return;
  std::weak_ptr<Life> life = _life;
  Task<std::optional<QString>> capture = _options.training->captureFromJob(*job);
  std::optional<QString> sampleId;
  std::exception_ptr failure;
  try {
    sampleId = co_await std::move(capture);
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return;
  job = _byId(id);
  if (job) {
    if (sampleId) job->trainingSampleId = sampleId;
    job->audioPath.reset();
    _publish();
    _persist();
  }
  if (failure) std::rethrow_exception(failure);
}

Task<void> LocalPipelineService::_discardTrainingAudio(QString id) {
  const LocalRecordingJob* job = _byId(id);
  if (!job || !job->audioAwaitsTrainingCapture()) co_return;
  Task<void> remove = _deleteAudio(id);
  co_await std::move(remove);
}

Task<void> LocalPipelineService::_deleteAudio(QString id) {
  LocalRecordingJob* job = _byId(id);
  if (!job || !job->audioPath) co_return;
  const QString path = *job->audioPath;
  job->audioPath.reset();
  std::weak_ptr<Life> life = _life;
  std::shared_ptr<RecordingUploadsRepo> uploads = _options.uploads;
  try {
    Task<void> remove = uploads->deleteLocalPath(path);
    co_await std::move(remove);
  } catch (...) {
    qCDebug(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] training audio delete failed: ") +
                                     describeError(std::current_exception());
  }
  if (life.expired()) co_return;
  _publish();
  _persist();
}

// ---- new jobs and the drain ----

Task<LocalRecordingJob> LocalPipelineService::enqueue(LocalJobFields fields, std::optional<QString> recordedAudio) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  LocalRecordingJob job = newJob(std::move(fields));
  if (recordedAudio) job.recordingId = recording_take_up::recordingIdOf(*recordedAudio);
  _jobs.append(job);
  // The recording's files go with the first write that holds the job, as a crash's leftovers do.
  if (recordedAudio && !_recoveredAudio.contains(*recordedAudio)) _recoveredAudio << *recordedAudio;
  _publish();
  Task<bool> write = _write();
  const bool landed = co_await std::move(write);
  if (!landed) throw JobNotStoredError(job.id, storeUnwritable.value().value_or(QStringLiteral("unknown error")));
  // As listed: a job recorded while nobody was signed in has been given its owner meanwhile.
  const LocalRecordingJob* listed = _byId(job.id);
  co_return listed ? *listed : job;
}

bool LocalPipelineService::maybeStartAfterRecording(std::optional<QDateTime> nextBookingStart) {
  if (defersFor(nextBookingStart, AppClock::now())) {
    qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] next booking at ") +
                                    nextBookingStart->toString(Qt::ISODate) +
                                    QStringLiteral(" — summary queued for later");
    return false;
  }
  detach(_startDrain(std::nullopt), "pipeline drain");
  return true;
}

Task<void> LocalPipelineService::_startDrain(std::optional<QString> singleJobId) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  if (_running) co_return;
  if (_recorderActive()) {
    qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] recorder active — not starting LLM work");
    co_return;
  }
  _running = true;
  _abort = false;
  busy.set(true);
  const SharedOperation<void> run = SharedOperation<void>::start(_drainAndSettle(std::move(singleJobId)));
  if (_running) _run = run;
  co_await run.wait();
}

Task<void> LocalPipelineService::_drainAndSettle(std::optional<QString> singleJobId) {
  Task<void> drain = _drainQueue(std::move(singleJobId));
  co_await std::move(drain);
  _run = SharedOperation<void>();
  _running = false;
  busy.set(false);
  progress.set(std::nullopt);
}

Task<void> LocalPipelineService::_drainQueue(std::optional<QString> singleJobId) {
  // Until the model is held the drain owns nothing a recording needs: an interrupt does not wait
  // for it, and the drain stops at the first check after a step that can wait, before it ends the
  // recognition worker or opens the model.
  _preparing = true;
  Task<void> awake = _options.wakelock(true);
  co_await std::move(awake);
  GemmaEngine& engine = *_options.engine;
  bool acquired = false;
  std::exception_ptr failure;
  std::exception_ptr blocked;
  bool runtimeCheck = false;
  try {
    // A machine that cannot run the model at all is found out before the recognition worker is
    // ended and the dictionary refreshed for nothing.
    try {
      Task<void> check = engine.checkRuntime();
      co_await std::move(check);
    } catch (...) {
      runtimeCheck = true;
      blocked = std::current_exception();
      throw;
    }
    if (_stopRequested()) throw PipelineAbortedException();
    Task<void> sync = _options.syncCorrections();
    co_await std::move(sync);
    if (_stopRequested()) throw PipelineAbortedException();
    Task<void> settle = _settle();
    co_await std::move(settle);
    if (_stopRequested()) throw PipelineAbortedException();
    _preparing = false;
    try {
      Task<void> acquire = engine.acquire(&debugLine);
      co_await std::move(acquire);
    } catch (...) {
      blocked = std::current_exception();
      throw;
    }
    acquired = true;
    noteUnavailable.set(std::nullopt);
    // The product's dictionary is made at the first run, not with the service (which the window's
    // chrome asks for at start-up): its patterns are compiled when a transcript needs them.
    const CorrectionsDictionary& dictionary =
        _options.dictionary ? *_options.dictionary : CorrectionsDictionary::instance();
    TranscriptProcessor processor(engine, dictionary);
    while (!_abort) {
      std::optional<QString> next;
      if (singleJobId) {
        const LocalRecordingJob* job = _ownById(*singleJobId);
        if (job && job->status == LocalJobStatus::queued) next = job->id;
      } else {
        const std::optional<QString> account = _options.accountUid();
        for (const LocalRecordingJob& job : std::as_const(_jobs)) {
          if (job.status == LocalJobStatus::queued && job_owners::belongsTo(job, account)) {
            next = job.id;
            break;
          }
        }
      }
      if (!next) break;
      Task<void> run = _runJob(*next, processor);
      co_await std::move(run);
      if (singleJobId) break;
    }
  } catch (const PipelineAbortedException&) {
    qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] stopped before the model was opened");
  } catch (...) {
    failure = std::current_exception();
  }
  _preparing = false;
  // C++ keeps no stack trace with an exception; the failure's text is what there is to log.
  if (failure) qCWarning(lcJobs).noquote() << QStringLiteral("❌ [pipeline] drain failed: ") + describeError(failure);
  if (blocked) _noteBlocked(blocked, runtimeCheck);
  if (acquired) engine.release();
  Task<void> asleep = _options.wakelock(false);
  co_await std::move(asleep);
}

void LocalPipelineService::_noteBlocked(std::exception_ptr failure, bool runtimeCheck) {
  LocalNoteBlock block;
  try {
    std::rethrow_exception(failure);
  } catch (const LanguageModelRuntimeUnavailable&) {
    block.runtimeMissing = true;
  } catch (...) {
    block.runtimeMissing = runtimeCheck;
  }
  block.detail = describeError(failure);
  const std::optional<QString> account = _options.accountUid();
  qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] on-device notes unavailable; %1 job(s) keep their "
                                                "transcripts and wait")
                                     .arg(std::count_if(_jobs.begin(), _jobs.end(), [&](const LocalRecordingJob& j) {
                                       return j.status == LocalJobStatus::queued && job_owners::belongsTo(j, account);
                                     }));
  noteUnavailable.set(block);
}

Task<void> LocalPipelineService::_runJob(QString id, TranscriptProcessor& processor) {
  if (!_byId(id)) co_return;
  QElapsedTimer stopwatch;
  stopwatch.start();
  const TranscriptProcessor::Progress onProgress = _progressFor(id);
  const TranscriptProcessor::StopCheck shouldAbort = _stopCheck();
  std::exception_ptr failure;
  bool aborted = false;
  try {
    qCInfo(lcJobs).noquote() << QStringLiteral("▶️ [pipeline] job %1 (%2 chars) correcting…")
                                    .arg(id)
                                    .arg(_byId(id)->rawTranscript.size());
    _setStatus(id, LocalJobStatus::correcting);

    // Correction: turn by turn when speakers were told apart, else the plain text.
    std::optional<QString> corrected;
    const LocalRecordingJob* job = _byId(id);
    if (job->turns && TranscriptTurn::hasSpeakers(*job->turns)) {
      Task<std::optional<TranscriptProcessor::CorrectedTurns>> correcting =
          processor.correctTurns(*job->turns, onProgress, shouldAbort);
      const std::optional<TranscriptProcessor::CorrectedTurns> result = co_await std::move(correcting);
      if (result) {
        corrected = result->transcript;
        if (LocalRecordingJob* j = _byId(id)) j->turns = result->turns;
      }
    } else {
      Task<std::optional<QString>> correcting = processor.correct(job->rawTranscript, onProgress, shouldAbort);
      corrected = co_await std::move(correcting);
    }
    LocalRecordingJob* current = _byId(id);
    if (!current) co_return;
    if (corrected && !corrected->isEmpty()) {
      current->correctedTranscript = *corrected;
      current->odontogramMarks = reanchorMarks(current->odontogramMarks, *corrected, keySet(current->removedMarkKeys));
      _publish();
      _persist();
    } else {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] correction empty — summarizing raw text");
    }

    // Chart marks from the language model; a failure here costs only the new marks.
    qCInfo(lcJobs).noquote() << QStringLiteral("▶️ [pipeline] job %1 extracting odontogram…").arg(id);
    try {
      const bool speakers = current->turns && TranscriptTurn::hasSpeakers(*current->turns);
      const QString fullText = current->correctedTranscript ? *current->correctedTranscript : current->rawTranscript;
      const QString searchText = speakers ? TranscriptTurn::dentistText(*current->turns) : fullText;
      Task<std::optional<QList<TranscriptMark>>> extracting =
          processor.extractOdontogramMarksLlm(searchText, fullText, onProgress, shouldAbort);
      const std::optional<QList<TranscriptMark>> found = co_await std::move(extracting);
      LocalRecordingJob* j = _byId(id);
      if (j && found && !found->isEmpty()) {
        QList<TranscriptMark> marks = j->odontogramMarks;
        for (const TranscriptMark& mark : *found)
          if (!j->removedMarkKeys.contains(mark.key())) marks.append(mark);
        j->odontogramMarks = dedupeMergeMarks(marks);
        _publish();
        _persist();
      }
    } catch (const PipelineAbortedException&) {
      throw;
    } catch (...) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] odontogram extraction failed: ") +
                                         describeError(std::current_exception());
    }

    qCInfo(lcJobs).noquote() << QStringLiteral("▶️ [pipeline] job %1 summarizing…").arg(id);
    _setStatus(id, LocalJobStatus::summarizing);
    current = _byId(id);
    if (!current) co_return;
    const std::optional<QString> tagged = current->speakerTaggedTranscript();
    const QString text = _transcriptToAudit(*current);
    Task<std::optional<QString>> summarizing = processor.summarize(text, onProgress, shouldAbort, tagged.has_value());
    const std::optional<QString> summary = co_await std::move(summarizing);
    current = _byId(id);
    if (!current) co_return;
    if (!summary || summary->isEmpty()) {
      current->error = noSummaryError();
      _setStatus(id, LocalJobStatus::failed);
      detach(_discardTrainingAudio(id), "pipeline training discard");
      co_return;
    }
    current->summary = *summary;
    current->error.reset();

    Task<void> audit = _auditStep(id);
    co_await std::move(audit);

    current = _byId(id);
    if (!current) co_return;
    current->completedAt = AppClock::nowPrecise();
    _setStatus(id, LocalJobStatus::done);
    detach(_captureTrainingData(id), "pipeline training capture");
    qCInfo(lcJobs).noquote() << QStringLiteral("✅ [pipeline] job %1 done in %2ms").arg(id).arg(stopwatch.elapsed());
  } catch (const PipelineAbortedException&) {
    aborted = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (aborted) {
    qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] job %1 aborted — re-queued").arg(id);
    _setStatus(id, LocalJobStatus::queued);
  } else if (failure) {
    const QString error = describeError(failure);
    qCWarning(lcJobs).noquote() << QStringLiteral("❌ [pipeline] job %1 failed: ").arg(id) + error;
    if (LocalRecordingJob* job = _byId(id)) job->error = error;
    _setStatus(id, LocalJobStatus::failed);
    detach(_discardTrainingAudio(id), "pipeline training discard");
  }
}

// The audit after the note, when the switch says visits are audited. Never fails the run.
Task<void> LocalPipelineService::_auditStep(QString id) {
  VisitAuditStore& store = *_options.auditStore;
  bool aborted = false;
  std::exception_ptr failure;
  try {
    Task<void> load = store.ensureLoaded();
    co_await std::move(load);
    if (!store.autoAudit()) co_return;
    qCInfo(lcJobs).noquote() << QStringLiteral("▶️ [pipeline] job %1 auditing…").arg(id);
    _setStatus(id, LocalJobStatus::auditing);
    const LocalRecordingJob* job = _byId(id);
    if (!job) co_return;
    std::unique_ptr<VisitAuditor> auditor = _options.auditor(*_options.engine);
    Task<VisitAuditResult> auditing = auditor->audit(_progressFor(id), store.activeProfile(), _stopCheck(),
                                                     job->summary.value_or(QString()), _transcriptToAudit(*job));
    VisitAuditResult result = co_await std::move(auditing);
    if (LocalRecordingJob* j = _byId(id)) {
      j->auditResult = std::move(result);
      j->auditSyncedAt.reset();
      _publish();
      _persist();
      _startMirror(id);
    }
  } catch (const PipelineAbortedException&) {
    aborted = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (aborted) qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] audit aborted — keeping summary");
  if (failure) qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] visit audit failed: ") + describeError(failure);
}

Task<void> LocalPipelineService::interruptForRecording() {
  if (!_running) co_return;
  qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] interrupt requested (recording starting)");
  _abort = true;
  if (!_run.isValid() || _preparing) co_return;
  auto settled = std::make_shared<QPromise<void>>();
  settled->start();
  std::function<void()> finish = [settled] {
    if (!settled->future().isFinished()) settled->finish();
  };
  const auto limit = _options.timers(kInterruptTimeout, finish);
  detach(whenEnded(_run, finish), "pipeline interrupt");
  QFuture<void> ended = settled->future();
  co_await ended;
}

// ---- the user's actions ----

Task<void> LocalPipelineService::process(QString jobId) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  LocalRecordingJob* job = _ownById(jobId);
  if (!job || isRunningStatus(job->status) || job->isSigned() || job->status == LocalJobStatus::noWords) co_return;
  if (job->status == LocalJobStatus::failed || job->status == LocalJobStatus::done) {
    job->status = LocalJobStatus::queued;
    job->error.reset();
    _publish();
    _persist();
  }
  Task<void> drain = _startDrain(jobId);
  co_await std::move(drain);
}

Task<VisitAuditRunOutcome> LocalPipelineService::auditJob(QString jobId) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  const LocalRecordingJob* job = _ownById(jobId);
  if (!job || job->status != LocalJobStatus::done || _running || _recorderActive()) co_return VisitAuditRunOutcome::busy;
  _running = true;
  _abort = false;
  busy.set(true);
  auto outcome = std::make_shared<VisitAuditRunOutcome>(VisitAuditRunOutcome::failed);
  const SharedOperation<void> run = SharedOperation<void>::start(_auditAndSettle(jobId, outcome));
  if (_running) _run = run;
  co_await run.wait();
  co_return *outcome;
}

Task<void> LocalPipelineService::_auditAndSettle(QString id, std::shared_ptr<VisitAuditRunOutcome> outcome) {
  Task<VisitAuditRunOutcome> audit = _auditOnly(id);
  *outcome = co_await std::move(audit);
  _run = SharedOperation<void>();
  _running = false;
  busy.set(false);
  progress.set(std::nullopt);
  if (hasQueued() && !_recorderActive()) detach(_startDrain(std::nullopt), "pipeline drain after audit");
}

Task<VisitAuditRunOutcome> LocalPipelineService::_auditOnly(QString id) {
  _setStatus(id, LocalJobStatus::auditing);
  Task<void> awake = _options.wakelock(true);
  co_await std::move(awake);
  GemmaEngine& engine = *_options.engine;
  VisitAuditStore& store = *_options.auditStore;
  bool acquired = false;
  VisitAuditRunOutcome outcome = VisitAuditRunOutcome::failed;
  std::exception_ptr failure;
  try {
    Task<void> load = store.ensureLoaded();
    co_await std::move(load);
    Task<void> settle = _settle();
    co_await std::move(settle);
    Task<void> acquire = engine.acquire(&debugLine);
    co_await std::move(acquire);
    acquired = true;
    const LocalRecordingJob* job = _byId(id);
    if (!job) throw StateError(QStringLiteral("the job is gone"));
    std::unique_ptr<VisitAuditor> auditor = _options.auditor(engine);
    Task<VisitAuditResult> auditing = auditor->audit(_progressFor(id), store.activeProfile(), _stopCheck(),
                                                     job->summary.value_or(QString()), _transcriptToAudit(*job));
    VisitAuditResult result = co_await std::move(auditing);
    if (LocalRecordingJob* j = _byId(id)) {
      j->auditResult = std::move(result);
      j->auditSyncedAt.reset();
      _publish();
      _persist();
      _startMirror(id);
    }
    outcome = VisitAuditRunOutcome::completed;
  } catch (const PipelineAbortedException&) {
    outcome = VisitAuditRunOutcome::aborted;
  } catch (...) {
    failure = std::current_exception();
    outcome = VisitAuditRunOutcome::failed;
  }
  if (outcome == VisitAuditRunOutcome::aborted) qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] manual audit aborted");
  if (failure) qCWarning(lcJobs).noquote() << QStringLiteral("❌ [pipeline] manual audit failed: ") + describeError(failure);
  if (const LocalRecordingJob* job = _byId(id); job && job->status == LocalJobStatus::auditing)
    _setStatus(id, LocalJobStatus::done);
  if (acquired) engine.release();
  Task<void> asleep = _options.wakelock(false);
  co_await std::move(asleep);
  co_return outcome;
}

Task<bool> LocalPipelineService::signJob(QString jobId) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  const LocalRecordingJob* job = _ownById(jobId);
  if (!job || job->status != LocalJobStatus::done || job->isSigned() || !job->summary ||
      job->summary->trimmed().isEmpty())
    co_return false;
  std::shared_ptr<ActorRepo> actors = _options.actors;
  Task<std::optional<ActorRef>> who = actors->current();
  const std::optional<ActorRef> actor = co_await std::move(who);
  LocalRecordingJob* current = _ownById(jobId);
  // The job may have changed while the actor was looked up.
  if (!actor || !current || current->status != LocalJobStatus::done || current->isSigned() || !current->summary ||
      current->summary->trimmed().isEmpty())
    co_return false;
  const QString note = *current->summary;
  const QString digest = NoteSigningRepo::sha256Hex(note);
  const PreciseDateTime signedAt = AppClock::nowPrecise();
  current->signedAt = signedAt;
  current->signedByUid = actor->actorUid;
  current->signedByName = actor->actorName;
  current->signedNoteText = note;
  current->signedNoteSha256 = digest;
  _publish();
  // Not signed on the disk: not signed at all. Undone as soon as the write fails, before the store
  // takes a list asked for meanwhile (which still holds the signature): the list written again
  // replaces it.
  std::weak_ptr<Life> life = _life;
  std::function<void()> undo = [this, life, jobId, signedAt] {
    if (life.expired()) return;
    LocalRecordingJob* back = _byId(jobId);
    if (!back || back->signedAt != signedAt) return;
    back->signedAt.reset();
    back->signedByUid.reset();
    back->signedByName.reset();
    back->signedNoteText.reset();
    back->signedNoteSha256.reset();
    _publish();
    _persist();
  };
  Task<bool> write = _write(std::move(undo));
  const bool landed = co_await std::move(write);
  if (!landed) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [signing] job %1 not signed: the store did not take it").arg(jobId);
    co_return false;
  }
  NoteSigningRepo::ErrorCallback onError = [jobId](std::exception_ptr error) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [signing] signedNotes mirror failed for %1: ").arg(jobId) +
                                       describeError(error);
  };
  detach(_options.signing->mirrorSignedNoteBestEffort(*actor, note.size(), onError, jobId, digest, signedAt),
         "pipeline signed-note mirror");
  co_return true;
}

Task<bool> LocalPipelineService::amendJob(QString jobId, QString text) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  const QString trimmed = text.trimmed();
  const LocalRecordingJob* job = _ownById(jobId);
  if (!job || !job->isSigned() || trimmed.isEmpty()) co_return false;
  std::shared_ptr<ActorRepo> actors = _options.actors;
  Task<std::optional<ActorRef>> who = actors->current();
  const std::optional<ActorRef> actor = co_await std::move(who);
  LocalRecordingJob* current = _ownById(jobId);
  if (!actor || !current) co_return false;
  NoteAmendment amendment;
  amendment.id = AppIds::uuidV4();
  amendment.text = trimmed;
  amendment.createdAt = AppClock::nowPrecise();
  amendment.actorUid = actor->actorUid;
  amendment.actorName = actor->actorName;
  amendment.sha256 = NoteSigningRepo::sha256Hex(trimmed);
  current->amendments.append(amendment);
  _publish();
  std::weak_ptr<Life> life = _life;
  std::function<void()> undo = [this, life, jobId, amendmentId = amendment.id] {
    if (life.expired()) return;
    LocalRecordingJob* back = _byId(jobId);
    if (!back) return;
    back->amendments.removeIf([&amendmentId](const NoteAmendment& a) { return a.id == amendmentId; });
    _publish();
    _persist();  // as for a signature
  };
  Task<bool> write = _write(std::move(undo));
  const bool landed = co_await std::move(write);
  if (!landed) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [signing] amendment of job %1 not added: the store did not take "
                                                  "it")
                                       .arg(jobId);
    co_return false;
  }
  NoteSigningRepo::ErrorCallback onError = [jobId](std::exception_ptr error) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [signing] amendment mirror failed for %1: ").arg(jobId) +
                                       describeError(error);
  };
  detach(_options.signing->mirrorAmendmentBestEffort(amendment, actor->actorUid, onError, jobId),
         "pipeline amendment mirror");
  co_return true;
}

Task<void> LocalPipelineService::deleteJob(QString jobId) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  const LocalRecordingJob* job = _ownById(jobId);
  if (!job || isRunningStatus(job->status) || job->isSigned()) co_return;
  Task<void> discard = _deleteAudio(jobId);
  co_await std::move(discard);
  // The job may have started running or been signed meanwhile.
  job = _ownById(jobId);
  if (!job || isRunningStatus(job->status) || job->isSigned()) co_return;
  _jobs.removeIf([&jobId](const LocalRecordingJob& j) { return j.id == jobId; });
  _publish();
  Task<bool> write = _write();
  co_await std::move(write);
  std::shared_ptr<ActorRepo> actors = _options.actors;
  Task<std::optional<ActorRef>> who = actors->current();
  const std::optional<ActorRef> actor = co_await std::move(who);
  if (!actor) co_return;
  NoteSigningRepo::ErrorCallback onError = [jobId](std::exception_ptr error) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [signing] deletion event failed for %1: ").arg(jobId) +
                                       describeError(error);
  };
  detach(_options.signing->logDeletionBestEffort(*actor, QStringLiteral("localJob"), onError, jobId),
         "pipeline deletion event");
}

Task<void> LocalPipelineService::markOdontogramSaved(QString jobId, QStringList keys) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  LocalRecordingJob* job = _ownById(jobId);
  if (!job) co_return;
  for (const QString& key : std::as_const(keys)) job->savedMarkKeys.insert(key);
  _publish();
  _persist();
}

Task<void> LocalPipelineService::removeOdontogramMark(QString jobId, TranscriptMark mark) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  LocalRecordingJob* job = _ownById(jobId);
  if (!job) co_return;
  const QString key = mark.key();
  job->odontogramMarks.removeIf([&key](const TranscriptMark& m) { return m.key() == key; });
  job->removedMarkKeys.insert(key);
  _publish();
  _persist();
}

Task<void> LocalPipelineService::restoreOdontogramMark(QString jobId, TranscriptMark mark) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  LocalRecordingJob* job = _ownById(jobId);
  if (!job) co_return;
  const QString key = mark.key();
  job->removedMarkKeys.remove(key);
  const bool present = std::any_of(job->odontogramMarks.begin(), job->odontogramMarks.end(),
                                   [&key](const TranscriptMark& m) { return m.key() == key; });
  if (!present) {
    job->odontogramMarks.append(mark);
    std::stable_sort(job->odontogramMarks.begin(), job->odontogramMarks.end(),
                     [](const TranscriptMark& a, const TranscriptMark& b) { return sortStart(a) < sortStart(b); });
  }
  _publish();
  _persist();
}
