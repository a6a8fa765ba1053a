/*
 * Takes visit transcripts through correction, chart-mark extraction, summary and audit with an
 * on-device language model, and keeps the list of jobs in step with its store. Work enters through
 * enqueue or process; _startDrain opens a run, _drainQueue prepares and holds the model, and
 * _runJob carries one job through its steps. _jobs is the shared state: changes to it are
 * published to the signed-in account's view and written out in the background. _running admits one
 * drain or manual audit at a time, while _abort lets a starting recording stop it. Entry points
 * that touch jobs wait for ensureLoaded first, and pointers into _jobs are looked up again after a
 * suspension.
 */
#include "jobs/local_pipeline_service.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QTimer>
#include <algorithm>

#include "base/async/stream.h"
#include "base/files/data_folder_lock.h"
#include "base/files/file_identity.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"
#include "base/errors/state_error.h"
#include "base/text/app_ids.h"
#include "base/time/app_clock.h"
#include "cloud/auth/cloud_auth.h"
#include "jobs/gemma_engine.h"
#include "jobs/gemma_visit_auditor.h"
#include "jobs/job_owners.h"
#include "jobs/jobs_log.h"
#include "jobs/local_recording_service.h"
#include "jobs/recording_removals.h"
#include "jobs/recording_take_up.h"
#include "jobs/training_upload_service.h"
#include "jobs/transcript_processor.h"
#include "odontogram/transcript_mark_extractor.h"
#include "platform/wakelock.h"
#include "recording/corrections_dictionary.h"
#include "recording/recording_state.h"
#include "recording/whisper_service.h"

namespace {

// Not owned here. Null means that no replacement is installed and instance() falls back to the
// service, so setInstance(nullptr) undoes an earlier installation.
LocalPipeline* installedPipeline = nullptr;

void debugLine(const QString& line) { qCDebug(lcJobs).noquote() << line; }

// Completes after `delay` on the given timers.
Task<void> waitOn(const PeriodicTimerFactory& timers, std::chrono::milliseconds delay) {
  // Shared between this coroutine and the timer's callback, so the promise stays alive for
  // whichever of the two lets go last.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  // The handle stays in the coroutine's frame until the wait is over. The isFinished check makes a
  // second firing harmless, as the promise may be finished once.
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
  // Reached after success and after failure alike, because the catch above swallows the exception.
  // Without that, a failed run would leave the waiter to its time limit.
  then();
}

QSet<QString> keySet(const OrderedTextSet& keys) {
  QSet<QString> out;
  for (const QString& key : keys) out.insert(key);
  return out;
}

// A mark counts as placed when 0 <= start < end. Start 3 with end 9 sorts at 3; start 5 with end
// 5, or start -1, gets the shared unanchored key.
int sortStart(const TranscriptMark& mark) {
  return mark.start < 0 || mark.start >= mark.end ? LocalPipelineService::kUnanchoredSortKey : mark.start;
}

}  // namespace

// The process-wide pipeline is the service, unless a test installs its own.
LocalPipeline& LocalPipeline::instance() {
  return installedPipeline ? *installedPipeline : LocalPipelineService::instance();
}

void LocalPipeline::setInstance(LocalPipeline* pipeline) { installedPipeline = pipeline; }

// A pipeline that knows no documents folder of its own takes the recording's folder for it.
void LocalPipeline::discardRecording(const QString& audioPath) {
  recording_removals::removeOrMark(QFileInfo(audioPath).absolutePath(), audioPath);
}

namespace {
LocalPipelineService* gProcessPipelineService = nullptr;  // never destroyed
}  // namespace

LocalPipelineService& LocalPipelineService::instance() {
  if (!gProcessPipelineService) gProcessPipelineService = new LocalPipelineService(Options{});
  return *gProcessPipelineService;
}

// Null until instance() has made the service. Asking here does not create it.
LocalPipelineService* LocalPipelineService::existing() { return gProcessPipelineService; }

LocalPipelineService::LocalPipelineService() : LocalPipelineService(Options{}) {}

