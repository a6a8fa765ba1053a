// The process-wide owner of the on-device jobs. It keeps the job list and the job store, turns a
// finished recording into a queued job, processes queued jobs one after another with the on-device
// language model (correction, chart marks, note, visit audit), stops that work when a recording
// starts, and carries out the user's actions on a job (make the note again, audit, sign, amend,
// edit chart marks, delete).
//
// Everything runs on the UI thread's event loop. The running flag makes drains and manual audits
// exclusive; the abort flag stops them, read between language-model calls and between jobs; a call
// that has begun is never cut short. No operation fails toward its caller: failed runs are logged
// (never with patient text) and show in the jobs themselves. A store write that fails is logged and
// shows in `storeUnwritable` until a write lands again: the list is written anew after a pause that
// doubles from 2 s to at most 60 s, while the jobs live on in memory.
//
// At load, on-device recordings a crash or a kill left in the documents folder are taken up
// (recording_take_up), and only by the process that holds the folder's lock (data_folder_lock):
// another process's running recording is no leftover. One with a draft becomes a job of the
// account that recorded it, keeping its audio; audio without a draft is kept where it is and listed
// in `keptRecordings`. A stopped recording's files go once the store holds its job, which carries
// the recording's id: a process ended in between leaves files the next load only removes.
//
// Whose job is whose: job_owners. The parts of the service: the store's writes (job_store_writer),
// the audits (job_audits), a job's audio (job_audio), signing (job_signing), the deletion
// (job_deletion) and the cloud events of each owner (record_events), which wait on the device for
// an owner who is not signed in. A file the app means to remove stays named until it is gone
// (recording_removals), and is listed in `filesNotRemoved` while it is there. Every account signed
// in is noted as this computer's (known_owners), never an owner the store only names; a visit of
// an owner that is none is named in `keptForNoAccount`.
//
// Signing and amending answer true only once the store holds the change; a failed write takes the
// change back.
//
// The service outlives every drain it starts in the product (it is never destroyed); an owner that
// destroys one waits until `busy` is false, then for `flush`.
#pragma once

#include <QDateTime>
#include <QPromise>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/actor_repo.h"
#include "audits/local_job_progress.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "audits/visit_auditor.h"
#include "base/async/periodic_timer.h"
#include "base/async/shared_operation.h"
#include "base/async/value_notifier.h"
#include "jobs/job_audio.h"
#include "jobs/job_audits.h"
#include "jobs/job_deletion.h"
#include "jobs/job_signing.h"
#include "jobs/job_store_writer.h"
#include "jobs/local_job_store.h"
#include "jobs/local_note_block.h"
#include "jobs/local_pipeline.h"
#include "jobs/pipeline_jobs.h"
#include "jobs/record_events.h"
#include "jobs/recording_uploads_repo.h"
#include "recording/note_signing_repo.h"

class CorrectionsDictionary;
class GemmaEngine;
class TrainingDataService;
class TranscriptProcessor;

class LocalPipelineService final : public LocalPipeline, private PipelineJobs {
 public:
  // Before the model is acquired the recognition worker is ended and this much time passes.
  static constexpr std::chrono::milliseconds kSettleDelay{300};
  // Where a restored mark without a valid place sorts: after every placed mark.
  static constexpr int kUnanchoredSortKey = 1 << 30;
  // The error of a run whose note came back empty.
  static QString noSummaryError() { return QStringLiteral("Summarization returned no text"); }

