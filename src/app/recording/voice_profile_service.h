// The owner of the enrolled voice profile and of the speaker-embedding worker. It loads the
// profile from the device once per process, publishes it in `profile`, names the speaker model
// that goes with it, keeps one worker running while anybody holds it, builds and saves a new
// profile after an enrolment, backs it up to the cloud when the user consented, restores a backup
// and revokes the profile everywhere.
//
// Everything runs on the UI thread. Cloud work around a save (backup, user-document flags) is best
// effort: logged, never failing the save. A revocation clears the profile at once and deletes the
// device's copy; when the cloud copy cannot be deleted it says so (false), writes no flags (the
// user document goes on announcing the backup) and keeps `cloudDeletionPending` set, also on the
// device across restarts, so the deletion can be asked for again until the cloud copy is gone.
//
// Every log line begins with the speaking-head emoji and two spaces; no line holds an embedding.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "accounts/actor_repo.h"
#include "base/async/shared_operation.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "base/prefs/preferences.h"
#include "recording/note_signing_repo.h"
#include "recording/owner_events.h"
#include "recording/speaker_embedding_isolate.h"
#include "recording/speaker_models.h"
#include "recording/voice_profile.h"
#include "recording/voice_profile_repo.h"

class VoiceProfileService {
 public:
  // The speaker-identification threshold when neither an override nor a profile names one.
  static constexpr double kDefaultThreshold = VoiceProfile::kDefaultThreshold;

  // Construction seams; an empty member takes the product's collaborator.
  struct Options {
    VoiceProfileRepo::Options repo;
    Preferences* preferences = nullptr;  // of the threshold override; default Preferences::instance()
    std::optional<SpeakerModelRepo> models;
    std::optional<ActorRepo> actors;
    NoteSigningRepo::Options signing;
    SpeakerEmbeddingIsolate::ExtractorFactory extractors;  // default: the speech library's
    std::function<QString()> newId;                        // default: AppIds::uuidV4
  };

  static VoiceProfileService& instance();

  VoiceProfileService();
  explicit VoiceProfileService(Options options);
  VoiceProfileService(const VoiceProfileService&) = delete;
  VoiceProfileService& operator=(const VoiceProfileService&) = delete;
  ~VoiceProfileService();

  // The loaded profile; listeners hear every change.
  ValueNotifier<std::optional<VoiceProfile>> profile;
  // Where the device's profile.json was kept as it stood when it did not read whole, the copies
  // that exist at the load; empty when there are none.
  ValueNotifier<QStringList> keptPlaces{QStringList()};
  // Set when a revocation could not delete the cloud copy (also by the load after a restart);
  // cleared by a revocation that could.
  ValueNotifier<bool> cloudDeletionPending{false};

  // Reads the device's profile and a pending cloud deletion on the first call only (also when that read fails) and gives the
  // current profile.
  Task<std::optional<VoiceProfile>> ensureLoaded();

  // The stored override; none also when it cannot be read.
  Task<std::optional<double>> thresholdOverride();
  // Stores the override; none removes it.
  Task<void> setThresholdOverride(std::optional<double> threshold);
  // The override, else the profile's suggested threshold, else kDefaultThreshold.
  Task<double> effectiveThreshold();

  // False while a profile is loaded; else whether the user document announces a backup (false
  // when nobody is signed in or the read fails).
  Task<bool> cloudRestoreAvailable();

  // The model the loaded profile names; the catalogue's first without a profile.
  SpeakerEmbeddingModel activeModel() const;
  Task<bool> isModelDownloaded();
  Task<void> downloadModel(ModelDownloadProgress onProgress);

  // One more holder of the worker, started for the first. A failed start fails the call and leaves
  // the count as it was; holders arriving during a start share it. A model file the speech
  // library cannot load is deleted and the call fails with DamagedModelError.
  Task<void> acquireEmbedder();
  // One holder fewer (never below 0); at 0 the worker is disposed.
  Task<void> releaseEmbedder();
  // The worker's embedding of 16 kHz mono samples; none without a worker.
  Task<std::optional<std::vector<float>>> computeEmbedding(std::vector<float> samples);
  // The running worker's dimension, else the active model's.
  qint64 embeddingDim() const;
  qint64 embedderHolders() const { return _embedderHolders; }
  bool hasEmbedder() const { return bool(_embedder); }

  // The next profile version, made now by the signed-in user (stores nothing).
  VoiceProfile buildProfile(bool cloudBackup, qint64 dim, std::vector<float> embedding, QString modelId,
                            std::vector<std::vector<float>> takeEmbeddings, double suggestedThreshold,
                            double verifyScore) const;
  // Writes the profile and its audio on the device (a failure fails the save and changes nothing),
  // publishes it, then backs it up or records it in the user document: for the account whose
  // consent it carries, while that account is signed in (skipped, and logged, otherwise).
  Task<void> save(VoiceProfile profile, QByteArray wavBytes);
  // Deletes the profile from the device and the cloud. True when every cloud copy is gone (or
  // nobody is signed in, when only the device's copy is deleted); false when the cloud deletion
  // failed, see above. The account is the one signed in as it starts: its cloud copies go while it
  // is signed in (else the deletion is owed, as after a failure), and its flags and deletion event
  // are written for it, now or once it signs in again (OwnerEvents).
  Task<bool> revoke();
  // Fetches the signed-in account's highest backed-up version and installs it on the device; false
  // when there is none, anything fails, or the account changed while it was fetched.
  Task<bool> restoreFromCloud();

 private:
  // Whether `owner` is signed in (the cloud may be used); else logs that `what` is skipped.
  bool _signedIn(const QString& owner, const char* what) const;
  // The owner's flags, written while it is signed in; whether they were.
  Task<bool> _setUserFlags(QString owner, bool cloudBackup, bool enrolled, std::optional<QString> modelId);
  Task<void> _backupToCloud(QString owner, VoiceProfile profile, QByteArray wavBytes);
  Task<void> _startEmbedder();
  // Notes the consent's account among those of this device before a profile naming it is stored.
  void _noteConsentOwner(const VoiceProfile& stored);

  VoiceProfileRepo _repo;
  Preferences* _store;
  SpeakerPreferencesRepo _preferences;
  SpeakerModelRepo _models;
  ActorRepo _actors;
  OwnerEvents _events;  // the flags and the deletion event a revocation owes its account
  SpeakerEmbeddingIsolate::ExtractorFactory _extractors;
  std::function<QString()> _newId;

  bool _loadAttempted = false;
  std::unique_ptr<SpeakerEmbeddingIsolate> _embedder;
  std::unique_ptr<SpeakerEmbeddingIsolate> _startingEmbedder;
  SharedOperation<void> _embedderStart;
  qint64 _embedderHolders = 0;
  // The profile a failed revocation dropped, named by the deletion event of the retry.
  std::optional<QString> _pendingRevokeProfileId;
};
