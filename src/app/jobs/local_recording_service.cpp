/*
 * Runs a visit's recording on the device, from the microphone to a job handed to the pipeline.
 * start() interrupts the pipeline, loads the model and the optional speaker tagger, then opens a
 * WAV and feeds its audio chunks to a streaming recognizer. The recognizer's text comes back
 * through a LiveSource shared with the recording, into the live text and a draft that a timer
 * writes out beside the audio. stop() takes the whole session out of the members before it first
 * waits, finishes the transcript and enqueues the job. Counters and a set of file paths common to
 * all instances tell other code what is still in use.
 */
#include "jobs/local_recording_service.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPromise>
#include <QSet>

#include "base/errors/app_exception.h"
#include "base/time/app_clock.h"
#include "jobs/job_owners.h"
#include "jobs/training_upload_service.h"
#include "odontogram/dentist_marks.h"
#include "odontogram/transcript_mark_extractor.h"
#include "recording/corrections_dictionary.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_state.h"
#include "recording/transcript_turn.h"
#include "recording/voice_profile_service.h"
#include "recording/whisper_model_setup_service.h"
#include "recording/whisper_service.h"
#include "ui/l10n/transcript_speaker_labels.h"

Q_LOGGING_CATEGORY(lcLocalRecording, "app.recording")

namespace {

// Starts under way and stops still finishing their transcript; a stop that ends while a new start
// runs must not clear what the start holds.
int busyHolders = 0;
// Starts under way, of any service: a stop leaves the recognition worker to them.
int startsRunning = 0;
// The audio files of recordings that run or finish, of any service.
QSet<QString>& ownedRecordingFiles() {
  // A path enters when a start has chosen its file and leaves when that start fails, when stop()
  // has discarded the files or the enqueue has ended either way, or when the service is destroyed.
  // ownsRecordingFile() answers from this set.
  static QSet<QString> files;
  return files;
}

// The first of the finalize and its time-out to settle.
struct FinalizeRace {
  // Carries no value: it only wakes the waiter, which then reads `text` and `error`.
  QPromise<void> done;
  bool settled = false;
  QString text;
  std::exception_ptr error;

  // The first call decides and later ones change nothing, so a transcript that arrives after the
  // time-out is dropped, as is a time-out tick after the transcript. The fields are filled before
  // finish() because the waiter reads them as soon as it wakes.
  void settle(QString value, std::exception_ptr failure) {
    if (settled) return;
    settled = true;
    text = std::move(value);
    error = failure;
    done.finish();
  }
};

// Runs detached, so a failure has to travel through the race instead of being thrown. It holds its
// own share of the race and may settle it after _finalizeWithin() has returned.
Task<void> runFinalize(Task<QString> finalizing, std::shared_ptr<FinalizeRace> race) {
  try {
    QString text = co_await std::move(finalizing);
    race->settle(std::move(text), nullptr);
  } catch (...) {
    race->settle(QString(), std::current_exception());
  }
}

// Binds each speaker function to the shared voice profile service. The functions ask the service
// at each call, so activeModelId gives the model active at that moment, not the one active when
// this was built.
LocalRecordingService::SpeakerId profileServiceSpeakerId() {
  auto& s = VoiceProfileService::instance();
  return {
      .ensureLoaded = [&s] { return s.ensureLoaded(); },
      .isModelDownloaded = [&s] { return s.isModelDownloaded(); },
      .acquireEmbedder = [&s] { return s.acquireEmbedder(); },
      .releaseEmbedder = [&s] { return s.releaseEmbedder(); },
      .effectiveThreshold = [&s] { return s.effectiveThreshold(); },
      .computeEmbedding = [&s](std::vector<float> samples) { return s.computeEmbedding(std::move(samples)); },
      .activeModelId = [&s] { return s.activeModel().id; },
      .embeddingDim = [&s] { return s.embeddingDim(); },
  };
}

}  // namespace

