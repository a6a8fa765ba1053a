#include "recording/voice_profile_service.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "base/async/stream.h"
#include "base/errors/state_error.h"
#include "base/prefs/known_owners.h"
#include "base/text/app_ids.h"
#include "base/time/app_clock.h"
#include "platform/speech/speech_library_error.h"

Q_LOGGING_CATEGORY(lcVoiceProfile, "app.recording")

namespace {

// Every line of speaker identification begins so.
const QString kPrefix = QStringLiteral("🗣️  ");

void logInfo(const QString& text) { qCInfo(lcVoiceProfile).noquote() << kPrefix + text; }
void logWarning(const QString& text) { qCWarning(lcVoiceProfile).noquote() << kPrefix + text; }
void logWarning(const QString& text, std::exception_ptr error) { logWarning(text + describeError(error)); }

}  // namespace

VoiceProfileService& VoiceProfileService::instance() {
  static auto* service = new VoiceProfileService();  // never destroyed
  return *service;
}

VoiceProfileService::VoiceProfileService() : VoiceProfileService(Options{}) {}

VoiceProfileService::VoiceProfileService(Options options)
    : _repo(std::move(options.repo)),
      _store(options.preferences ? options.preferences : &Preferences::instance()),
      _preferences(*_store),
      _models(options.models ? std::move(*options.models) : SpeakerModelRepo()),
      _actors(options.actors ? std::move(*options.actors) : ActorRepo()),
      _events([this] { return _repo.cloudUserUid(); }, std::make_shared<NoteSigningRepo>(options.signing), _store,
              std::make_shared<VoiceProfileRepoCloud>(static_cast<const VoiceProfileRepoCloud&>(_repo))),
      _extractors(options.extractors ? std::move(options.extractors) : SpeakerEmbeddingIsolate::sherpaExtractors()),
      _newId(options.newId ? std::move(options.newId) : std::function<QString()>(&AppIds::uuidV4)) {
  Preferences* store = _store;
  _repo.setOwnerKnown([store](const QString& owner) { return known_owners::isKnown(*store, owner); });
}

VoiceProfileService::~VoiceProfileService() {
  if (_startingEmbedder) _startingEmbedder->dispose();
  if (_embedder) _embedder->dispose();
}

// ---- profile and threshold ----

Task<std::optional<VoiceProfile>> VoiceProfileService::ensureLoaded() {
  if (!_loadAttempted) {
    _loadAttempted = true;
    std::optional<QString> dir;
    try {
      dir = co_await _repo.localProfileDir();
    } catch (...) {
      logWarning(QStringLiteral("Voice profile load failed: "), std::current_exception());
    }
    if (dir) {
      // A cloud deletion that failed before a restart is still owed.
      const std::optional<QString> mark = VoiceProfileRepoLocal::readCloudDeletionMarkIn(*dir);
      if (mark) {
        if (!mark->isEmpty()) _pendingRevokeProfileId = *mark;
        cloudDeletionPending.set(true);
        logInfo(QStringLiteral("Cloud deletion of the voice profile still pending"));
      }
      // The account signed in here is one of this computer's (known_owners), before its consent
      // is looked for.
      if (const std::optional<QString> uid = _repo.currentUserUid(); uid && !uid->isEmpty())
        known_owners::note(*_store, *uid);
      // A profile.json that does not read whole is kept as it stood before anything may replace
      // it, and named while that copy exists.
      Preferences* store = _store;
      const VoiceProfileRepoLocal::OwnerKnown known = [store](const QString& owner) {
        return known_owners::isKnown(*store, owner);
      };
      try {
        if (const std::optional<QString> kept = VoiceProfileRepoLocal::keepUnreadableIn(*dir, known))
          logWarning(QStringLiteral("Voice profile could not be read in full; kept as it was in ") + *kept);
      } catch (...) {
        logWarning(QStringLiteral("Voice profile could not be read in full and could not be kept aside: "),
                   std::current_exception());
      }
      keptPlaces.set(VoiceProfileRepoLocal::keptCopiesIn(*dir));
      // What a save cut short by a kill left beside the profile (an audio file no profile names).
      const int leftovers = VoiceProfileRepoLocal::removeLeftoversIn(*dir, known);
      if (leftovers > 0) logInfo(QStringLiteral("Voice profile folder: %1 files of an unfinished save removed").arg(leftovers));
      try {
        const VoiceProfileRepoLocal::StoredRead stored = VoiceProfileRepoLocal::readStoredIn(*dir, known);
        const std::optional<VoiceProfile> loaded = VoiceProfileRepoLocal::readLocalProfileIn(*dir);
        // The voice of whoever gave the consent: a profile whose giver is no account of this
        // computer, or whose giver did not read, is nobody's here. It stays as it is, unused, and
        // Home names it.
        const QString giver = loaded ? loaded->consent.uid : QString();
        const bool givenHere = giver.isEmpty() ? stored.whole : known(giver);
        if (loaded && !givenHere) {
          logWarning(QStringLiteral("Voice profile not used: its consent names no account of this computer"));
        } else if (loaded) {
          profile.set(loaded);
          logInfo(QStringLiteral("Voice profile loaded (model=%1, thr=%2)")
                      .arg(loaded->modelId, QString::number(loaded->suggestedThreshold, 'f', 2)));
        }
      } catch (...) {
        logWarning(QStringLiteral("Voice profile load failed: "), std::current_exception());
      }
    }
  }
  std::optional<VoiceProfile> current = profile.value();
  co_return current;
}

