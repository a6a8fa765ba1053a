/*
 * Moves a finished visit's audio into the training outbox and uploads it from there. init opens
 * the outbox and starts the first drain; captureFromJob checks owner, consent and language, seals
 * on a worker, writes the outbox and starts another drain; network changes start further ones.
 * These paths share `_outbox`, which is null until init has opened it, and `_draining`, which lets
 * one drain run at a time. Neither has a lock, so the methods belong on one event loop. The
 * account can change while a coroutine is suspended, which is why the owner is compared again
 * after some waits.
 */
#include "jobs/training_upload_service.h"

#include <QDir>
#include <exception>

#include "accounts/user_settings_service.h"
#include "base/async/on_worker.h"
#include "base/errors/state_error.h"
#include "base/files/owner_only_folder.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"
#include "base/text/app_ids.h"
#include "base/time/app_clock.h"
#include "jobs/jobs_log.h"
#include "jobs/training_build_settings.h"
#include "jobs/training_stager.h"

namespace {

QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// One such transport is enough, whatever else is in the list; an empty list counts as metered.
bool unmetered(const QList<NetworkTransport>& transports) {
  return transports.contains(NetworkTransport::wifi) || transports.contains(NetworkTransport::ethernet);
}

}  // namespace

TrainingDataService& TrainingDataService::instance() {
  // Built on first use and never deleted, so no destructor runs at exit under a detached drain
  // that still uses the service.
  static TrainingDataService* service = [] {
    Options options;
    options.platformSupported = training_build::kLocalCaptureSupported;
    options.recipientPublicKeyBase64 = QString::fromLatin1(training_build::kRecipientPublicKeyBase64);
    return new TrainingDataService(std::make_shared<TrainingDataRepo>(), std::move(options));
  }();
  return *service;
}

TrainingDataService::TrainingDataService(std::shared_ptr<TrainingDataRepo> repo, Options options)
    : _repo(std::move(repo)), _options(std::move(options)) {
  // Only options the caller left empty get the app's own services. `network` is filled later, in
  // _runInit, and a drain without it returns at once.
  if (!_options.newId) _options.newId = [] { return AppIds::uuidV4(); };
  if (!_options.loadSettings) _options.loadSettings = [] { return UserSettingsService::instance().ensureLoaded(); };
  if (!_options.cachedSettings) _options.cachedSettings = [] { return UserSettingsService::instance().cached(); };
  if (!_options.preferences) _options.preferences = &Preferences::instance();
}

bool TrainingDataService::_platformOn() const {
  return _repo->isLocalCaptureSupportedOnCurrentPlatform(_options.platformSupported);
}

// A failed delete is logged and not passed on: captureFromJob also calls this after its catch
// block, where an exception would reach its caller.
void TrainingDataService::_deleteAudio(const QString& path) {
  try {
    TrainingDataRepo::deleteLocalFilePath(path);
  } catch (const std::exception& e) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [training] audio delete failed: ") + QString::fromUtf8(e.what());
  }
}

Task<void> TrainingDataService::init() {
  // The first caller starts the run and later callers wait for that same one. _runInit logs its
  // failures instead of throwing them, so a failed start is not tried again and callers must check
  // `_outbox` themselves.
  if (!_init.isValid()) _init = SharedOperation<void>::start(_runInit());
  const SharedOperation<void> op = _init;
  co_await op.wait();
}

Task<void> TrainingDataService::_runInit() {
  if (!_platformOn()) co_return;
  try {
    const QString root = co_await _repo->outboxRootDirectory();
    if (!owner_only_folder::make(root)) throw StateError(QStringLiteral("could not create the training outbox"));
    Preferences* preferences = _options.preferences;
    // The outbox asks this at every listing, so an account noted later makes its tasks readable
    // without a restart. The lambda holds the bare pointer, so the preferences must outlive the
    // outbox.
    _outbox = std::make_unique<TrainingOutbox>(
        root, TrainingOutbox::kByteCap, TrainingOutbox::kMaxAgeSeconds,
        [preferences](const QString& owner) { return known_owners::isKnown(*preferences, owner); });
    // Trimming comes before the first drain, so samples past the age cap are deleted rather than
    // uploaded.
    _outbox->enforceCaps();
    if (!_options.network) _options.network = &SystemNetworkTransportSource::instance();
    try {
      _lastTransports = _options.network->current();
    } catch (const std::exception& e) {
      // Unknown until the platform tells; the first change it reports counts.
      qCDebug(lcJobs).noquote() << QStringLiteral("🎓 [training] connectivity unknown: ") + QString::fromUtf8(e.what());
    }
    // With `_context` as the receiver, the connection ends when that object is destroyed, and the
    // lambda cannot run on a dead `this`. The signal tells only of later changes; the drain below
    // covers the network as it is now.
    QObject::connect(_options.network, &NetworkTransportSource::changed, &_context, [this] { _onNetworkChanged(); });
    detach(drainOutbox(), "training outbox drain at start-up");
  } catch (const std::exception& e) {
    qCWarning(lcJobs).noquote() << QStringLiteral("TrainingData init failed: ") + QString::fromUtf8(e.what());
  }
}