// The shared instance is made on first use and not deleted, so its destructor does not run at
// program exit.
LocalRecordingService& LocalRecordingService::instance() {
  static auto* service = new LocalRecordingService();
  return *service;
}

LocalRecordingService::LocalRecordingService() : LocalRecordingService(Services{}) {}

// Fills in the real service for each function the caller left empty, so a substitute can replace
// just some of them. A missing pipeline is not filled in here: _pipeline() looks it up at each
// use.
LocalRecordingService::LocalRecordingService(Services services)
    : _services(std::move(services)), _uploads(_services.uploads) {
  if (!_services.syncCorrections) {
    // The default sync is detached, so a start goes on without waiting for it and does not fail
    // with it.
    _services.syncCorrections = [] {
      detach(CorrectionsDictionary::instance().sync(
                 [](const QString& line) { qCDebug(lcLocalRecording).noquote() << line; }),
             "local recording: corrections sync");
    };
  }
  if (!_services.resolveModel) _services.resolveModel = [] { return resolveActiveModel(); };
  // The speaker functions are replaced as a group, judged by ensureLoaded alone. A caller that
  // sets ensureLoaded keeps its own group and must supply the others the recording calls;
  // embeddingDim may stay empty, which skips the check of the profile's size.
  if (!_services.speakerId.ensureLoaded) _services.speakerId = profileServiceSpeakerId();
  if (!_services.deviceCapabilities) _services.deviceCapabilities = std::make_shared<DeviceCapabilitiesRepo>();
  if (!_services.recognizerServices) _services.recognizerServices = [] { return StreamingRecognizer::defaultServices(); };
  if (!_services.labelFor) _services.labelFor = [](int speaker) {
    return transcript_speaker_labels::deviceTranscriptSpeakerLabel(speaker);
  };
  if (!_services.disposeWhisper) _services.disposeWhisper = [] { return WhisperService::instance().disposeIsolate(); };
  if (!_services.timers) _services.timers = qtPeriodicTimers();
  if (!_services.retainAudioForTraining) {
    _services.retainAudioForTraining = [](const std::optional<QString>& languageTag,
                                          const std::optional<QString>& asrModelId) {
      return TrainingDataService::instance().shouldRetainAudioForTraining(languageTag, asrModelId);
    };
  }
}

// The timer goes first because its callback uses this object. The audio subscription is cancelled
// before the recognizer is disposed, since its chunk handler holds a plain pointer to that
// recognizer.
LocalRecordingService::~LocalRecordingService() {
  _draftTimer.reset();
  if (_wavPath) ownedRecordingFiles().remove(*_wavPath);
  _pcmSubscription.cancel();
  if (_recognizer) _recognizer->dispose();
  if (_tagger) _tagger->dispose();
}

// True also for a while when no recording is active: during the steps of a start, and while a stop
// finishes its transcript.
bool LocalRecordingService::recorderBusy() { return busyHolders > 0; }

bool LocalRecordingService::ownsRecordingFile(const QString& path) { return ownedRecordingFiles().contains(path); }

LocalPipeline& LocalRecordingService::_pipeline() const {
  return _services.pipeline ? *_services.pipeline : LocalPipeline::instance();
}

Task<WhisperModel> LocalRecordingService::resolveActiveModel() {
  const WhisperModelSetup setup = co_await WhisperModelSetupService::instance().resolve();
  co_return setup.sessionModel;
}

// ---- start ----

Task<void> LocalRecordingService::start(QString languageTag, std::optional<Patient> patient) {
  // A start during an active recording does nothing and reports no error.
  if (activeNotifier.value()) co_return;
  // Taken before the first wait: a sign-out or a session that ends during the start changes it not.
  std::optional<QString> owner = _pipeline().recordingAccount();
  // Counted before the pipeline is interrupted, so a stop that ends during that wait already sees
  // the coming start and leaves the Whisper worker running. Each way out of this method must take
  // the count back, or no later stop would end the worker.
  ++startsRunning;
  try {
    co_await _pipeline().interruptForRecording();
  } catch (...) {
    --startsRunning;
    throw;
  }
  // Raised only once the pipeline has given way, so recorderBusy() does not yet count this start
  // while the interruption is under way.
  ++busyHolders;
  try {
    co_await _startSteps(std::move(languageTag), std::move(patient), std::move(owner));
  } catch (...) {
    --busyHolders;
    --startsRunning;
    throw;
  }
  --busyHolders;
  --startsRunning;
}