namespace {

// The options with every collaborator left empty set to the process-wide one.
LocalPipelineService::Options completedPipelineOptions(LocalPipelineService::Options options) {
  // Fills in what the caller left empty. The dictionary and removeRecordingFiles are not completed
  // here: _drainQueue and _recordingsStored choose their own fallback when they need one.
  if (!options.engine) options.engine = &GemmaEngine::instance();
  if (!options.syncCorrections) {
    options.syncCorrections = []() -> Task<void> {
      Task<void> sync = CorrectionsDictionary::instance().sync(&debugLine);
      co_await std::move(sync);
    };
  }
  if (!options.disposeWhisper) {
    options.disposeWhisper = []() -> Task<void> {
      Task<void> dispose = WhisperService::instance().disposeIsolate();
      co_await std::move(dispose);
    };
  }
  if (!options.wakelock) options.wakelock = [](bool on) { return Wakelock::set(on); };
  if (!options.recorderActive) {
    // Either sign is enough: a recording in progress, or a recorder that still reports itself
    // busy.
    options.recorderActive = [] { return RecordingState::isRecording() || LocalRecordingService::recorderBusy(); };
  }
  if (!options.timers) options.timers = qtPeriodicTimers();
  if (!options.auditStore) options.auditStore = &VisitAuditStore::instance();
  if (!options.auditor) {
    options.auditor = [](GemmaEngine& engine) -> std::unique_ptr<VisitAuditor> {
      return std::make_unique<GemmaVisitAuditor>(engine);
    };
  }
  if (!options.auditRepo) options.auditRepo = VisitAuditRepo::instance();
  if (!options.actors) options.actors = std::make_shared<ActorRepo>();
  if (!options.signing) options.signing = std::make_shared<NoteSigningRepo>();
  if (!options.uploads) options.uploads = std::make_shared<RecordingUploadsRepo>();
  if (!options.training) options.training = &TrainingDataService::instance();
  if (!options.preferences) options.preferences = &Preferences::instance();
  if (!options.holdsFolder) options.holdsFolder = [](const QString& folder) { return data_folder_lock::isHeld(folder); };
  // Asked anew at each call, so ownership checks follow a change of account without the service
  // storing the uid.
  if (!options.accountUid) {
    options.accountUid = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      return user ? std::optional<QString>(user->uid) : std::nullopt;
    };
  }
  if (!options.watchAccount) {
    options.watchAccount = [](std::function<void()> changed) {
      return CloudAuth::authStateChanges().listen([changed](const std::optional<CloudUser>&) { changed(); });
    };
  }
  return options;
}

}  // namespace

// The writer and the helpers take their collaborators from _options, so it has to be initialised
// before them. C++ goes by the order of declaration in the class, not by the order written here.
// The lambdas capture this and read members such as _abort when they are called, not now.
LocalPipelineService::LocalPipelineService(Options options)
    : _options(completedPipelineOptions(std::move(options))),
      _writer(_options.store, _options.timers, [this] { persist(); }, storeUnwritable, unreadableJobs),
      _audits(*this, JobAudits::Options{_options.engine, _options.auditStore, _options.auditor, _options.auditRepo,
                                        _options.wakelock, [this] { return _settle(); },
                                        [this](const QString& id) { return _progressFor(id); },
                                        [this] { return _abort; }}),
      _audio(*this, _options.training, _options.uploads),
      _events(*this, _options.signing, _options.preferences, _options.voiceProfiles),
      _deletion(*this, _options.actors, _events),
      _signing(*this, _options.actors, _events) {
  // Registered in the body, when the helpers that _accountChanged uses have been built. A change
  // reported before the load has finished reading is ignored there, since _load does the same
  // follow-ups.
  _accountWatch = _options.watchAccount([this] { _accountChanged(); });
}

LocalPipelineService::~LocalPipelineService() = default;

// ---- the list and the store ----

LocalRecordingJob* LocalPipelineService::byId(const QString& id) {
  // The pointer leads into _jobs, so appending to the list or replacing it can leave it dangling.
  // Callers look the job up again after each co_await instead of keeping it.
  for (LocalRecordingJob& job : _jobs)
    if (job.id == id) return &job;
  return nullptr;
}

// Null both for an unknown id and for a job that is not the signed-in account's. The user's
// actions go through this lookup, while the run itself uses byId.
LocalRecordingJob* LocalPipelineService::ownById(const QString& id) {
  LocalRecordingJob* job = byId(id);
  return job && job_owners::belongsTo(*job, _options.accountUid()) ? job : nullptr;
}

void LocalPipelineService::_accountChanged() {
  if (!_loaded) return;
  // Before publish, which checks owners against the known ones: otherwise the account that just
  // signed in could be reported as one nobody here knows.
  _noteOwners();
  publish();
  detach(_audits.sweepUnsynced(), "pipeline audit sweep");
  _events.sendKept();
  _audio.captureDue();
}

void LocalPipelineService::removalsChanged() {
  if (!_folder) return;
  QStringList kept;  // file names of audio a stored job keeps
  for (const LocalRecordingJob& job : std::as_const(_jobs))
    if (job.audioPath) kept << QFileInfo(*job.audioPath).fileName();
  filesNotRemoved.set(recording_removals::pendingIn(*_folder, kept));
  // Two sources are joined: what the folder shows now, and the paths remembered in _refused. A
  // remembered path is listed while its entry still exists, so with a and b remembered and b gone
  // from the disk, just a is added.
  QStringList refused = recording_removals::unusableIn(*_folder, kept);
  for (const QString& path : std::as_const(_refused))
    if (!refused.contains(path) && file_identity::entryExists(path)) refused << path;
  removalsRefused.set(refused);
}

