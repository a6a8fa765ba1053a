// The recording of one visit on the device, from the record button to the queued job. A start
// makes room by interrupting the language pipeline, decides whether speakers can be told apart,
// opens the WAV file and starts the microphone recorder and the streaming recognizer; `liveText`
// follows the recognizer while the visit goes on. A stop finishes the transcript (at most 90 s,
// else the text shown so far), ends the workers and hands the transcript, its turns and its chart
// marks to the pipeline as a new job. At most one recording runs at a time.
//
// The visit belongs to the account signed in when the start was asked for (none while nobody was),
// whoever is signed in by the stop: the draft names it and the job carries it. While it runs, its
// patient and live text are for that account alone (job_owners::isAccountsRecording): another
// account signed in meanwhile, or nobody, sees that a visit is being recorded, and may stop it but
// not pause or resume it; the visit stays its recorder's, and the stop says so.
//
// A draft beside the audio (RecordingDraft) is written before the audio file is made, then every
// 3 s while what was recognised changes; the stop writes the final text into it. Drafts are written
// on a worker (RecordingDraftWriter), in order; the stop waits for its own. A draft that cannot be
// written is logged and written again at the next tick. The pipeline removes the audio and the
// draft only once its store holds the job: a crash, or a job the store did not take, leaves both
// for the pipeline to take up at its next load. A visit in which nothing was recognised becomes a
// job with no words that keeps its audio; the app never deletes that audio (the user may, with the
// job). The audio of a visit with words is kept beyond the stop only when the training capture asks
// for it.
//
// Everything but the draft writes runs on the UI thread. `stop` clears `activeNotifier` before its
// first wait, so a new recording may start while the previous stop still finishes; the old stop
// then leaves `liveText` to the new recording. What was said never goes to the log: lines carry lengths only.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/periodic_timer.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "jobs/local_pipeline.h"
#include "jobs/local_recording_job.h"
#include "jobs/recording_uploads_repo.h"
#include "recording/device_capabilities_repo.h"
#include "recording/pcm_recorder.h"
#include "recording/recording_draft.h"
#include "recording/recording_draft_writer.h"
#include "recording/speaker_tagger.h"
#include "recording/streaming_recognizer.h"
#include "recording/voice_profile.h"
#include "recording/whisper_model.h"
#include "schedule/patient.h"

class TranscriptMarkExtractor;

struct LocalStopResult {
  std::optional<LocalRecordingJob> job;
  // Whether the visit's note is being written now (never for another account's visit).
  bool processingStarted = false;
  // The visit belongs to another account than the one signed in when the stop ended (or nobody is
  // signed in): it is kept for the account that recorded it, neither listed nor processed for
  // whoever is signed in.
  bool forAnotherAccount = false;
};

class LocalRecordingService {
 public:
  static constexpr int kSpeakerIdMinRamMb = 4096;
  static constexpr std::chrono::seconds kFinalizeTimeout{90};
  static constexpr std::chrono::seconds kDraftInterval{3};

  // What speaker identification needs of the voice profile; by default the process-wide
  // VoiceProfileService.
  struct SpeakerId {
    std::function<Task<std::optional<VoiceProfile>>()> ensureLoaded;
    std::function<Task<bool>()> isModelDownloaded;
    std::function<Task<void>()> acquireEmbedder;
    std::function<Task<void>()> releaseEmbedder;
    std::function<Task<double>()> effectiveThreshold;
    SpeakerTagger::EmbedFunction computeEmbedding;
    std::function<QString()> activeModelId;
    // The length of the vectors the held speaker model computes; empty: not checked.
    std::function<qint64()> embeddingDim;
  };

  // The collaborators; an empty member takes the product's.
  struct Services {
    LocalPipeline* pipeline = nullptr;  // default: LocalPipeline::instance() at each use
    std::function<void()> syncCorrections;
    std::function<Task<WhisperModel>()> resolveModel;
    SpeakerId speakerId;
    std::shared_ptr<DeviceCapabilitiesRepo> deviceCapabilities;
    RecordingUploadsRepo::Options uploads;
    std::function<StreamingRecognizer::Services()> recognizerServices;
    StreamingRecognizer::LabelFunction labelFor;
    PcmRecorder::MicrophoneFactory microphone;
    std::function<Task<void>()> disposeWhisper;
    PeriodicTimerFactory timers;  // the finalize time-out
    // Whether the audio is kept for the training capture (language tag, Whisper model id);
    // default: TrainingDataService::shouldRetainAudioForTraining.
    std::function<bool(const std::optional<QString>&, const std::optional<QString>&)> retainAudioForTraining;
  };