// Builds everything in local variables and moves it into the members only when the recorder runs.
// Until then a failure is undone from the locals, and the members show no half-made session.
Task<void> LocalRecordingService::_startSteps(QString languageTag, std::optional<Patient> patient,
                                              std::optional<QString> owner) {
  _services.syncCorrections();
  // Comes before the tagger and the file, so a model that cannot be resolved ends the start with
  // nothing to undo.
  const WhisperModel model = co_await _services.resolveModel();
  Tagging tagging = co_await _prepareTagger();

  std::optional<QString> wavPath;
  auto extractor = std::make_unique<TranscriptMarkExtractor>();
  // Identifies this recording in the callbacks. It is not yet `_liveSource`, so text that arrives
  // during the set-up is kept in it without reaching the live text.
  auto source = std::make_shared<LiveSource>();
  std::unique_ptr<StreamingRecognizer> recognizer;
  std::unique_ptr<PcmRecorder> recorder;
  std::exception_ptr failure;
  RecordingDraft draft;
  draft.startedAt = AppClock::now();
  draft.updatedAt = draft.startedAt;
  draft.languageTag = languageTag;
  draft.asrModelId = model.id;
  draft.ownerUid = owner;
  if (patient) {
    draft.patientName = QString(patient->firstName + QLatin1Char(' ') + patient->lastName).trimmed();
    draft.patientSsn = patient->personalId;
  }
  bool draftWritten = false;
  try {
    wavPath = co_await _uploads.newAnonymousLocalWavPath();
    // Entered before the draft or any audio is written, so ownsRecordingFile() knows the file from
    // its first byte.
    ownedRecordingFiles().insert(*wavPath);
    // The draft comes before the audio: whatever a kill leaves of the visit names its account and
    // patient.
    try {
      Task<void> writing = _drafts.write(draft, *wavPath);
      co_await std::move(writing);
      draftWritten = true;
    } catch (...) {
      // A failed draft does not stop the visit from being recorded; `draftWritten` stays false and
      // the timer tries again.
      qCWarning(lcLocalRecording).noquote() << QStringLiteral("LocalRecordingService draft write failed: ") +
                                                   describeError(std::current_exception());
    }
    recognizer = std::make_unique<StreamingRecognizer>(
        languageTag, model, [this, source](const QString& text) { _onText(source, text); },
        StreamingRecognizer::Options{.tagger = tagging.tagger, .labelFor = _services.labelFor},
        _services.recognizerServices());
    co_await recognizer->init();
    recorder = std::make_unique<PcmRecorder>(_services.microphone);
    co_await recorder->start(*wavPath);
  } catch (...) {
    // Only stored here: C++ allows no co_await inside a catch handler, and the clean-up below has
    // to wait for several steps. It is thrown again at the end of the clean-up.
    failure = std::current_exception();
  }
  if (failure) {
    if (recognizer) recognizer->dispose();
    if (tagging.tagger) tagging.tagger->dispose();
    if (tagging.embedderHeld) co_await _releaseEmbedder();
    if (recorder) {
      try {
        co_await recorder->dispose();
      } catch (...) {
        qCWarning(lcLocalRecording).noquote() << QStringLiteral("LocalRecordingService recorder dispose failed: ") +
                                                     describeError(std::current_exception());
      }
    }
    // A recorder that failed after opening its file leaves an empty WAV behind: nothing of the
    // visit is kept (what cannot be removed now is named for removal).
    if (wavPath) {
      // The draft store is waited for first, then the files are discarded, and only then does the
      // path leave the set, so the file counts as owned until its removal has been dealt with.
      co_await _drafts.idle();
      _pipeline().discardRecording(*wavPath);
      ownedRecordingFiles().remove(*wavPath);
    }
    std::rethrow_exception(failure);
  }

  StreamingRecognizer* live = recognizer.get();
  // The handler holds a plain pointer, so the subscription has to be cancelled before the
  // recognizer goes; stop() and the destructor both do so. From here to the end there is no wait,
  // so the session is put in place in one stretch.
  _pcmSubscription = recorder->pcmStream().listen(
      [live](const QByteArray& chunk) { live->addAudioChunk(chunk); },
      [this, source](std::exception_ptr error) { _onCaptureFailed(source, error); });
  _recognizer = std::move(recognizer);
  _tagger = std::move(tagging.tagger);
  _embedderHeld = tagging.embedderHeld;
  _recorder = std::move(recorder);
  _wavPath = wavPath;
  // Taken now and not from the draft, whose start time was set before the file and the recognizer
  // were ready; elapsed() therefore leaves the set-up out.
  _startedAt = AppClock::now();
  _pausedTotal = std::chrono::milliseconds(0);
  _pauseStartedAt.reset();
  _sessionPatient = std::move(patient);
  _owner = std::move(owner);
  _language = languageTag;
  _model = model;
  _extractor = std::move(extractor);
  _liveSource = source;

  _draft = std::move(draft);
  // When the first write failed, the draft counts as changed, so the next tick writes it even if
  // no word has been recognised.
  _draftChanged = !draftWritten;
  _draftTimer = _services.timers(kDraftInterval, [this] { _writeDraft(); });

  liveText.set(QString());
  pausedNotifier.set(false);
  // Set after every session member is in place, because whoever reacts to it may at once ask for
  // the patient, the elapsed time or the audio stream.
  activeNotifier.set(true);
  RecordingState::setRecording(true);
  qCInfo(lcLocalRecording).noquote() << QStringLiteral("🎬 LocalRecordingService started (model=") + model.id +
                                            QStringLiteral(")");
}

