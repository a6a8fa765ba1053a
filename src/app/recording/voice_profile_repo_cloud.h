// The cloud side of the voice profile: the backup of each profile version in object storage under
// "<uid>/voice-profile/v<version>/" (profile.json and enrollment.wav, both marked biometric), and
// the "voiceProfile" flags of the user document users/{uid}, merged key by key so that keys a
// write leaves out (an earlier "revokedAt", the "modelId") keep their values.
//
// The operations "for the current user" take the signed-in user's id when cloud access is
// allowed; without one they give false or nothing and make no cloud call. Storage and database
// failures reach the caller unchanged.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_value.h"
#include "recording/voice_profile.h"

class FsDatabase;
class StorageClient;

// A profile fetched from the cloud backup.
struct CloudVoiceProfile {
  VoiceProfile profile;
  QByteArray wavBytes;
  QString path;  // the version folder it came from

  bool operator==(const CloudVoiceProfile&) const = default;
};

class VoiceProfileRepoCloud {
 public:
  using UidSource = std::function<std::optional<QString>()>;
  using CloudAllowed = std::function<bool()>;

  static constexpr qint64 kRestoreDownloadLimit = 10'485'760;

  struct Options {
    UidSource currentUid;                // default: the sign-in facade's user
    CloudAllowed useCloud;               // default: always
    FsDatabase* database = nullptr;      // default: FsDatabase::instance()
    StorageClient* storage = nullptr;    // default: StorageClient::instance()
  };

  VoiceProfileRepoCloud();
  explicit VoiceProfileRepoCloud(Options options);

  // The signed-in user's id, whatever cloud access allows.
  std::optional<QString> currentUserUid() const;
  // The signed-in user's id while cloud access is allowed; the account the "for the current user"
  // operations act for.
  std::optional<QString> cloudUserUid() const { return _cloudUid(); }
  // A consent granted at `time` by the signed-in user (empty uid when nobody is), current text.
  VoiceConsent consentForCurrentUser(bool cloudBackup, const PreciseDateTime& time) const;

  // Whether users/{uid} says a backed-up profile exists ("enrolled" and "cloudBackup" both true).
  Task<bool> cloudRestoreAvailableForCurrentUser();
  Task<bool> cloudRestoreAvailable(QString uid);

  // False without a user; else merges the flags and gives true.
  Task<bool> setCurrentUserFlags(bool cloudBackup, bool enrolled, std::optional<QString> modelId, bool revoked = false);
  Task<void> setUserFlags(QString uid, bool cloudBackup, bool enrolled, std::optional<QString> modelId, bool revoked);
  // The flags of a profile that `uid` revoked at `at`: neither enrolled nor backed up, revokedAt.
  Task<void> setRevokedFlags(QString uid, PreciseDateTime at);
  // {"voiceProfile": {enrolled, cloudBackup, revokedAt (`revokedAt`, else now; only when revoked),
  // updatedAt (server time), modelId (only when given)}}.
  static DocMap userFlagsPayload(bool cloudBackup, bool enrolled, const std::optional<QString>& modelId, bool revoked,
                                 const std::optional<PreciseDateTime>& revokedAt = std::nullopt);

  // The version folder written, or none without a user.
  Task<std::optional<QString>> backupCurrentUserProfile(QByteArray wavBytes, VoiceProfile profile);
  Task<QString> backupProfile(QString uid, QByteArray wavBytes, VoiceProfile profile);

  // False without a user, true once every object is deleted.
  Task<bool> deleteCurrentUserCloudProfiles();
  // Deletes the objects of every version folder, then the loose objects of the profile folder; the
  // first failure ends it.
  Task<void> deleteCloudProfiles(QString uid);

  // The highest backed-up version (by number); none without a user, without a version folder, or
  // when a download gives no data.
  Task<std::optional<CloudVoiceProfile>> restoreLatestProfileForCurrentUser();
  Task<std::optional<CloudVoiceProfile>> restoreLatestProfile(QString uid);

  // "<uid>/voice-profile/v<version>", and the two objects in it.
  static QString versionDir(const QString& uid, qint64 version);
  static QString profilePath(const QString& uid, qint64 version);
  static QString enrollmentPath(const QString& uid, qint64 version);
  // "biometric" = "true", "consentVersion" = the consent's text version.
  static QList<QPair<QString, QString>> storageMetadata(const VoiceProfile& profile);
  // The version a folder name stands for ("v12" → 12); none for any other name.
  static std::optional<qint64> versionOfFolder(const QString& name);

 private:
  std::optional<QString> _cloudUid() const;
  FsDatabase& _db() const;
  StorageClient& _storage() const;

  Options _options;
};