void LocalPipelineService::refuseRemovals(const QStringList& paths) {
  // Repeated paths are stored once. Entries are not taken out again here; removalsChanged leaves
  // out those whose file has gone.
  for (const QString& path : paths)
    if (!_refused.contains(path)) _refused << path;
  removalsChanged();
}

void LocalPipelineService::discardRecording(const QString& audioPath) {
  // Only in the documents folder the store found; before that the files wait for the take-up,
  // which removes a recording that holds nothing of a visit.
  if (!_folder) return;
  QStringList refused;
  recording_removals::removeOrMark(*_folder, audioPath, false, &refused);
  if (!refused.isEmpty()) refuseRemovals(refused);
  removalsChanged();
}

void LocalPipelineService::publish() {
  const std::optional<QString> account = _options.accountUid();
  // Claiming can change jobs, and then the list is written at once. Otherwise publish does not
  // touch the store, so a caller that changed a job calls persist itself.
  if (job_owners::claimUnowned(_jobs, account)) persist();
  // The view gets the account's share, but write() passes the whole of _jobs. Writing the filtered
  // list instead would drop the other accounts' visits from the store.
  jobs.set(job_owners::listFor(_jobs, account));
  // Each owner is looked up once, not once per visit.
  QSet<QString> owners;
  for (const LocalRecordingJob& j : std::as_const(_jobs))
    if (j.ownerUid && !j.ownerUid->isEmpty()) owners.insert(*j.ownerUid);
  // One unknown owner is enough. With owners A and B and only A known, the store file is named
  // below; with both known, or no owner at all, the list is empty.
  const bool forNoAccount = std::any_of(owners.cbegin(), owners.cend(), [this](const QString& owner) {
    return !known_owners::isKnown(*_options.preferences, owner);
  });
  keptForNoAccount.set(forNoAccount && _folder ? QStringList{LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(*_folder)}
                                               : QStringList{});
}

void LocalPipelineService::_noteOwners() {
  // The account signed in here; never an owner the store only names (it may be a damaged one).
  if (const std::optional<QString> account = _options.accountUid(); account && !account->isEmpty())
    known_owners::note(*_options.preferences, *account);
}

Task<bool> LocalPipelineService::write(std::function<void()> onRefused) {
  // A copy taken before the write starts. A recording added while the write is under way is not in
  // it, so its files stay until a later write that holds its job has landed.
  const QStringList recovered = _recoveredAudio;  // the list written holds their jobs
  std::function<void()> landed = [this, recovered] { _recordingsStored(recovered); };
  Task<bool> writing = _writer.write(_jobs, std::move(onRefused), std::move(landed));
  const bool written = co_await std::move(writing);
  co_return written;
}

void LocalPipelineService::_recordingsStored(const QStringList& recovered) {
  QStringList refused;
  // Walks the copy made at the write, because the loop shortens _recoveredAudio as it goes.
  for (const QString& path : recovered) {
    _recoveredAudio.removeAll(path);
    // Audio a job keeps (for the training capture, or as the visit's own record) stays; only its
    // draft goes.
    const bool kept = std::any_of(_jobs.begin(), _jobs.end(), [&path](const LocalRecordingJob& j) {
      return j.audioPath && *j.audioPath == path;
    });
    // Without the documents folder (not found at the load) they wait for the next take-up.
    if (_options.removeRecordingFiles)
      _options.removeRecordingFiles(path, kept);
    else if (_folder)
      recording_take_up::removeStoredFiles(*_folder, path, kept, &refused);
  }
  if (!refused.isEmpty()) refuseRemovals(refused);
  if (!recovered.isEmpty()) removalsChanged();
}

Task<void> LocalPipelineService::awaitPendingWrites() {
  Task<void> waiting = _writer.awaitPendingWrites();
  co_await std::move(waiting);
}

// Waits for the write but does not pass on whether it landed; enqueue is where that answer
// matters.
Task<void> LocalPipelineService::flush() {
  Task<bool> writing = write();
  co_await std::move(writing);
}

// Detached: the caller goes on before the write has ended, so a change is not yet on disk when
// this returns.
void LocalPipelineService::persist() { detach(write(), "pipeline job store write"); }

void LocalPipelineService::setStatus(const QString& id, LocalJobStatus status) {
  LocalRecordingJob* job = byId(id);
  // The job may have been deleted while a run was suspended; its late status change is then
  // dropped without a write.
  if (!job) return;
  job->status = status;
  publish();
  persist();
}