// Gives a tagger only when a voice profile exists, its model is downloaded and the device has
// enough memory; a device with exactly kSpeakerIdMinRamMb still qualifies. Any failure is logged
// and gives an empty result, so the visit is recorded without speakers.
Task<LocalRecordingService::Tagging> LocalRecordingService::_prepareTagger() {
  Tagging tagging;
  const SpeakerId& id = _services.speakerId;
  bool failed = false;
  try {
    const std::optional<VoiceProfile> profile = co_await id.ensureLoaded();
    if (!profile) co_return tagging;
    const bool downloaded = co_await id.isModelDownloaded();
    if (!downloaded) co_return tagging;
    const int ramMb = co_await _services.deviceCapabilities->totalRamMbOrFallback();
    if (ramMb < kSpeakerIdMinRamMb) {
      qCInfo(lcLocalRecording).noquote() << QStringLiteral("🗣️  Speaker ID off: low RAM (%1 MB)").arg(ramMb);
      co_return tagging;
    }
    co_await id.acquireEmbedder();
    // Set only after the embedder was acquired, so a failed acquire is not followed by a release.
    // Whoever receives the result takes over the duty to release it.
    tagging.embedderHeld = true;
    // A profile made for another model cannot be compared with what this one computes: the visit
    // is recorded without speakers rather than losing every segment to a failed comparison.
    if (id.embeddingDim) profile->ensureFits(id.embeddingDim());
    const double threshold = co_await id.effectiveThreshold();
    qCInfo(lcLocalRecording).noquote() << QStringLiteral("🗣️  Speaker ID active (model=") + id.activeModelId() +
                                              QStringLiteral(", thr=") + QString::number(threshold, 'f', 2) +
                                              QStringLiteral(")");
    tagging.tagger = std::make_shared<SpeakerTagger>(profile->embedding, id.computeEmbedding, threshold);
  } catch (...) {
    failed = true;
    qCWarning(lcLocalRecording).noquote() << QStringLiteral("🗣️  Speaker ID unavailable: ") +
                                                 describeError(std::current_exception());
  }
  // Done outside the catch handler because the release has to be awaited.
  if (failed) {
    tagging.tagger.reset();
    if (tagging.embedderHeld) co_await _releaseEmbedder();
    tagging.embedderHeld = false;
  }
  co_return tagging;
}

