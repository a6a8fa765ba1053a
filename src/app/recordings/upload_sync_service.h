// The upload-sync service: the background worker of cloud-processed recordings, for the whole
// life of the process.
//
// The upload pass sends the audio files that cloud-mode recordings left in the documents folder
// to the user's storage, with the summary language and note template as metadata, and deletes
// the local file; it runs at start, at every connectivity change and at every sign-in change. The
// journal pass, every 60 s from 60 s after start, delivers each summary the backend wrote to the
// outside journal system once per recording that has a patient link not yet marked "Uploaded",
// then marks the link and writes a delivery receipt. Nothing of what was done is kept here: it is
// read back from storage on every pass. Only an answer of 200 counts as delivered; any other
// answer leaves the link pending and the entry is sent again at the next pass.
//
// One pass of each kind runs at a time: a trigger during a pass runs one more pass after it, so
// nothing is uploaded or sent twice by two passes side by side.
//
// Every recording uploaded is announced on `onUploadDone`. The service also follows the signed-in
// user for the user settings: a signed-in user starts loading the settings cache, a sign-out
// clears it.
//
// The journal's answer body is never logged (it may echo the note): its status and length are.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "base/async/periodic_timer.h"
#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/task.h"

class JournalDeliveryRepo;
class RecordingUploadsRepo;
class TolbekUploadMetadataRepo;
class UserSettingsService;

class UploadSyncService {
 public:
  static constexpr std::chrono::seconds kJournalInterval{60};

  struct Options {
    // The signed-in user's id (or none) at every sign-in change, starting with the current state.
    // Default: the uploads repository's.
    std::function<Stream<std::optional<QString>>()> uidChanges;
    UserSettingsService* settings = nullptr;  // default: UserSettingsService::instance()
    std::shared_ptr<RecordingUploadsRepo> uploads;        // default: a repository of its own
    std::shared_ptr<JournalDeliveryRepo> journal;         // default: a repository of its own
    // Default: one whose language is the user's preferred summary language once the settings
    // are loaded.
    std::shared_ptr<TolbekUploadMetadataRepo> metadata;
    // The device's connection results now ("none" when offline). Default: the host's
    // connectivity plugin.
    std::function<Task<QStringList>()> checkConnectivity;
    // The connection results at every change. Default: the host's connectivity plugin.
    std::function<Stream<QStringList>()> connectivityChanges;
    PeriodicTimerFactory timers;  // default: the event loop's timers
  };

  static UploadSyncService& instance();

  UploadSyncService();
  explicit UploadSyncService(Options options);
  ~UploadSyncService();
  UploadSyncService(const UploadSyncService&) = delete;
  UploadSyncService& operator=(const UploadSyncService&) = delete;

  // Listens to connectivity and sign-in changes, runs an upload pass and starts the 60 s journal
  // timer. A second call adds no listener or timer; it only asks for one more upload pass.
  void start();

  // One event (no payload) for each pending audio file that a pass uploaded; it never ends.
  // Asynchronous broadcast: listeners hear it on a later turn of the event loop.
  Stream<std::monostate> onUploadDone() const;

  // Whether a pass of that kind runs now.
  bool uploadPassRunning() const { return _upload.running; }
  bool journalPassRunning() const { return _journal.running; }

 private:
  friend struct UploadSyncServiceTestPeer;

  // One kind of pass: at most one runs; asks that come meanwhile make one more run after it.
  struct PassState {
    bool running = false;
    bool again = false;
  };

  void ensureDefaults();
  void _onSignedInUserChanged(const std::optional<QString>& uid);
  void requestUploadPass();
  void requestJournalPass();
  Task<void> runPasses(PassState* state, std::function<Task<void>()> pass);

  Task<bool> _isConnected();
  Task<void> _attemptSync();
  Task<void> _attemptJournalSync();
  Task<void> _processSummaryFile(QString summaryFileName);
  Task<void> _writeDeliveryReceipt(QString base, int statusCode, QString body);

  Options _options;
  StreamController<std::monostate> _uploadDone;
  std::optional<Subscription> _connectivitySubscription;
  std::optional<Subscription> _userSubscription;
  std::unique_ptr<PeriodicTimer> _summaryTimer;
  std::optional<QString> _lastUid;
  PassState _upload;
  PassState _journal;
  // Tells passes still running whether the service is gone (only tests destroy one).
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