bool LocalPipelineService::hasQueued() const {
  // Read once so that the whole scan judges by one account. Jobs waiting for another owner do not
  // count, as a drain would not take them.
  const std::optional<QString> account = _options.accountUid();
  return std::any_of(_jobs.begin(), _jobs.end(), [&](const auto& j) {
    return j.status == LocalJobStatus::queued && job_owners::belongsTo(j, account);
  });
}

bool LocalPipelineService::_recorderActive() const { return _options.recorderActive(); }

// Asked between the preparation steps of a drain. Once the model is held, the stop checks look at
// _abort alone, which interruptForRecording sets.
bool LocalPipelineService::_stopRequested() const { return _abort || _recorderActive(); }

Task<void> LocalPipelineService::_settle() {
  // The order matters: the delay counts from the end of the recognition worker, so the pause falls
  // between its end and whatever the caller opens next.
  Task<void> dispose = _options.disposeWhisper();
  co_await std::move(dispose);
  Task<void> wait = waitOn(_options.timers, kSettleDelay);
  co_await std::move(wait);
}

VisitAuditor::Progress LocalPipelineService::_progressFor(const QString& id) {
  // The id is captured by value, because the callback is kept and called long after this function
  // has returned.
  return [this, id](PipelinePhase phase, int index, int total) {
    progress.set(LocalJobProgress{id, phase, index, total});
  };
}

// ---- load and the start-up follow-ups ----

Task<void> LocalPipelineService::ensureLoaded() {
  if (_loaded) co_return;
  // Callers that arrive while the load runs share one operation, so the store is read once. The
  // local copy below keeps a handle across the suspension.
  if (!_loading.isValid()) _loading = SharedOperation<void>::start(_load());
  const SharedOperation<void> loading = _loading;
  co_await loading.wait();
}

Task<void> LocalPipelineService::_load() {
  _jobs.clear();
  // Stays false when the load throws, which keeps _takeUpLeftBehind from finishing old removals
  // against a list that may lack visits.
  _storeReadWhole = false;
  try {
    Task<QList<LocalRecordingJob>> read = _writer.store().load();
    QList<LocalRecordingJob> stored = co_await std::move(read);
    _jobs = std::move(stored);
    // Not while copies of earlier starts are named: only this read counts.
    _storeReadWhole = _writer.store().wholeAtLoad();
  } catch (...) {
    _jobs.clear();
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job store load failed: ") +
                                       describeError(std::current_exception());
  }
  // Also when the store did not read at all: it keeps its visits until the first write copies it.
  unreadableJobs.set(_writer.store().unreadableAtLoad());
  // From here ensureLoaded returns at once, even while the take-up below still runs. Callers
  // already waiting on _loading wait for the rest too.
  _loaded = true;
  _noteOwners();
  publish();
  // Awaited before the follow-ups, so that jobs made from recordings left behind are in the list
  // when the audit sweep and the training capture go through it.
  Task<void> takeUp = _takeUpLeftBehind();
  co_await std::move(takeUp);

  detach(_audits.sweepUnsynced(), "pipeline audit sweep");
  _events.sendKept();
  detach(_options.training->init(), "pipeline training init");
  _audio.captureDue();
  for (const LocalRecordingJob& job : std::as_const(_jobs)) {
    // A run that fails discards this audio itself. This covers failed jobs that the store still
    // lists with audio waiting.
    if (job.audioAwaitsTrainingCapture() && job.status == LocalJobStatus::failed)
      detach(_audio.discardTrainingAudio(job.id), "pipeline training discard");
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
    // _folder stays unset, so the removal lists are not refreshed and discardRecording leaves its
    // files alone.
    co_return;
  }
  // Set before the lock is checked: publish needs the folder to name the store file, even when the
  // recordings in it are left alone.
  _folder = folder;
  // Without the folder's lock another process may be recording into it: nothing there is ours.
  if (!_options.holdsFolder(folder)) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] recordings left behind not looked for: the "
                                                  "documents folder belongs to another process");
    publish();
    co_return;
  }
  // Removals a process ended before, or that failed: the files that marks name. Only beside a store
  // that read whole: a visit that did not read may be the one a mark names.
  if (_storeReadWhole) JobDeletion::finishLeftovers(folder, _jobs);
  // Tells the take-up which audio this process's own recorder holds, so that a running recording
  // can be told from one left behind.
  const std::function<bool(const QString&)> running = [](const QString& audio) {
    return LocalRecordingService::ownsRecordingFile(audio);
  };
  recording_take_up::Outcome found = recording_take_up::takeUp(folder, _jobs, running);
  const QStringList takenUp = found.takenUp;
  // Jobs first, then their paths, then publish. Publishing may start a write itself, and a write
  // that carries the paths must also hold the jobs, or their drafts would go too early.
  _jobs.append(found.jobs);
  if (!takenUp.isEmpty()) {
    // Their drafts go once the store holds the jobs, as after a stop; until then they stay, and a
    // load before that takes them up again.
    _recoveredAudio << takenUp;
    publish();
    Task<bool> writing = write();
    co_await std::move(writing);
  }
  keptRecordings.set(found.kept);
  if (!found.refused.isEmpty()) refuseRemovals(found.refused);
  removalsChanged();
  // Needed even when nothing was taken up: the publish in _load ran before the folder was known
  // and could not name the store file.
  publish();
}