  // The collaborators; each left empty is the process-wide one.
  struct Options {
    LocalPipelinePreferencesRepo store;
    GemmaEngine* engine = nullptr;
    const CorrectionsDictionary* dictionary = nullptr;
    std::function<Task<void>()> syncCorrections;  // default: CorrectionsDictionary::sync to the debug log
    std::function<Task<void>()> disposeWhisper;   // default: WhisperService::disposeIsolate
    std::function<Task<void>(bool on)> wakelock;  // default: Wakelock::set
    // True while a recording runs or the recorder starts or finishes one.
    std::function<bool()> recorderActive;  // default: RecordingState and LocalRecordingService
    PeriodicTimerFactory timers;            // default: the event loop's timers
    VisitAuditStore* auditStore = nullptr;
    VisitAuditor::Factory auditor;
    std::shared_ptr<VisitAuditRepo> auditRepo;
    std::shared_ptr<ActorRepo> actors;
    std::shared_ptr<NoteSigningRepo> signing;
    std::shared_ptr<RecordingUploadsRepo> uploads;
    TrainingDataService* training = nullptr;
    // Removes the files of a recording whose job the store holds now (its audio path, and whether a
    // job keeps the audio); default: recording_take_up::removeStoredFiles in the documents folder.
    // A test that leaves them stands for a process ended at that point.
    std::function<void(const QString& audioPath, bool keepAudio)> removeRecordingFiles;
    // Whether this process holds the lock of the documents folder; default: data_folder_lock.
    std::function<bool(const QString& folder)> holdsFolder;
    // The signed-in account's id (none while nobody is signed in), and a watch that calls back
    // after each sign-in and sign-out. Default: CloudAuth.
    std::function<std::optional<QString>()> accountUid;
    std::function<Subscription(std::function<void()>)> watchAccount;
    // Where the cloud events of an account that is not signed in wait for it (RecordEvents);
    // default: the device's preferences.
    Preferences* preferences = nullptr;
    // Writes the flags of a voice profile revoked while its owner was not signed in, among the
    // events kept for the owner; default: the process-wide cloud.
    std::shared_ptr<VoiceProfileRepoCloud> voiceProfiles;
  };

  static LocalPipelineService& instance();
  // The process-wide service when it has been made, else null (it is made at its first use).
  static LocalPipelineService* existing();

  LocalPipelineService();
  explicit LocalPipelineService(Options options);
  ~LocalPipelineService() override;
  LocalPipelineService(const LocalPipelineService&) = delete;
  LocalPipelineService& operator=(const LocalPipelineService&) = delete;

  // Completes once the store has been read (a failed read leaves no jobs).
  Task<void> ensureLoaded();
  // Completes once the store holds the list as it stands now and no earlier rewrite is pending
  // (a failed write is logged). An owner that destroys the service calls it last.
  Task<void> flush();
  // Whether a store write has begun and not ended.
  bool hasPendingWrite() const { return _writer.hasPendingWrite(); }
  // Completes once no store write is in flight; writes nothing itself.
  Task<void> awaitPendingWrites();

  Task<void> interruptForRecording() override;
  Task<LocalRecordingJob> enqueue(LocalJobFields fields, std::optional<QString> recordedAudio = std::nullopt) override;
  bool maybeStartAfterRecording(std::optional<QDateTime> nextBookingStart) override;
  void discardRecording(const QString& audioPath) override;
  std::optional<QString> recordingAccount() const override { return _options.accountUid(); }
  Subscription watchRecordingAccount(std::function<void()> changed) override {
    return _options.watchAccount(std::move(changed));
  }

  // Queues a done or failed job again and processes that job alone; completes when its run is over.
  // A job with no words is left as it is.
  Task<void> process(QString jobId);
  // Audits a done job again, whatever the audit switch says.
  Task<VisitAuditRunOutcome> auditJob(QString jobId);
  // Signs and locks a done job's note; false when refused or when the store did not take it.
  Task<bool> signJob(QString jobId);
  // Adds an amendment to a signed job; false when refused or when the store did not take it.
  Task<bool> amendJob(QString jobId, QString text);
  // Deletes a job that is neither running nor signed (see JobDeletion): `notStored` when the store
  // did not take the deletion, which then changed nothing.
  Task<JobDeletionOutcome> deleteJob(QString jobId);
  Task<void> markOdontogramSaved(QString jobId, QStringList keys);
  Task<void> removeOdontogramMark(QString jobId, TranscriptMark mark);
  Task<void> restoreOdontogramMark(QString jobId, TranscriptMark mark);

