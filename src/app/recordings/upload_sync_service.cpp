#include "recordings/upload_sync_service.h"

#include "base/async/task.h"
#include "cloud/auth/cloud_auth.h"
#include "accounts/user_settings_service.h"

UploadSyncService& UploadSyncService::instance() {
  static auto* service = new UploadSyncService();  // never destroyed
  return *service;
}

UploadSyncService::UploadSyncService() : UploadSyncService(Options{}) {}

UploadSyncService::UploadSyncService(Options options)
    : _options(std::move(options)), _uploadDone(StreamController<std::monostate>::asyncBroadcast()) {
  if (!_options.uidChanges)
    _options.uidChanges = [] {
      return CloudAuth::authStateChanges().map([](const std::optional<CloudUser>& user) -> std::optional<QString> {
        if (user) return user->uid;
        return std::nullopt;
      });
    };
}

void UploadSyncService::start() {
  if (!_userSubscription)
    _userSubscription = _options.uidChanges().listen([this](const std::optional<QString>& uid) {
      _onSignedInUserChanged(uid);
    });
}

void UploadSyncService::_onSignedInUserChanged(const std::optional<QString>& uid) {
  UserSettingsService& settings = _options.settings ? *_options.settings : UserSettingsService::instance();
  if (!uid) {
    settings.clear();
  } else {
    // Another account signed in without a sign-out in between: the cache belongs to the previous one.
    if (_lastUid && *_lastUid != *uid) settings.clear();
    detach(settings.ensureLoaded(), "settings");
  }
  _lastUid = uid;
}

Stream<std::monostate> UploadSyncService::onUploadDone() const { return _uploadDone.stream(); }