// Swallows and logs a failure, since it runs within clean-up and in stop(), where an exception
// would cut off the steps that follow, such as storing the job.
Task<void> LocalRecordingService::_releaseEmbedder() {
  try {
    co_await _services.speakerId.releaseEmbedder();
  } catch (...) {
    qCWarning(lcLocalRecording).noquote() << QStringLiteral("🗣️  Speaker ID release failed: ") +
                                                 describeError(std::current_exception());
  }
}

void LocalRecordingService::_onText(const std::shared_ptr<LiveSource>& source, const QString& text) {
  // Kept even when the text goes no further: stop() clears `_liveSource` before it finalizes, and
  // this is the text it falls back on if finalizing fails.
  source->lastText = text;
  if (source != _liveSource) return;  // a start not yet finished, or an earlier recording
  liveText.set(text);
  // A repeated text leaves the draft unmarked, so a silent stretch causes no further writes.
  if (_draft && _draft->transcript != text) {
    _draft->transcript = text;
    _draftChanged = true;
  }
}

void LocalRecordingService::_writeDraft() {
  if (!_draft || !_wavPath || !_draftChanged) return;
  _draft->updatedAt = AppClock::now();
  // Cleared before the write, not after it: words that arrive while the write runs set it again,
  // and the next tick stores them.
  _draftChanged = false;
  const QString path = *_wavPath;
  // Lets the failure handler find out whether the service still exists before it touches any
  // member. The path is compared as well, because another recording may have begun by then, and
  // its draft is not the one that failed.
  std::weak_ptr<int> life = _life;
  // Tried again at the next tick while this recording goes on.
  std::function<void()> onFailure = [this, life, path] {
    if (!life.expired() && _wavPath == path) _draftChanged = true;
  };
  detach(_seeDraftWritten(_drafts.write(*_draft, path), std::move(onFailure)), "local recording: draft");
}

// Takes the write and the handler by value, because it runs detached and outlives the tick that
// started it.
Task<void> LocalRecordingService::_seeDraftWritten(Task<void> writing, std::function<void()> onFailure) {
  try {
    co_await std::move(writing);
  } catch (...) {
    qCWarning(lcLocalRecording).noquote() << QStringLiteral("LocalRecordingService draft write failed: ") +
                                                 describeError(std::current_exception());
    onFailure();
  }
}

void LocalRecordingService::_onCaptureFailed(const std::shared_ptr<LiveSource>& source, std::exception_ptr error) {
  const QString reason = describeError(error);
  qCWarning(lcLocalRecording).noquote() << QStringLiteral("LocalRecordingService PCM error: ") + reason;
  // An error from an earlier recording, or one that arrives when the stop has already begun, is
  // logged but must not end the recording that runs now.
  if (source != _liveSource || !activeNotifier.value()) return;
  _failures.add(reason);
  // The callback cannot wait, so the stop is detached. It is the ordinary stop(), so what was
  // recorded before the failure still becomes a job.
  detach(_stopAfterFailure(), "local recording: stop after a capture failure");
}

Task<void> LocalRecordingService::_stopAfterFailure() {
  const LocalStopResult result = co_await stop();
  qCInfo(lcLocalRecording).noquote()
      << QStringLiteral("🎬 LocalRecordingService ended after a capture failure (job=%1)")
             .arg(result.job ? QStringLiteral("yes") : QStringLiteral("no"));
}

// ---- pause and resume ----

