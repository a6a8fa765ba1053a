// The training-data capture of finished on-device visits: whether to keep a recording's audio at
// stop, the capture of a done job into an encrypted sample in the outbox, and the drain of the
// outbox to cloud storage over Wi-Fi or Ethernet only.
//
// Every entry point first asks the build's platform switch; with it off (this build) the audio is
// never kept, a capture only deletes the audio it is handed, no outbox folder is created and a
// drain returns at once. Consent is the user's `helpImproveEnabled`: asked at stop, at capture, and
// again before a drain uploads anything, so a sample staged before the user opted out never
// leaves the device while the opt-out stands. A drain uploads only the signed-in user's tasks.
// Nothing of a visit's text is ever logged.
#pragma once

#include <QObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/user_settings_data.h"
#include "base/async/shared_operation.h"
#include "base/async/task.h"
#include "jobs/local_recording_job.h"
#include "jobs/training_data_repo.h"
#include "jobs/training_outbox_repo.h"
#include "platform/network_transport.h"

class Preferences;

class TrainingDataService {
 public:
  struct Options {
    bool platformSupported = false;   // the build's platform switch
    QString recipientPublicKeyBase64;  // the build's recipient key
    std::function<QString()> newId;   // default: AppIds::uuidV4
    // Default: UserSettingsService's ensureLoaded and cached record.
    std::function<Task<std::optional<UserSettingsData>>()> loadSettings;
    std::function<std::optional<UserSettingsData>()> cachedSettings;
    NetworkTransportSource* network = nullptr;  // default: the system's
    // Where the device keeps which accounts have records here (known_owners); default: the
    // device's store.
    Preferences* preferences = nullptr;
  };

  // The process-wide service with the build's settings.
  static TrainingDataService& instance();

  TrainingDataService(std::shared_ptr<TrainingDataRepo> repo, Options options);
  TrainingDataService(const TrainingDataService&) = delete;
  TrainingDataService& operator=(const TrainingDataService&) = delete;

  // The start-up, once per process; every call awaits the same run.
  Task<void> init();
  // Asked at recording stop: false means the WAV file is deleted at once.
  bool shouldRetainAudioForTraining(const std::optional<QString>& languageTag,
                                    const std::optional<QString>& asrModelId) const;
  // Captures a done job with its owner's consent; gives the sample id or none. Never fails:
  // failures are logged and the audio is deleted in every outcome except when it is already gone
  // and when the job belongs to another account than the signed-in one (also one signed in during
  // the capture), whose audio waits for its owner.
  Task<std::optional<QString>> captureFromJob(LocalRecordingJob job);
  // Uploads the signed-in user's staged samples when allowed; one drain at a time.
  Task<void> drainOutbox();

  // The outbox, once init has created it.
  TrainingOutbox* outbox() const { return _outbox.get(); }
  bool isDraining() const { return _draining; }

 private:
  bool _platformOn() const;
  Task<void> _runInit();
  Task<void> _uploadTask(OutboxTask& task);
  void _onNetworkChanged();
  static void _deleteAudio(const QString& path);

  std::shared_ptr<TrainingDataRepo> _repo;
  Options _options;
  SharedOperation<void> _init;
  std::unique_ptr<TrainingOutbox> _outbox;
  bool _draining = false;
  std::optional<QList<NetworkTransport>> _lastTransports;
  QObject _context;  // ends the connectivity subscription with the service
};