// ---- new jobs and the drain ----

Task<LocalRecordingJob> LocalPipelineService::enqueue(LocalJobFields fields, std::optional<QString> recordedAudio) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  // A local copy that outlives the suspensions below. The list holds its own copy, which may be
  // changed or removed in the meantime.
  LocalRecordingJob job = newJob(std::move(fields));
  if (recordedAudio) job.recordingId = recording_take_up::recordingIdOf(*recordedAudio);
  _jobs.append(job);
  // The recording's files go with the first write that holds the job, as a crash's leftovers do.
  if (recordedAudio && !_recoveredAudio.contains(*recordedAudio)) _recoveredAudio << *recordedAudio;
  publish();
  Task<bool> writing = write();
  const bool landed = co_await std::move(writing);
  // A refused write reaches the caller as an exception that carries the job's id. The job is not
  // taken out of the list here, so a later write can still store it.
  if (!landed) throw JobNotStoredError(job.id, storeUnwritable.value().value_or(QStringLiteral("unknown error")));
  // As listed: a job recorded while nobody was signed in has been given its owner meanwhile.
  const LocalRecordingJob* listed = byId(job.id);
  // When the job has been deleted during the write, the caller gets the copy as it was made.
  co_return listed ? *listed : job;
}

bool LocalPipelineService::maybeStartAfterRecording(std::optional<QDateTime> nextBookingStart) {
  // The branch reads nextBookingStart without a check, so defersFor must answer false when there
  // is no booking.
  if (defersFor(nextBookingStart, AppClock::now())) {
    qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] next booking at ") +
                                    nextBookingStart->toString(Qt::ISODate) +
                                    QStringLiteral(" — summary queued for later");
    return false;
  }
  detach(_startDrain(std::nullopt), "pipeline drain");
  // True means that a drain was asked for, not that one runs: _startDrain still turns back when a
  // run is active or the recorder is in use.
  return true;
}

Task<void> LocalPipelineService::_startDrain(std::optional<QString> singleJobId) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  // Checked after the load, since another caller may have started a run during that wait. Nothing
  // suspends between here and setting _running, so two callers cannot both pass. The one turned
  // away leaves its job queued.
  if (_running) co_return;
  if (_recorderActive()) {
    qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] recorder active — not starting LLM work");
    co_return;
  }
  _running = true;
  _abort = false;
  busy.set(true);
  const SharedOperation<void> run = SharedOperation<void>::start(_drainAndSettle(std::move(singleJobId)));
  // The run may already have ended inside start(), and _drainAndSettle has then cleared both
  // members. Storing it regardless would leave a finished run behind as the current one.
  if (_running) _run = run;
  co_await run.wait();
}

