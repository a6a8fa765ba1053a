/*
 * Keeps a voice profile's cloud copy and the flags that announce it. The calls for the current
 * user first ask _cloudUid for an account and stop quietly without one; otherwise they hand that
 * id to the variant that takes a uid, which does the cloud work. Backup, restore and deletion meet
 * only through the folder layout in object storage, while the flags live apart in the user
 * document. No call here updates both places, so a caller that backs up or deletes a profile has
 * to write the flags itself.
 */
#include "recording/voice_profile_repo_cloud.h"

#include <QRegularExpression>
#include <algorithm>

#include "base/time/app_clock.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"
#include "cloud/storage/storage_client.h"
#include "cloud/storage/storage_paths.h"

VoiceProfileRepoCloud::VoiceProfileRepoCloud() : VoiceProfileRepoCloud(Options{}) {}

VoiceProfileRepoCloud::VoiceProfileRepoCloud(Options options) : _options(std::move(options)) {
  // Later code calls both functions without testing them, and calling an empty std::function
  // throws, so the gaps are filled here once.
  if (!_options.currentUid) {
    _options.currentUid = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      return user ? std::optional<QString>(user->uid) : std::nullopt;
    };
  }
  if (!_options.useCloud) _options.useCloud = [] { return true; };
}

// Looked up at each use, so the shared instance is not touched before a cloud operation needs it.
// A database given in the options is not owned and must outlive this object.
FsDatabase& VoiceProfileRepoCloud::_db() const {
  return _options.database ? *_options.database : FsDatabase::instance();
}

StorageClient& VoiceProfileRepoCloud::_storage() const {
  return _options.storage ? *_options.storage : StorageClient::instance();
}

std::optional<QString> VoiceProfileRepoCloud::currentUserUid() const { return _options.currentUid(); }

// The gate of every operation for the current user. Permission is asked first; when it is refused,
// the user is not looked up at all.
std::optional<QString> VoiceProfileRepoCloud::_cloudUid() const {
  if (!_options.useCloud()) return std::nullopt;
  return currentUserUid();
}

VoiceConsent VoiceProfileRepoCloud::consentForCurrentUser(bool cloudBackup, const PreciseDateTime& time) const {
  VoiceConsent consent;
  consent.grantedAtIso = time.toLocalTime().toIsoString();
  // Uses the ungated lookup: a consent given while cloud access is off still records who gave it.
  consent.uid = currentUserUid().value_or(QString());
  consent.cloudBackup = cloudBackup;
  consent.textVersion = VoiceConsent::kTextVersion;
  return consent;
}

// ---- user document flags ----

Task<bool> VoiceProfileRepoCloud::cloudRestoreAvailableForCurrentUser() {
  const auto uid = _cloudUid();
  if (!uid) co_return false;
  const bool available = co_await cloudRestoreAvailable(*uid);
  co_return available;
}

// The uid is taken by value because a coroutine's reference parameter could dangle once the call
// suspends.
Task<bool> VoiceProfileRepoCloud::cloudRestoreAvailable(QString uid) {
  const FsDocumentSnapshot snapshot = co_await FsPaths::userDoc(uid, _db()).get();
  const DocValue flags = snapshot.get(QStringLiteral("voiceProfile"));
  if (!flags.isMap()) co_return false;
  const DocMap& map = flags.toMap();
  co_return map.value(QStringLiteral("enrolled")).toBool() && map.value(QStringLiteral("cloudBackup")).toBool();
}

DocMap VoiceProfileRepoCloud::userFlagsPayload(bool cloudBackup, bool enrolled, const std::optional<QString>& modelId,
                                               bool revoked, const std::optional<PreciseDateTime>& revokedAt) {
  DocMap flags;
  flags.insert(QStringLiteral("enrolled"), enrolled);
  flags.insert(QStringLiteral("cloudBackup"), cloudBackup);
  // Without `revoked` the key is left out, even if a time was passed, so the merge keeps an
  // earlier revocation time.
  if (revoked)
    flags.insert(QStringLiteral("revokedAt"), revokedAt.value_or(AppClock::nowPrecise()).toLocalTime().toIsoString());
  // A placeholder the server fills in on writing, unlike revokedAt, which is text made from the
  // device's local time.
  flags.insert(QStringLiteral("updatedAt"), FsFieldValue::serverTimestamp());
  if (modelId) flags.insert(QStringLiteral("modelId"), *modelId);
  DocMap payload;
  payload.insert(QStringLiteral("voiceProfile"), std::move(flags));
  return payload;
}

Task<bool> VoiceProfileRepoCloud::setCurrentUserFlags(bool cloudBackup, bool enrolled, std::optional<QString> modelId,
                                                      bool revoked) {
  // The id is read once, before the first wait, so a change of user during the write cannot
  // redirect it to another account.
  const auto uid = _cloudUid();
  if (!uid) co_return false;
  co_await setUserFlags(*uid, cloudBackup, enrolled, std::move(modelId), revoked);
  co_return true;
}

Task<void> VoiceProfileRepoCloud::setUserFlags(QString uid, bool cloudBackup, bool enrolled,
                                               std::optional<QString> modelId, bool revoked) {
  const FsDocumentRef doc = FsPaths::userDoc(uid, _db());
  DocMap payload = userFlagsPayload(cloudBackup, enrolled, modelId, revoked);
  // The `true` asks for a merge; a plain set would replace the whole user document, including
  // fields that have nothing to do with voice profiles.
  co_await doc.set(std::move(payload), true);
}

Task<void> VoiceProfileRepoCloud::setRevokedFlags(QString uid, PreciseDateTime at) {
  const FsDocumentRef doc = FsPaths::userDoc(uid, _db());
  // No modelId is passed, so the one already stored stays in place beside the revocation.
  DocMap payload = userFlagsPayload(false, false, std::nullopt, true, at);
  co_await doc.set(std::move(payload), true);
}