  // The signed-in account's jobs, newest first; empty until the store is loaded. The user's actions
  // below act on the signed-in account's jobs only, and only its queued jobs are processed (see
  // job_owners).
  ValueNotifier<QList<LocalRecordingJob>> jobs;
  // How many visits the store could not read or does not list, and the files that keep their text
  // (see LocalJobStore::unreadableAtLoad); none when there are none.
  ValueNotifier<std::optional<LocalJobStore::Unreadable>> unreadableJobs;
  // The running job's progress; none while nothing runs.
  ValueNotifier<std::optional<LocalJobProgress>> progress;
  // True while the queue is processed or a manual audit runs.
  ValueNotifier<bool> busy{false};
  // Why notes cannot be written now, as the last attempt found; none once the model opened (or
  // before any attempt). Queued jobs keep their transcripts and wait; every later drain (after a
  // recording, a tap on summarize, a start-up) checks again.
  ValueNotifier<std::optional<LocalNoteBlock>> noteUnavailable;
  // Why the job store cannot be written, as the last write found; none while writes land. While
  // set, changes live in memory only and a rewrite is due.
  ValueNotifier<std::optional<QString>> storeUnwritable;
  // Recordings cut off by a crash that could not be made into a job (audio without a draft): their
  // audio files, kept.
  ValueNotifier<QStringList> keptRecordings;
  // Files of recordings the app means to remove that are still there (a removal that failed; see
  // recording_removals): every start tries again.
  ValueNotifier<QStringList> filesNotRemoved;
  // What the app keeps because it is not its own to remove: the paths a removal met that are no
  // file of the app's (recording_files; named from then on while they are there, in this process)
  // and the removal marks that cannot be acted on (at every start while they are there).
  ValueNotifier<QStringList> removalsRefused;
  // Where visits are kept for an account that is not on this computer (an owner that reads but that
  // no account known here is, see known_owners): the store, while it holds any. No account sees
  // them; Home names the place to every account.
  ValueNotifier<QStringList> keptForNoAccount;
  bool hasQueued() const;

 private:
  struct Life {};

  // The job list as the parts reach it (PipelineJobs).
  QList<LocalRecordingJob>& all() override { return _jobs; }
  LocalRecordingJob* byId(const QString& id) override;
  LocalRecordingJob* ownById(const QString& id) override;
  std::optional<QString> account() const override { return _options.accountUid(); }
  void publish() override;
  void persist() override;
  void setStatus(const QString& id, LocalJobStatus status) override;
  // Writes the list now; false (logged, and the retry scheduled) when the write failed. `onRefused`
  // runs at once when the write carrying this list fails, before any other list is written (see
  // LocalJobStore::save). The recordings whose jobs the list holds lose their files once it landed.
  Task<bool> write(std::function<void()> onRefused = {}) override;
  std::optional<QString> recordingsFolder() const override { return _folder; }
  void removalsChanged() override;
  void refuseRemovals(const QStringList& paths) override;

  void _accountChanged();
  // Notes the signed-in account as one of this computer's.
  void _noteOwners();
  void _recordingsStored(const QStringList& recovered);
  Task<void> _takeUpLeftBehind();
  bool _recorderActive() const;
  bool _stopRequested() const;
  Task<void> _settle();
  VisitAuditor::Progress _progressFor(const QString& id);

  Task<void> _load();
  Task<void> _startDrain(std::optional<QString> singleJobId);
  Task<void> _drainAndSettle(std::optional<QString> singleJobId);
  Task<void> _drainQueue(std::optional<QString> singleJobId);
  void _noteBlocked(std::exception_ptr failure, bool runtimeCheck);
  Task<void> _runJob(QString id, TranscriptProcessor& processor);
  Task<void> _auditAndSettle(QString id, std::shared_ptr<VisitAuditRunOutcome> outcome);

  Options _options;
  QList<LocalRecordingJob> _jobs;  // in the order they were added
  QStringList _refused;  // paths a removal of this process refused (see removalsRefused)
  JobStoreWriter _writer;
  JobAudits _audits;
  JobAudio _audio;
  RecordEvents _events;
  JobDeletion _deletion;
  JobSigning _signing;
  bool _loaded = false;
  bool _storeReadWhole = false;  // the last load read the store whole
  SharedOperation<void> _loading;
  bool _running = false;
  bool _abort = false;
  bool _preparing = false;  // a drain before its model is held
  SharedOperation<void> _run;
  QStringList _recoveredAudio;  // left-behind audio whose job waits to be stored
  std::optional<QString> _folder;  // the documents folder, once the load found it
  // Detached follow-ups (mirrors, training hooks) check it before touching the service again.
  std::shared_ptr<Life> _life = std::make_shared<Life>();
  Subscription _accountWatch;
};