void TrainingDataService::_onNetworkChanged() {
  std::optional<QList<NetworkTransport>> now;
  try {
    now = _options.network->current();
  } catch (const std::exception& e) {
    qCDebug(lcJobs).noquote() << QStringLiteral("🎓 [training] connectivity unknown: ") + QString::fromUtf8(e.what());
  }
  // A failed reading is an empty optional and differs from every list, so going from unknown to
  // known starts a drain while a repeated signal with the same list does not. Whether the new
  // network is good enough is left to drainOutbox.
  if (now == _lastTransports) return;
  _lastTransports = now;
  detach(drainOutbox(), "training outbox drain on connectivity change");
}

// Answers at once from the cached settings, without waiting; captureFromJob later decides again
// with freshly loaded ones.
bool TrainingDataService::shouldRetainAudioForTraining(const std::optional<QString>& languageTag,
                                                       const std::optional<QString>& asrModelId) const {
  if (!_platformOn() || !_repo->currentTrainingOwnerUid()) return false;
  const std::optional<UserSettingsData> settings = _options.cachedSettings();
  // Consent is never assumed: no settings, no consent.
  if (!settings || !settings->helpImproveEnabled) return false;
  return training_stager::resolveLang(languageTag, asrModelId).has_value();
}

// Gives the new sample's id, or none when nothing was staged. The audio is deleted on success, on
// refusal and on failure; it stays when the visit belongs to another account or the account
// changes while the settings load. A job without an owner counts as the current account's. The job
// is taken by value because a reference could dangle once the coroutine is suspended.
Task<std::optional<QString>> TrainingDataService::captureFromJob(LocalRecordingJob job) {
  if (!job.audioPath) co_return std::nullopt;
  const QString audioPath = *job.audioPath;
  std::exception_ptr failure;
  try {
    const std::optional<QString> owner = _repo->currentTrainingOwnerUid();
    if (!_platformOn() || !owner) {
      _deleteAudio(audioPath);
      co_return std::nullopt;
    }
    // Another account's visit waits for its owner's consent: its audio stays.
    if (job.ownerUid && *job.ownerUid != *owner) co_return std::nullopt;
    if (!TrainingDataRepo::localFileExists(audioPath)) co_return std::nullopt;

    std::optional<UserSettingsData> settings;
    bool settingsRead = false;
    try {
      settings = co_await _options.loadSettings();
      settingsRead = true;
    } catch (const std::exception& e) {
      // Consent is never assumed: settings that cannot be read give none.
      qCInfo(lcJobs).noquote() << QStringLiteral("🎓 [training] settings not loaded: ") + QString::fromUtf8(e.what());
    }
    // An account signed in meanwhile: these settings are not the visit's owner's.
    if (_repo->currentTrainingOwnerUid() != owner) co_return std::nullopt;
    if (!settingsRead || !settings || !settings->helpImproveEnabled) {
      _deleteAudio(audioPath);
      co_return std::nullopt;
    }

    const std::optional<QString> lang = training_stager::resolveLang(job.languageTag, job.asrModelId);
    const QList<TranscriptTurn> segments = job.asrSegments.value_or(QList<TranscriptTurn>());
    if (!lang || segments.isEmpty()) {
      _deleteAudio(audioPath);
      co_return std::nullopt;
    }
    // A capture can arrive before init has finished or even started, so it waits here. `_outbox`
    // is still null afterwards if the outbox folder could not be made.
    co_await init();
    if (!_outbox) {
      _deleteAudio(audioPath);
      co_return std::nullopt;
    }

    StageRequest request;
    // The id is fixed before sealing because it goes into the metadata, into the encryption call
    // and onto the outbox folder; all three must agree.
    request.sampleId = _options.newId();
    request.lang = *lang;
    request.langSource = training_stager::langSource(job.languageTag);
    request.modelId = job.asrModelId.value_or(QStringLiteral("unknown"));
    request.speakerModelId = job.speakerModelId;
    request.capturedIsoWeek = training_stager::isoWeek(AppClock::now().toUTC().date());
    request.asrSegments = segments;
    request.turns = job.turns;
    request.redactionTerms = training_stager::redactionTerms(job.patientName, job.patientSsn);
    request.rawTranscript = job.rawTranscript;
    request.correctedTranscript = job.correctedTranscript.value_or(QString());
    for (const TranscriptMark& mark : job.odontogramMarks) request.odontogramMarks.append(training_stager::markPayload(mark));
    request.recipientPublicKeyBase64 = _options.recipientPublicKeyBase64;

    // Reading, anonymising and sealing are the heavy part (a long visit is tens of megabytes) and
    // run on a worker over plain data. The outbox is written here, on the loop, so that no listing
    // of the outbox ever sees a sample folder half written.
    auto staging = onWorker([request, audioPath]() mutable {
      // The lambda has its own copy of the request, so the audio is loaded only into the worker's
      // copy. The outer request stays small and is still valid for the log line and the result
      // below.
      request.wavBytes = TrainingDataRepo::readLocalFileBytes(audioPath);
      return stageTrainingSample(request);
    });
    const std::optional<StagedBundle> bundle = co_await std::move(staging);
    if (!bundle) {
      qCInfo(lcJobs).noquote() << QStringLiteral("🎓 training sample skipped (nothing uploadable)");
      _deleteAudio(audioPath);
      co_return std::nullopt;
    }
    // Must come before the outbox is listed again: a listing takes only tasks whose owner is
    // known, and enforceCaps below lists it.
    known_owners::note(*_options.preferences, *owner);
    _outbox->stage(bundle->sealedAudio, bundle->envelopeJson, bundle->indexDoc, bundle->lang, bundle->sealedMeta,
                   *owner, bundle->sampleId);
    _deleteAudio(audioPath);
    // The new sample counts towards the caps at once. With 510,000,000 bytes waiting and
    // 20,000,000 added, the total passes the cap of 524,288,000 and the oldest samples go until
    // the rest fits.
    _outbox->enforceCaps();
    detach(drainOutbox(), "training outbox drain after a capture");
    qCInfo(lcJobs).noquote() << QStringLiteral("🎓 training sample staged: %1 (%2)").arg(request.sampleId, request.lang);
    co_return request.sampleId;
  } catch (...) {
    failure = std::current_exception();
  }
  // The caller gets the same empty result as for a skipped sample; only the log tells a failure
  // apart.
  qCWarning(lcJobs).noquote() << QStringLiteral("TrainingData capture failed: ") + describe(failure);
  _deleteAudio(audioPath);
  co_return std::nullopt;
}