  static LocalRecordingService& instance();
  LocalRecordingService();
  explicit LocalRecordingService(Services services);
  ~LocalRecordingService();
  LocalRecordingService(const LocalRecordingService&) = delete;
  LocalRecordingService& operator=(const LocalRecordingService&) = delete;

  // Set while a start runs (after the pipeline was interrupted) and while a stop finishes the
  // transcript; the pipeline starts no language-model work meanwhile.
  static bool recorderBusy();
  // Whether a recording of this process, running or finishing, owns the audio file at `path`.
  static bool ownsRecordingFile(const QString& path);

  // Does nothing while a recording runs; a failure leaves the service idle and reaches the caller.
  Task<void> start(QString languageTag, std::optional<Patient> patient);
  // No job and false when no recording runs, or when the recording holds neither words nor audio.
  // A failure reaches the caller (JobNotStoredError when the store did not take the job); the
  // audio and the draft then stay on the disk.
  Task<LocalStopResult> stop(std::optional<QDateTime> nextBookingStart = std::nullopt);
  // Pause and resume only the signed-in account's recording (see above); otherwise they do nothing.
  Task<void> pause();
  Task<void> resume();

  bool isActive() const { return activeNotifier.value(); }
  bool isPaused() const { return pausedNotifier.value(); }
  // Recording time without pauses.
  std::chrono::milliseconds elapsed() const;
  // The recorder's PCM chunks; none when idle.
  std::optional<Stream<QByteArray>> pcmStream() const;
  void clearLiveText() { liveText.set(QString()); }
  // Whether the running recording is the signed-in account's; false while none runs.
  bool recordsForSignedInAccount() const;
  // The running recording's patient as the signed-in account may see it: none for another
  // account's recording (and for a visit without a patient).
  std::optional<Patient> patientForSignedInAccount() const;
  // Calls `changed` after each sign-in and sign-out, for views that show the two above.
  Subscription watchAccount(std::function<void()> changed) const;

  // The session model of the Whisper model setup.
  static Task<WhisperModel> resolveActiveModel();

  // Why a recording ended on its own: the microphone failed or its audio could not be written.
  // The recording is stopped as by `stop` (what was recognised becomes a job).
  Stream<QString> failures() const { return _failures.stream(); }

  ValueNotifier<bool> activeNotifier{false};
  ValueNotifier<bool> pausedNotifier{false};
  ValueNotifier<QString> liveText;

 private:
  struct LiveSource {
    QString lastText;
  };
  struct Tagging {
    std::shared_ptr<SpeakerTagger> tagger;
    bool embedderHeld = false;
  };

  LocalPipeline& _pipeline() const;
  Task<void> _startSteps(QString languageTag, std::optional<Patient> patient, std::optional<QString> owner);
  Task<Tagging> _prepareTagger();
  Task<QString> _finalizeWithin(StreamingRecognizer& recognizer, const LiveSource& source);
  Task<void> _releaseEmbedder();
  void _onText(const std::shared_ptr<LiveSource>& source, const QString& text);
  void _onCaptureFailed(const std::shared_ptr<LiveSource>& source, std::exception_ptr error);
  Task<void> _stopAfterFailure();
  // Queues the draft when it changed since it was last queued.
  void _writeDraft();
  // Logs a draft write that failed and calls `onFailure`.
  static Task<void> _seeDraftWritten(Task<void> writing, std::function<void()> onFailure);

  Services _services;
  RecordingUploadsRepo _uploads;

  // The running recording.
  std::unique_ptr<PcmRecorder> _recorder;
  std::unique_ptr<StreamingRecognizer> _recognizer;
  std::shared_ptr<SpeakerTagger> _tagger;
  bool _embedderHeld = false;
  Subscription _pcmSubscription;
  std::optional<QString> _wavPath;
  std::optional<QDateTime> _startedAt;
  std::optional<Patient> _sessionPatient;
  std::optional<QString> _owner;
  std::chrono::milliseconds _pausedTotal{0};
  std::optional<QDateTime> _pauseStartedAt;
  QString _language;
  std::optional<WhisperModel> _model;
  std::unique_ptr<TranscriptMarkExtractor> _extractor;
  std::shared_ptr<LiveSource> _liveSource;
  StreamController<QString> _failures;
  std::optional<RecordingDraft> _draft;
  bool _draftChanged = false;
  std::unique_ptr<PeriodicTimer> _draftTimer;
  RecordingDraftWriter _drafts;
  // Draft writes that end after the service check it before touching the service again.
  std::shared_ptr<int> _life = std::make_shared<int>(0);
};