Task<void> LocalPipelineService::_drainAndSettle(std::optional<QString> singleJobId) {
  Task<void> drain = _drainQueue(std::move(singleJobId));
  co_await std::move(drain);
  // The members are reset before busy is announced, so that an observer which reacts by starting
  // new work is not turned away by _running.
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
  // Records that a release is owed. The failure paths meet at the end of the function, where the
  // engine is released just when acquire succeeded.
  bool acquired = false;
  std::exception_ptr failure;
  // Holds a failure of the runtime check or of acquire, the two that mean the model cannot be had.
  // Other failures are logged but do not mark notes as unavailable.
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
    // Thrown to leave the preparation in one step. No job has been touched yet, so the queue stays
    // as it was.
    if (_stopRequested()) throw PipelineAbortedException();
    Task<void> sync = _options.syncCorrections();
    co_await std::move(sync);
    if (_stopRequested()) throw PipelineAbortedException();
    Task<void> settle = _settle();
    co_await std::move(settle);
    if (_stopRequested()) throw PipelineAbortedException();
    // From here an interrupt waits for the run to end. No suspension lies between the last stop
    // check and this line, so a recording cannot slip in between them.
    _preparing = false;
    try {
      Task<void> acquire = engine.acquire(&debugLine);
      co_await std::move(acquire);
    } catch (...) {
      blocked = std::current_exception();
      throw;
    }
    acquired = true;
    // The model could be opened, so an earlier notice that notes are unavailable no longer holds.
    noteUnavailable.set(std::nullopt);
    // The product's dictionary is made at the first run, not with the service (which the window's
    // chrome asks for at start-up): its patterns are compiled when a transcript needs them.
    const CorrectionsDictionary& dictionary =
        _options.dictionary ? *_options.dictionary : CorrectionsDictionary::instance();
    TranscriptProcessor processor(engine, dictionary);
    // The queue is searched afresh each round, so jobs added during the run are found and a change
    // of account counts. With A queued, B queued for another account and C queued, A runs, then C.
    // After an abort the job is queued again, and this condition keeps it from being picked
    // straight away.
    while (!_abort) {
      std::optional<QString> next;
      if (singleJobId) {
        // The job may have been deleted, or the account changed, while the model was being
        // prepared; next then stays empty and the run ends.
        const LocalRecordingJob* job = ownById(*singleJobId);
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
  // Also reset here for the paths that left the preparation by an exception.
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
    // Rethrown to learn its type. A LanguageModelRuntimeUnavailable from acquire sets
    // runtimeMissing, another failure from acquire does not, and whatever came from checkRuntime
    // does. The jobs keep their queued status.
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

// Runs correction, marks, summary and audit in that order. A job ends done, failed or queued
// again; one deleted on the way ends without a status. Each step stores its result in the job, so
// the next one reads it from there.
Task<void> LocalPipelineService::_runJob(QString id, TranscriptProcessor& processor) {
  if (!byId(id)) co_return;
  QElapsedTimer stopwatch;
  stopwatch.start();
  const TranscriptProcessor::Progress onProgress = _progressFor(id);
  // Looks at _abort and not at the recorder, so a job under way stops when interruptForRecording
  // asks for it.
  const TranscriptProcessor::StopCheck shouldAbort = VisitAuditor::StopCheck([this] { return _abort; });
  std::exception_ptr failure;
  bool aborted = false;
  try {
    qCInfo(lcJobs).noquote() << QStringLiteral("▶️ [pipeline] job %1 (%2 chars) correcting…")
                                    .arg(id)
                                    .arg(byId(id)->rawTranscript.size());
    setStatus(id, LocalJobStatus::correcting);

    // Correction: turn by turn when speakers were told apart, else the plain text.
    std::optional<QString> corrected;
    const LocalRecordingJob* job = byId(id);
    if (job->turns && TranscriptTurn::hasSpeakers(*job->turns)) {
      Task<std::optional<TranscriptProcessor::CorrectedTurns>> correcting =
          processor.correctTurns(*job->turns, onProgress, shouldAbort);
      const std::optional<TranscriptProcessor::CorrectedTurns> result = co_await std::move(correcting);
      // No result leaves corrected unset, and the job goes on with its raw transcript like one
      // whose correction came back empty.
      if (result) {
        corrected = result->transcript;
        if (LocalRecordingJob* j = byId(id)) j->turns = result->turns;
      }
    } else {
      Task<std::optional<QString>> correcting = processor.correct(job->rawTranscript, onProgress, shouldAbort);
      corrected = co_await std::move(correcting);
    }
    LocalRecordingJob* current = byId(id);
    if (!current) co_return;
    if (corrected && !corrected->isEmpty()) {
      current->correctedTranscript = *corrected;
      // Marks point into the text by position, and the correction can shift it: four characters
      // added before a word at 10 put it at 14. The keys the user removed go along with the marks.
      current->odontogramMarks = reanchorMarks(current->odontogramMarks, *corrected, keySet(current->removedMarkKeys));
      publish();
      persist();
    } else {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] correction empty — summarizing raw text");
    }

    // Chart marks from the language model; a failure here costs only the new marks.
    qCInfo(lcJobs).noquote() << QStringLiteral("▶️ [pipeline] job %1 extracting odontogram…").arg(id);
    // Has its own try so that a failed extraction does not cost the visit its summary; the marks
    // already in the job stay.
    try {
      const bool speakers = current->turns && TranscriptTurn::hasSpeakers(*current->turns);
      const QString fullText = current->correctedTranscript ? *current->correctedTranscript : current->rawTranscript;
      // With speakers told apart the search text is the dentist's part, while the full text is
      // passed beside it. Otherwise both are the same.
      const QString searchText = speakers ? TranscriptTurn::dentistText(*current->turns) : fullText;
      Task<std::optional<QList<TranscriptMark>>> extracting =
          processor.extractOdontogramMarksLlm(searchText, fullText, onProgress, shouldAbort);
      const std::optional<QList<TranscriptMark>> found = co_await std::move(extracting);
      LocalRecordingJob* j = byId(id);
      if (j && found && !found->isEmpty()) {
        QList<TranscriptMark> marks = j->odontogramMarks;
        // The removed keys are read after the wait, so a mark the user took out while the model
        // was working does not come back.
        for (const TranscriptMark& mark : *found)
          if (!j->removedMarkKeys.contains(mark.key())) marks.append(mark);
        j->odontogramMarks = dedupeMergeMarks(marks);
        publish();
        persist();
      }
    } catch (const PipelineAbortedException&) {
      // Must come before the catch-all below, which would swallow the abort and let the job go on
      // to its summary while a recording waits.
      throw;
    } catch (...) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] odontogram extraction failed: ") +
                                         describeError(std::current_exception());
    }

    qCInfo(lcJobs).noquote() << QStringLiteral("▶️ [pipeline] job %1 summarizing…").arg(id);
    setStatus(id, LocalJobStatus::summarizing);
    current = byId(id);
    if (!current) co_return;
    const std::optional<QString> tagged = current->speakerTaggedTranscript();
    // Taken from the audit's own helper, so the note is written from the text that helper gives.
    // The flag passed to summarize says whether a speaker-tagged transcript exists.
    const QString text = JobAudits::transcriptOf(*current);
    Task<std::optional<QString>> summarizing = processor.summarize(text, onProgress, shouldAbort, tagged.has_value());
    const std::optional<QString> summary = co_await std::move(summarizing);
    current = byId(id);
    if (!current) co_return;
    // An empty note counts as a failure, not as a finished job, and ends the run for this job
    // before the audit.
    if (!summary || summary->isEmpty()) {
      current->error = noSummaryError();
      setStatus(id, LocalJobStatus::failed);
      detach(_audio.discardTrainingAudio(id), "pipeline training discard");
      co_return;
    }
    current->summary = *summary;
    current->error.reset();

    // The audit runs before the job is marked done, so the job still shows as summarizing
    // meanwhile.
    Task<JobAudits::Step> audit = _audits.afterNote(id);
    const JobAudits::Step audited = co_await std::move(audit);
    if (audited == JobAudits::Step::waitsForOwner) {
      // Another account signed in while the note was written: the job is processed again once its
      // owner is back, and audited with its owner's settings then.
      qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] job %1 waits for its owner — re-queued").arg(id);
      // The drain's search passes over it while the other account is signed in, so this does not
      // loop on the same job.
      setStatus(id, LocalJobStatus::queued);
      co_return;
    }

    current = byId(id);
    if (!current) co_return;
    // Set before the status, so that the completion time is published and stored together with
    // done.
    current->completedAt = AppClock::nowPrecise();
    setStatus(id, LocalJobStatus::done);
    detach(_audio.captureForTraining(id), "pipeline training capture");
    qCInfo(lcJobs).noquote() << QStringLiteral("✅ [pipeline] job %1 done in %2ms").arg(id).arg(stopwatch.elapsed());
  } catch (const PipelineAbortedException&) {
    aborted = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (aborted) {
    qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] job %1 aborted — re-queued").arg(id);
    // What was already stored in the job stays, but the next run starts again at the correction.
    setStatus(id, LocalJobStatus::queued);
  } else if (failure) {
    const QString error = describeError(failure);
    qCWarning(lcJobs).noquote() << QStringLiteral("❌ [pipeline] job %1 failed: ").arg(id) + error;
    // Set before setStatus, whose publish and write then carry the error text along with the
    // failed status.
    if (LocalRecordingJob* job = byId(id)) job->error = error;
    setStatus(id, LocalJobStatus::failed);
    detach(_audio.discardTrainingAudio(id), "pipeline training discard");
  }
}