Task<void> TrainingDataService::drainOutbox() {
  // A call made during a running drain returns at once and is not queued.
  if (_draining || !_outbox || !_platformOn()) co_return;
  const std::optional<QString> owner = _repo->currentTrainingOwnerUid();
  if (!owner) co_return;
  // The account signed in here is one of this computer's: its tasks read as its own.
  known_owners::note(*_options.preferences, *owner);
  if (!_options.network) co_return;
  try {
    if (!unmetered(_options.network->current())) co_return;
  } catch (const std::exception& e) {
    qCDebug(lcJobs).noquote() << QStringLiteral("🎓 [training] connectivity unknown: ") + QString::fromUtf8(e.what());
    co_return;
  }

  // Nothing is awaited between the test of this flag and here, so no second drain on the loop can
  // slip in. It is set after the last early return, since those would leave it set.
  _draining = true;
  std::exception_ptr failure;
  try {
    // Consent is asked again here: the user may have opted out since the samples were staged.
    // Settings that cannot be read now defer the drain; nothing is lost by waiting.
    std::optional<UserSettingsData> settings;
    bool settingsRead = false;
    try {
      settings = co_await _options.loadSettings();
      settingsRead = true;
    } catch (const std::exception& e) {
      qCInfo(lcJobs).noquote() << QStringLiteral("🎓 [training] uploads deferred, settings not loaded: ") +
                                      QString::fromUtf8(e.what());
    }
    const bool consent = settingsRead && settings && settings->helpImproveEnabled;
    if (settingsRead && !consent) qCInfo(lcJobs).noquote() << QStringLiteral("🎓 [training] uploads skipped: help-improve is off");
    if (consent) {
      // The list is taken once: a sample staged while these uploads run waits for a later drain.
      QList<OutboxTask> tasks = _outbox->pending();
      // Taken by reference, so the flags _uploadTask sets are still there when the task is written
      // again after a failure.
      for (OutboxTask& task : tasks) {
        if (task.ownerUid != *owner) continue;
        // A sign-out or another sign-in during the drain ends it: the tasks belong to `owner`.
        if (_repo->currentTrainingOwnerUid() != owner) break;
        std::exception_ptr uploadFailure;
        try {
          co_await _uploadTask(task);
        } catch (...) {
          uploadFailure = std::current_exception();
        }
        if (!uploadFailure) continue;
        // One failed sample does not stop the ones after it. The count is recorded but sets no
        // limit here; a sample that keeps failing leaves through the outbox's age or byte cap.
        ++task.attempts;
        try {
          _outbox->persistTask(task);
        } catch (const std::exception& e) {
          qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [training] task write failed: ") + QString::fromUtf8(e.what());
        }
        qCWarning(lcJobs).noquote() << QStringLiteral("🎓 training upload deferred (%1, attempt %2): %3")
                                           .arg(task.sampleId)
                                           .arg(task.attempts)
                                           .arg(describe(uploadFailure));
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure is held back until the flag is cleared; left set, it would turn every later drain
  // away.
  _draining = false;
  if (failure) std::rethrow_exception(failure);
}

// Uploads what is still missing, commits, then removes the folder. Each finished file is recorded
// in the task file, so if the audio upload fails after envelope and meta went through, the next
// drain sends only the audio and commits.
Task<void> TrainingDataService::_uploadTask(OutboxTask& task) {
  const QString prefix = _repo->sampleStoragePrefix(task.lang, task.ownerUid, task.sampleId);
  const QDir dir(task.dir);
  if (!task.uploaded.envelope) {
    const QString localPath = dir.filePath(QStringLiteral("envelope.json"));
    co_await _repo->uploadEnvelopeObject(localPath, prefix);
    // Set only after the upload has returned: a crash in between repeats the upload instead of
    // skipping a file that never arrived.
    task.uploaded.envelope = true;
    _outbox->persistTask(task);
  }
  if (!task.uploaded.meta) {
    const QString localPath = dir.filePath(QStringLiteral("meta.json.enc"));
    co_await _repo->uploadEncryptedMetaObject(localPath, prefix);
    task.uploaded.meta = true;
    _outbox->persistTask(task);
  }
  if (!task.uploaded.audio) {
    const QString localPath = dir.filePath(QStringLiteral("audio.wav.enc"));
    co_await _repo->uploadEncryptedAudioObject(localPath, prefix);
    task.uploaded.audio = true;
    _outbox->persistTask(task);
  }
  // Reached only with all three files uploaded. The commit has no flag of its own, so if it fails,
  // the next drain skips the files and comes straight back here.
  co_await _repo->commitSample(task.indexDoc, task.ownerUid, task.sampleId, prefix);
  try {
    // The sample is already committed, so a failed count is only logged; letting it through would
    // keep the folder and commit the sample again.
    co_await _repo->incrementDonationCount(task.ownerUid);
  } catch (const std::exception& e) {
    qCInfo(lcJobs).noquote() << QStringLiteral("🎓 [training] donation count not raised: ") + QString::fromUtf8(e.what());
  }
  // Comes last because the folder holds the only local record of what has been uploaded.
  _outbox->remove(task.sampleId);
  qCInfo(lcJobs).noquote() << QStringLiteral("🎓 training sample uploaded: %1 (%2)").arg(task.sampleId, task.lang);
}
