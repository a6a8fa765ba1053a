// The upload-sync service: uploads pending recordings and delivers summaries to the journal.
// It announces every recording that a pass uploaded on `onUploadDone`.
//
// It also follows the signed-in user for the user settings: a signed-in user starts loading the
// settings cache, a sign-out clears it.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <variant>

#include "base/async/stream.h"
#include "base/async/subscription.h"

class UserSettingsService;

class UploadSyncService {
 public:
  struct Options {
    // The signed-in user's id (or none) at every sign-in change, starting with the current state.
    // Default: the sign-in facade.
    std::function<Stream<std::optional<QString>>()> uidChanges;
    UserSettingsService* settings = nullptr;  // default: UserSettingsService::instance()
  };

  static UploadSyncService& instance();

  UploadSyncService();
  explicit UploadSyncService(Options options);
  UploadSyncService(const UploadSyncService&) = delete;
  UploadSyncService& operator=(const UploadSyncService&) = delete;

  // Returns at once; the passes report their own failures.
  void start();

  // One event (no payload) for each pending audio file that a pass uploaded; it never ends.
  // Asynchronous broadcast: listeners hear it on a later turn of the event loop.
  Stream<std::monostate> onUploadDone() const;

 private:
  friend struct UploadSyncServiceTestPeer;

  void _onSignedInUserChanged(const std::optional<QString>& uid);

  Options _options;
  StreamController<std::monostate> _uploadDone;
  std::optional<Subscription> _userSubscription;
  std::optional<QString> _lastUid;
};