Task<void> LocalPipelineService::interruptForRecording() {
  if (!_running) co_return;
  qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] interrupt requested (recording starting)");
  _abort = true;
  // During the preparation setting _abort is enough: the drain sees it at its next check, before
  // it opens the model. Waiting would hold up the recording for nothing.
  if (!_run.isValid() || _preparing) co_return;
  // Finished by whichever comes first, the end of the run or the time limit. Both call the same
  // function, and its check lets the later call pass without effect. After the limit the caller
  // goes on even if the run has not ended.
  auto settled = std::make_shared<QPromise<void>>();
  settled->start();
  std::function<void()> finish = [settled] {
    if (!settled->future().isFinished()) settled->finish();
  };
  const auto limit = _options.timers(kInterruptTimeout, finish);
  // whenEnded holds its own handle, because _drainAndSettle and _auditAndSettle replace _run when
  // they end.
  detach(whenEnded(_run, finish), "pipeline interrupt");
  QFuture<void> ended = settled->future();
  co_await ended;
}

// ---- the user's actions ----

Task<void> LocalPipelineService::process(QString jobId) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  LocalRecordingJob* job = ownById(jobId);
  // A signed note must not be rewritten, and a job without words has nothing to summarize. A
  // queued job passes and goes straight to the drain.
  if (!job || PipelineJobs::isRunning(job->status) || job->isSigned() || job->status == LocalJobStatus::noWords) co_return;
  // A finished job is queued again too, so its summary is made anew. The old error is cleared so
  // that it does not show while the job waits.
  if (job->status == LocalJobStatus::failed || job->status == LocalJobStatus::done) {
    job->status = LocalJobStatus::queued;
    job->error.reset();
    publish();
    persist();
  }
  // When another run is active this returns at once and the job stays queued: a run over the whole
  // list still reaches it, a run for a single job does not.
  Task<void> drain = _startDrain(jobId);
  co_await std::move(drain);
}