Task<std::optional<double>> VoiceProfileService::thresholdOverride() {
  try {
    const std::optional<double> stored = co_await _preferences.readThresholdOverride();
    co_return stored;
  } catch (...) {
    logWarning(QStringLiteral("Threshold override unreadable, none applies: "), std::current_exception());
  }
  co_return std::nullopt;
}

Task<void> VoiceProfileService::setThresholdOverride(std::optional<double> threshold) {
  co_await _preferences.saveThresholdOverride(threshold);
}

Task<double> VoiceProfileService::effectiveThreshold() {
  const std::optional<double> stored = co_await thresholdOverride();
  if (stored) co_return *stored;
  if (profile.value()) co_return profile.value()->suggestedThreshold;
  co_return kDefaultThreshold;
}

Task<bool> VoiceProfileService::cloudRestoreAvailable() {
  if (profile.value()) co_return false;
  try {
    const bool available = co_await _repo.cloudRestoreAvailableForCurrentUser();
    co_return available;
  } catch (...) {
    logWarning(QStringLiteral("Cloud restore check failed: "), std::current_exception());
  }
  co_return false;
}

// ---- speaker model ----

SpeakerEmbeddingModel VoiceProfileService::activeModel() const {
  const auto& loaded = profile.value();
  return SpeakerModelRegistry::byIdOrDefault(loaded ? std::optional<QString>(loaded->modelId) : std::nullopt);
}

Task<bool> VoiceProfileService::isModelDownloaded() {
  const bool downloaded = co_await _models.isDownloaded(activeModel());
  co_return downloaded;
}

Task<void> VoiceProfileService::downloadModel(ModelDownloadProgress onProgress) {
  co_await _models.download(activeModel(), std::move(onProgress));
}

// ---- embedding worker ----

Task<void> VoiceProfileService::acquireEmbedder() {
  ++_embedderHolders;
  if (_embedder) co_return;
  // Holders that arrive while a start runs wait for that start: one worker, every holder counted.
  if (!_embedderStart.isValid() || _embedderStart.isFinished())
    _embedderStart = SharedOperation<void>::start(_startEmbedder());
  const SharedOperation<void> start = _embedderStart;
  try {
    co_await start.wait();
  } catch (...) {
    if (_embedderHolders > 0) --_embedderHolders;
    throw;
  }
}

Task<void> VoiceProfileService::_startEmbedder() {
  const QString path = co_await _models.modelPath(activeModel());
  _startingEmbedder = std::make_unique<SpeakerEmbeddingIsolate>(_extractors);
  SpeakerEmbeddingIsolate* const starting = _startingEmbedder.get();
  std::exception_ptr failure;
  std::optional<QString> loadError;
  try {
    co_await starting->start(path);  // a release to 0 meanwhile disposes it, and the start fails
  } catch (const SpeechLibraryError& error) {
    failure = std::current_exception();
    loadError = error.message();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The failed worker goes on a later turn: its own message may be what ended the start.
    if (_startingEmbedder.get() == starting) _startingEmbedder.release()->deleteLater();
    // A model file the library cannot load would fail every later start too: it goes, so that
    // the model counts as not downloaded and is fetched anew.
    if (loadError && QFileInfo(path).isFile()) {
      logWarning(QStringLiteral("Speaker model unusable, removed: ") + *loadError);
      if (!QFile::remove(path)) logWarning(QStringLiteral("Speaker model could not be removed: ") + path);
      throw DamagedModelError(*loadError);
    }
    std::rethrow_exception(failure);
  }
  if (_startingEmbedder.get() == starting) _embedder = std::move(_startingEmbedder);
}