Task<void> LocalRecordingService::pause() {
  if (!activeNotifier.value() || !_recorder || pausedNotifier.value()) co_return;
  if (!recordsForSignedInAccount()) {
    qCInfo(lcLocalRecording).noquote() << QStringLiteral("🎬 LocalRecordingService pause refused: another account's visit");
    co_return;
  }
  // The wait gives stop() a chance to take the recorder away, hence the second check. The new
  // state is read from the recorder, so a pause that did not take effect is not shown as one.
  co_await _recorder->pause();
  if (!_recorder) co_return;  // stopped meanwhile
  pausedNotifier.set(_recorder->isPaused());
  if (_recorder->isPaused() && !_pauseStartedAt) _pauseStartedAt = AppClock::now();
  qCInfo(lcLocalRecording).noquote() << QStringLiteral("🎬 LocalRecordingService paused=%1")
                                            .arg(_recorder->isPaused() ? QStringLiteral("true") : QStringLiteral("false"));
}

Task<void> LocalRecordingService::resume() {
  if (!activeNotifier.value() || !_recorder || !pausedNotifier.value()) co_return;
  if (!recordsForSignedInAccount()) {
    qCInfo(lcLocalRecording).noquote() << QStringLiteral("🎬 LocalRecordingService resume refused: another account's visit");
    co_return;
  }
  co_await _recorder->resume();
  if (!_recorder) co_return;
  pausedNotifier.set(_recorder->isPaused());
  // The pause is added up only when the recorder really runs again. Paused at 10:00:00 and resumed
  // at 10:00:30, it adds 30,000 ms; a resume without effect leaves the pause open, and elapsed()
  // goes on subtracting it.
  if (!_recorder->isPaused() && _pauseStartedAt) {
    _pausedTotal += std::chrono::milliseconds(_pauseStartedAt->msecsTo(AppClock::now()));
    _pauseStartedAt.reset();
  }
  qCInfo(lcLocalRecording).noquote() << QStringLiteral("🎬 LocalRecordingService paused=%1")
                                            .arg(_recorder->isPaused() ? QStringLiteral("true") : QStringLiteral("false"));
}

// ---- whose recording it is ----

bool LocalRecordingService::recordsForSignedInAccount() const {
  return activeNotifier.value() && job_owners::isAccountsRecording(_owner, _pipeline().recordingAccount());
}

std::optional<Patient> LocalRecordingService::patientForSignedInAccount() const {
  return recordsForSignedInAccount() ? _sessionPatient : std::nullopt;
}

Subscription LocalRecordingService::watchAccount(std::function<void()> changed) const {
  return _pipeline().watchRecordingAccount(std::move(changed));
}

// Time since the start less finished pauses and the open one. Started at 10:00:00 with 60 s of
// earlier pauses and paused again since 10:09:30, it gives 600 - 60 - 30 = 510 s at 10:10:00, and
// the same a minute later, as both differences grow alike. Zero without a recording.
std::chrono::milliseconds LocalRecordingService::elapsed() const {
  if (!_startedAt) return std::chrono::milliseconds(0);
  const QDateTime now = AppClock::now();
  std::chrono::milliseconds paused = _pausedTotal;
  if (_pauseStartedAt) paused += std::chrono::milliseconds(_pauseStartedAt->msecsTo(now));
  return std::chrono::milliseconds(_startedAt->msecsTo(now)) - paused;
}

std::optional<Stream<QByteArray>> LocalRecordingService::pcmStream() const {
  if (!_recorder) return std::nullopt;
  return _recorder->pcmStream();
}

// ---- stop ----

Task<QString> LocalRecordingService::_finalizeWithin(StreamingRecognizer& recognizer, const LiveSource& source) {
  auto race = std::make_shared<FinalizeRace>();
  race->done.start();
  QFuture<void> done = race->done.future();
  // The timer is periodic and may tick again before it is reset; settle() ignores that.
  std::unique_ptr<PeriodicTimer> timeout = _services.timers(kFinalizeTimeout, [race] {
    race->settle(QString(), std::make_exception_ptr(AppException(QStringLiteral("timed out after 90 s"))));
  });
  detach(runFinalize(recognizer.finalize(), race), "local recording: finalize");
  co_await done;
  timeout.reset();
  if (!race->error) co_return race->text;
  qCWarning(lcLocalRecording).noquote() << QStringLiteral("LocalRecordingService finalize failed: ") +
                                               describeError(race->error);
  co_return source.lastText;
}