Task<VisitAuditRunOutcome> LocalPipelineService::auditJob(QString jobId) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  const LocalRecordingJob* job = ownById(jobId);
  // Busy is also the answer for a job that is unknown, not the account's or not done. Nothing
  // suspends before _running is set, so an audit and a drain cannot both start.
  if (!job || job->status != LocalJobStatus::done || _running || _recorderActive()) co_return VisitAuditRunOutcome::busy;
  _running = true;
  _abort = false;
  busy.set(true);
  // Starts as failed, which is the answer if the run ends without writing one. Shared, so that the
  // operation can still write to it independently of this frame.
  auto outcome = std::make_shared<VisitAuditRunOutcome>(VisitAuditRunOutcome::failed);
  const SharedOperation<void> run = SharedOperation<void>::start(_auditAndSettle(jobId, outcome));
  if (_running) _run = run;
  co_await run.wait();
  co_return *outcome;
}

Task<void> LocalPipelineService::_auditAndSettle(QString id, std::shared_ptr<VisitAuditRunOutcome> outcome) {
  Task<VisitAuditRunOutcome> audit = _audits.manual(id);
  *outcome = co_await std::move(audit);
  // Cleared before the drain below is started, which would otherwise turn back at _running.
  _run = SharedOperation<void>();
  _running = false;
  busy.set(false);
  progress.set(std::nullopt);
  // Requests for a drain made during the audit were turned away, so the jobs they queued are
  // picked up here.
  if (hasQueued() && !_recorderActive()) detach(_startDrain(std::nullopt), "pipeline drain after audit");
}

Task<bool> LocalPipelineService::signJob(QString jobId) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  // The signing helper works on this service's job list, which is why the load has to be complete
  // first; amending and deleting follow the same order.
  Task<bool> signing = _signing.sign(std::move(jobId));
  const bool done = co_await std::move(signing);
  co_return done;
}

Task<bool> LocalPipelineService::amendJob(QString jobId, QString text) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  Task<bool> amending = _signing.amend(std::move(jobId), std::move(text));
  const bool done = co_await std::move(amending);
  co_return done;
}

Task<JobDeletionOutcome> LocalPipelineService::deleteJob(QString jobId) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  Task<JobDeletionOutcome> deleting = _deletion.run(std::move(jobId));
  const JobDeletionOutcome outcome = co_await std::move(deleting);
  co_return outcome;
}

Task<void> LocalPipelineService::markOdontogramSaved(QString jobId, QStringList keys) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  LocalRecordingJob* job = ownById(jobId);
  if (!job) co_return;
  // The keys form a set, so saving the same mark twice changes nothing.
  for (const QString& key : std::as_const(keys)) job->savedMarkKeys.insert(key);
  publish();
  persist();
}

Task<void> LocalPipelineService::removeOdontogramMark(QString jobId, TranscriptMark mark) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  LocalRecordingJob* job = ownById(jobId);
  if (!job) co_return;
  const QString key = mark.key();
  job->odontogramMarks.removeIf([&key](const TranscriptMark& m) { return m.key() == key; });
  // Remembered even when no mark matched, so that a later extraction which finds the same mark
  // leaves it out.
  job->removedMarkKeys.insert(key);
  publish();
  persist();
}

Task<void> LocalPipelineService::restoreOdontogramMark(QString jobId, TranscriptMark mark) {
  Task<void> load = ensureLoaded();
  co_await std::move(load);
  LocalRecordingJob* job = ownById(jobId);
  if (!job) co_return;
  const QString key = mark.key();
  // Forgotten first, or the next extraction would still leave the mark out.
  job->removedMarkKeys.remove(key);
  const bool present = std::any_of(job->odontogramMarks.begin(), job->odontogramMarks.end(),
                                   [&key](const TranscriptMark& m) { return m.key() == key; });
  // A mark that is already there is not added twice; the change to the removed keys is published
  // and stored all the same.
  if (!present) {
    job->odontogramMarks.append(mark);
    // Puts the mark back in text order: with marks at 4 and 20, one restored at 12 lands between
    // them. The sort is stable, so unanchored marks, which share one key, keep their order among
    // themselves.
    std::stable_sort(job->odontogramMarks.begin(), job->odontogramMarks.end(),
                     [](const TranscriptMark& a, const TranscriptMark& b) { return sortStart(a) < sortStart(b); });
  }
  publish();
  persist();
}