// ---- backup ----

QString VoiceProfileRepoCloud::versionDir(const QString& uid, qint64 version) {
  return StoragePaths(uid).voiceProfileDir() + QStringLiteral("/v") + QString::number(version);
}

QString VoiceProfileRepoCloud::profilePath(const QString& uid, qint64 version) {
  // restoreLatestProfile spells out the same two file names itself; change them in both places or
  // backups will not be found.
  return versionDir(uid, version) + QStringLiteral("/profile.json");
}

QString VoiceProfileRepoCloud::enrollmentPath(const QString& uid, qint64 version) {
  return versionDir(uid, version) + QStringLiteral("/enrollment.wav");
}

QList<QPair<QString, QString>> VoiceProfileRepoCloud::storageMetadata(const VoiceProfile& profile) {
  return {{QStringLiteral("biometric"), QStringLiteral("true")},
          {QStringLiteral("consentVersion"), profile.consent.textVersion}};
}

Task<std::optional<QString>> VoiceProfileRepoCloud::backupCurrentUserProfile(QByteArray wavBytes, VoiceProfile profile) {
  const auto uid = _cloudUid();
  if (!uid) co_return std::nullopt;
  const QString dir = co_await backupProfile(*uid, std::move(wavBytes), std::move(profile));
  co_return dir;
}

// The paths depend only on uid and version, so backing up the same version again overwrites its
// two objects. The description goes up first, and a failure there means the audio is never sent.
Task<QString> VoiceProfileRepoCloud::backupProfile(QString uid, QByteArray wavBytes, VoiceProfile profile) {
  const auto metadata = storageMetadata(profile);
  SettableMetadata json{QStringLiteral("application/json"), metadata};
  const StorageReference profileRef = _storage().ref(profilePath(uid, profile.version));
  co_await profileRef.putData(profile.toJsonBytes(), json);
  SettableMetadata wav{QStringLiteral("audio/wav"), metadata};
  const StorageReference wavRef = _storage().ref(enrollmentPath(uid, profile.version));
  co_await wavRef.putData(std::move(wavBytes), wav);
  co_return versionDir(uid, profile.version);
}

// ---- deletion ----

Task<bool> VoiceProfileRepoCloud::deleteCurrentUserCloudProfiles() {
  const auto uid = _cloudUid();
  if (!uid) co_return false;
  co_await deleteCloudProfiles(*uid);
  co_return true;
}

// Objects go one at a time. After a failure the rest remain, and another call lists the folder
// afresh and carries on with what is left.
Task<void> VoiceProfileRepoCloud::deleteCloudProfiles(QString uid) {
  const StorageReference folder = _storage().ref(StoragePaths(uid).voiceProfileDir());
  const ListResult listing = co_await folder.listAll();
  for (const StorageReference& version : listing.prefixes) {
    const ListResult files = co_await version.listAll();
    for (const StorageReference& file : files.items) co_await file.deleteObject();
  }
  for (const StorageReference& loose : listing.items) co_await loose.deleteObject();
}

// ---- restore ----

std::optional<qint64> VoiceProfileRepoCloud::versionOfFolder(const QString& name) {
  // The anchors demand the whole name, so "v12" gives 12 while "v12-old" and "v" give none.
  // Eighteen digits always fit a qint64, so the conversion cannot overflow.
  static const QRegularExpression pattern(QStringLiteral("\\Av([0-9]{1,18})\\z"));
  const auto match = pattern.match(name);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toLongLong();
}

Task<std::optional<CloudVoiceProfile>> VoiceProfileRepoCloud::restoreLatestProfileForCurrentUser() {
  const auto uid = _cloudUid();
  if (!uid) co_return std::nullopt;
  std::optional<CloudVoiceProfile> restored = co_await restoreLatestProfile(*uid);
  co_return restored;
}

Task<std::optional<CloudVoiceProfile>> VoiceProfileRepoCloud::restoreLatestProfile(QString uid) {
  const StorageReference folder = _storage().ref(StoragePaths(uid).voiceProfileDir());
  const ListResult listing = co_await folder.listAll();

  // Folder names compare by their number: v10 comes after v9.
  std::optional<StorageReference> latest;
  // Below every possible version, so that even v0 can win. With folders v9, v10 and "old", the
  // value goes from -1 to 9 to 10, and "old" is skipped.
  qint64 latestVersion = -1;
  for (const StorageReference& candidate : listing.prefixes) {
    const auto version = versionOfFolder(candidate.name());
    if (version && *version > latestVersion) {
      latestVersion = *version;
      latest = candidate;
    }
  }
  if (!latest) co_return std::nullopt;

  const StorageReference profileRef = latest->child(QStringLiteral("profile.json"));
  const std::optional<QByteArray> json = co_await profileRef.getData(kRestoreDownloadLimit);
  const StorageReference wavRef = latest->child(QStringLiteral("enrollment.wav"));
  const std::optional<QByteArray> wav = co_await wavRef.getData(kRestoreDownloadLimit);
  // A backup counts only as a pair; with one half absent the result is none, and no older version
  // is tried.
  if (!json || !wav) co_return std::nullopt;
  VoiceProfile profile = VoiceProfile::fromJsonBytes(*json);
  // Checks the vectors against the profile's own dim, not against the speaker model in use. A
  // description that does not parse or fit ends the restore with an exception, not with an empty
  // result.
  profile.ensureFits();
  std::optional<CloudVoiceProfile> restored = CloudVoiceProfile{std::move(profile), *wav, latest->fullPath()};
  co_return restored;
}