// Gives an empty result when nothing is being recorded, which also covers a second stop during the
// first, or when the visit left neither words nor audio. Throws when the job could not be stored.
Task<LocalStopResult> LocalRecordingService::stop(std::optional<QDateTime> nextBookingStart) {
  if (!activeNotifier.value()) co_return LocalStopResult{};
  RecordingState::setRecording(false);

  // Everything is moved out before the first wait, so a new recording can fill the members while
  // this one finishes from its locals.
  std::unique_ptr<PcmRecorder> recorder = std::move(_recorder);
  std::unique_ptr<StreamingRecognizer> recognizer = std::move(_recognizer);
  std::shared_ptr<SpeakerTagger> tagger = std::move(_tagger);
  const bool embedderHeld = std::exchange(_embedderHeld, false);
  Subscription subscription = std::move(_pcmSubscription);
  const std::optional<QString> storedPath = std::exchange(_wavPath, std::nullopt);
  const std::optional<QDateTime> startedAt = std::exchange(_startedAt, std::nullopt);
  const std::optional<Patient> patient = std::exchange(_sessionPatient, std::nullopt);
  const std::optional<QString> owner = std::exchange(_owner, std::nullopt);
  const QString language = std::exchange(_language, QString());
  const std::optional<WhisperModel> model = std::exchange(_model, std::nullopt);
  std::unique_ptr<TranscriptMarkExtractor> extractor = std::move(_extractor);
  const std::shared_ptr<LiveSource> source = std::move(_liveSource);
  _liveSource.reset();
  _draftTimer.reset();
  std::optional<RecordingDraft> draft = std::exchange(_draft, std::nullopt);
  _draftChanged = false;
  _pausedTotal = std::chrono::milliseconds(0);
  _pauseStartedAt.reset();

  pausedNotifier.set(false);
  activeNotifier.set(false);

  subscription.cancel();
  std::optional<QString> wavPath = co_await recorder->stop();
  // The recorder may give no path; the file chosen at the start is then used.
  if (!wavPath) wavPath = storedPath;
  co_await recorder->dispose();

  // The recording no longer counts as active here, so this count is what keeps recorderBusy() true
  // until the transcript is finished.
  ++busyHolders;
  QString text;
  try {
    text = co_await _finalizeWithin(*recognizer, *source);
  } catch (...) {
    --busyHolders;
    throw;
  }
  --busyHolders;

  const QString transcript = text.trimmed();
  // Turns and windows are read before the recognizer is disposed below.
  const QList<TranscriptTurn> turns = recognizer->turns();
  const QList<TranscriptTurn> windows = recognizer->asrWindows();
  // The marks come from the whole transcript and are then filtered by the turns.
  const QList<TranscriptMark> marks = filterMarksToDentist(extractor->extract(transcript), turns);
  // A recording that began meanwhile owns the live text, so this one's final words must not
  // overwrite it.
  if (!activeNotifier.value()) liveText.set(transcript);

  recognizer->dispose();
  if (tagger) tagger->dispose();
  if (embedderHeld) co_await _releaseEmbedder();
  // The worker is shared: a recording that started meanwhile (or is starting) keeps it, and its
  // own stop ends it.
  if (!activeNotifier.value() && startsRunning == 0)
    detach(_services.disposeWhisper(), "local recording: end the Whisper worker");

  qCInfo(lcLocalRecording).noquote()
      << QStringLiteral("🎬 LocalRecordingService stopped (text len=%1)").arg(transcript.size());
  // A file no longer than its header holds no sample and counts as no audio.
  const bool hasAudio = wavPath && QFileInfo(*wavPath).size() > PcmAudioFormatRepo::kHeaderBytes;
  if (transcript.isEmpty() && !hasAudio) {
    // Neither words nor a sample of audio: nothing of the visit exists to keep (what cannot be
    // removed now is named for removal).
    co_await _drafts.idle();
    if (wavPath) _pipeline().discardRecording(*wavPath);
    if (storedPath && storedPath != wavPath) _pipeline().discardRecording(*storedPath);
    if (storedPath) ownedRecordingFiles().remove(*storedPath);
    co_return LocalStopResult{};
  }
  // The final words go into the draft: should the store not take the job, the next start makes it
  // from the draft and the audio.
  if (draft && storedPath) {
    // A failure of this write is only logged, since the job itself is still to be stored.
    draft->transcript = transcript;
    draft->updatedAt = AppClock::now();
    try {
      Task<void> writing = _drafts.write(*draft, *storedPath);
      co_await std::move(writing);
    } catch (...) {
      qCWarning(lcLocalRecording).noquote() << QStringLiteral("LocalRecordingService final draft write failed: ") +
                                                   describeError(std::current_exception());
    }
  }

  LocalJobFields fields;
  fields.rawTranscript = transcript;
  fields.languageTag = language;
  if (model) fields.asrModelId = model->id;
  fields.durationSec = startedAt ? startedAt->msecsTo(AppClock::now()) / 1000 : 0;
  if (patient) {
    fields.patientName = QString(patient->firstName + QLatin1Char(' ') + patient->lastName).trimmed();
    fields.patientSsn = patient->personalId;
  }
  fields.odontogramMarks = marks;
  fields.ownerUid = owner;
  // The speaker model is named only together with turns, which is what the job record expects.
  if (!turns.isEmpty()) {
    fields.turns = turns;
    fields.speakerModelId = _services.speakerId.activeModelId();
  }
  if (!windows.isEmpty()) fields.asrSegments = windows;
  // Without words the audio is kept whatever the training setting says. With words it is kept only
  // if the recognizer gave timed windows and the training service wants it for this language and
  // model; otherwise the job names no audio file.
  if (transcript.isEmpty()) {
    // The audio is all there is of this visit: the job keeps it.
    fields.audioPath = wavPath;
  } else if (wavPath && !windows.isEmpty() &&
             _services.retainAudioForTraining(std::optional<QString>(language), fields.asrModelId)) {
    fields.audioPath = wavPath;
  }
  LocalPipeline& pipeline = _pipeline();
  LocalRecordingJob job;
  try {
    // The pipeline removes the draft, and the audio unless the job keeps it, once its store holds
    // the job; until then the file stays ours, so a load of the pipeline meanwhile leaves it be.
    Task<LocalRecordingJob> enqueuing = pipeline.enqueue(std::move(fields), wavPath);
    job = co_await std::move(enqueuing);
  } catch (...) {
    // The path leaves the set on failure too, or the files would count as in use for as long as
    // the program runs.
    if (storedPath) ownedRecordingFiles().remove(*storedPath);
    qCWarning(lcLocalRecording).noquote() << QStringLiteral("LocalRecordingService job not stored; the audio and its "
                                                            "draft stay: ") +
                                                 describeError(std::current_exception());
    throw;
  }
  if (storedPath) ownedRecordingFiles().remove(*storedPath);
  // The queue resumes after any recording; it holds only the signed-in account's visits.
  const bool started = job.status == LocalJobStatus::queued && pipeline.maybeStartAfterRecording(nextBookingStart);
  // Asked after the job is stored, so it reflects who is signed in now. If one account recorded
  // the visit and another is signed in at the end, the job is still returned, but
  // processingStarted is false even when the queue did start, since what runs is not this visit.
  const bool forAnother = !job_owners::isAccountsRecording(owner, pipeline.recordingAccount());
  if (forAnother)
    qCInfo(lcLocalRecording).noquote() << QStringLiteral("🎬 LocalRecordingService visit kept for the account that recorded it");
  co_return LocalStopResult{.job = std::move(job), .processingStarted = started && !forAnother, .forAnotherAccount = forAnother};
}