Task<void> VoiceProfileService::releaseEmbedder() {
  if (_embedderHolders > 0) --_embedderHolders;
  if (_embedderHolders > 0) co_return;
  if (_startingEmbedder) {
    _startingEmbedder->dispose();
    _startingEmbedder.reset();
  }
  if (_embedder) {
    _embedder->dispose();
    _embedder.reset();
  }
}

Task<std::optional<std::vector<float>>> VoiceProfileService::computeEmbedding(std::vector<float> samples) {
  if (!_embedder) {
    logWarning(QStringLiteral("computeEmbedding called without acquired embedder"));
    co_return std::nullopt;
  }
  std::optional<std::vector<float>> embedding = co_await _embedder->embed(std::move(samples));
  co_return embedding;
}

qint64 VoiceProfileService::embeddingDim() const { return _embedder ? _embedder->dim() : activeModel().dim; }

// ---- enrolment ----

VoiceProfile VoiceProfileService::buildProfile(bool cloudBackup, qint64 dim, std::vector<float> embedding,
                                               QString modelId, std::vector<std::vector<float>> takeEmbeddings,
                                               double suggestedThreshold, double verifyScore) const {
  const PreciseDateTime now = AppClock::nowPrecise();
  VoiceProfile built;
  built.version = profile.value() ? profile.value()->version + 1 : 1;
  built.profileId = _newId();
  built.modelId = std::move(modelId);
  built.dim = dim;
  built.embedding = std::move(embedding);
  built.takeEmbeddings = std::move(takeEmbeddings);
  built.verifyScore = verifyScore;
  built.suggestedThreshold = suggestedThreshold;
  built.createdAt = now;
  built.enrollmentWavFile = VoiceProfile::kDefaultWavFile;
  built.consent = _repo.consentForCurrentUser(cloudBackup, now);
  return built;
}

void VoiceProfileService::_noteConsentOwner(const VoiceProfile& stored) {
  if (!stored.consent.uid.isEmpty()) known_owners::note(*_store, stored.consent.uid);
}

Task<void> VoiceProfileService::save(VoiceProfile built, QByteArray wavBytes) {
  // The account it is saved for, fixed now: the one whose consent it carries (signed in as it was
  // built). Its cloud copy and its flags are written for that account only, while it is signed in.
  const QString owner = built.consent.uid;
  _noteConsentOwner(built);
  const VoiceProfile saved = co_await _repo.saveLocalProfile(wavBytes, built);
  profile.set(saved);
  logInfo(QStringLiteral("Voice profile saved locally (%1 B wav)").arg(wavBytes.size()));
  if (saved.consent.cloudBackup) {
    co_await _backupToCloud(owner, saved, wavBytes);
  } else {
    co_await _setUserFlags(owner, false, true, saved.modelId);
  }
}

bool VoiceProfileService::_signedIn(const QString& owner, const char* what) const {
  const std::optional<QString> signedIn = _repo.cloudUserUid();
  if (!owner.isEmpty() && signedIn == owner) return true;
  logInfo(QStringLiteral("%1 skipped: %2").arg(QLatin1String(what), signedIn ? QStringLiteral("the account changed")
                                                                             : QStringLiteral("no current Firebase user")));
  return false;
}

Task<void> VoiceProfileService::_backupToCloud(QString owner, VoiceProfile saved, QByteArray wavBytes) {
  if (!_signedIn(owner, "Cloud backup")) co_return;
  QString dir;
  try {
    dir = co_await _repo.backupProfile(owner, wavBytes, saved);
  } catch (...) {
    logWarning(QStringLiteral("Cloud backup failed: "), std::current_exception());
    co_return;
  }
  const bool flagged = co_await _setUserFlags(owner, true, true, saved.modelId);
  if (flagged) logInfo(QStringLiteral("Voice profile backed up to ") + dir);
}

Task<bool> VoiceProfileService::_setUserFlags(QString owner, bool cloudBackup, bool enrolled,
                                              std::optional<QString> modelId) {
  if (!_signedIn(owner, "voiceProfile flags write")) co_return false;
  try {
    co_await _repo.setUserFlags(owner, cloudBackup, enrolled, std::move(modelId), false);
    co_return true;
  } catch (...) {
    logWarning(QStringLiteral("voiceProfile flags write failed: "), std::current_exception());
  }
  co_return false;
}

// ---- revocation and restore ----

Task<bool> VoiceProfileService::revoke() {
  // Who revokes, fixed now: the signed-in account (while the cloud may be used) and its actor. The
  // flags and the deletion event are that account's whoever is signed in later: written while it
  // is signed in, else kept for it (OwnerEvents) and written when it signs in again.
  const std::optional<QString> owner = _repo.cloudUserUid();
  const PreciseDateTime at = AppClock::nowPrecise();
  std::optional<ActorRef> actor;
  if (owner) {
    try {
      actor = co_await _actors.current();
    } catch (...) {
      logWarning(QStringLiteral("Actor of the revocation not found, the account's id stands in: "), std::current_exception());
    }
    // The actor is the account signed in as the lookup began (ActorRepo); its id stands in for a
    // name where none could be had.
    if (!actor || actor->actorUid != *owner) actor.emplace(*owner, *owner);
  }

  const std::optional<VoiceProfile> revoked = profile.value();
  if (revoked) _pendingRevokeProfileId = revoked->profileId;
  profile.set(std::nullopt);

  try {
    co_await _repo.deleteLocalProfile();
  } catch (...) {
    logWarning(QStringLiteral("Local profile delete failed: "), std::current_exception());
  }

  if (!owner) {
    _pendingRevokeProfileId.reset();
    logInfo(QStringLiteral("Cloud revoke skipped: no current Firebase user"));
    logInfo(QStringLiteral("Voice profile revoked"));
    co_return true;
  }

  // The owner's cloud copies, while the owner is signed in: another account's session cannot
  // delete them, and a deletion it could not finish is owed until one succeeds.
  bool cloudFailed = false;
  try {
    if (_repo.cloudUserUid() != owner) throw StateError(QStringLiteral("the account changed before the cloud copy was deleted"));
    co_await _repo.deleteCloudProfiles(*owner);
  } catch (...) {
    // The flags stay as they are: they still announce the cloud copy, which is still there.
    logWarning(QStringLiteral("Cloud profile delete failed: "), std::current_exception());
    cloudFailed = true;
  }
  if (cloudFailed) {
    cloudDeletionPending.set(true);
    try {
      co_await _repo.markCloudDeletionPending(_pendingRevokeProfileId);
    } catch (...) {
      logWarning(QStringLiteral("Pending cloud deletion not kept on the device: "), std::current_exception());
    }
    co_return false;
  }

  const QString refId = _pendingRevokeProfileId.value_or(QStringLiteral("unknown"));
  _pendingRevokeProfileId.reset();
  cloudDeletionPending.set(false);
  try {
    co_await _repo.clearCloudDeletionMark();
  } catch (...) {
    logWarning(QStringLiteral("Pending cloud deletion mark not removed: "), std::current_exception());
  }
  Task<void> owed = _events.voiceProfileRevoked(*actor, refId, at);
  co_await std::move(owed);
  logInfo(QStringLiteral("Voice profile revoked"));
  co_return true;
}

Task<bool> VoiceProfileService::restoreFromCloud() {
  // The backup of the account signed in as it starts, and installed only while that account is
  // still signed in once it is fetched.
  const std::optional<QString> owner = _repo.cloudUserUid();
  if (!owner) co_return false;
  try {
    const std::optional<CloudVoiceProfile> fetched = co_await _repo.restoreLatestProfile(*owner);
    if (!fetched) co_return false;
    if (!_signedIn(*owner, "Voice profile restore")) co_return false;
    _noteConsentOwner(fetched->profile);
    const VoiceProfile saved = co_await _repo.saveLocalProfile(fetched->wavBytes, fetched->profile);
    profile.set(saved);
    logInfo(QStringLiteral("Voice profile restored from ") + fetched->path);
    co_return true;
  } catch (...) {
    logWarning(QStringLiteral("Voice profile restore failed: "), std::current_exception());
  }
  co_return false;
}
