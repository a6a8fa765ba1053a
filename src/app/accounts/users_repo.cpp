#include "accounts/users_repo.h"

#include "cloud/firestore/polled_stream.h"
#include "cloud/firestore/doc_fields.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/auth/cloud_auth.h"

namespace {

const QString kUsers = QStringLiteral("users");

Task<std::optional<DocMap>> fetchRestDocument(FirestoreRestClient* rest, QString path) {
  co_return co_await rest->getDocument(std::move(path));
}

}  // namespace

UsersRepo::UsersRepo() : UsersRepo(Options{}) {}

UsersRepo::UsersRepo(Options options) : _options(std::move(options)) {
  if (!_options.currentUid)
    _options.currentUid = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  if (!_options.currentEmail)
    _options.currentEmail = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->email;
      return std::nullopt;
    };
  if (!_options.currentDisplayName)
    _options.currentDisplayName = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->displayName;
      return std::nullopt;
    };
  if (!_options.uidChanges)
    _options.uidChanges = [] {
      return CloudAuth::authStateChanges().map([](const std::optional<CloudUser>& user) -> std::optional<QString> {
        if (user) return user->uid;
        return std::nullopt;
      });
    };
  if (!_options.useCloudSdk) _options.useCloudSdk = [] { return true; };
  if (!_options.supportsBackend) _options.supportsBackend = [] { return true; };
}

bool UsersRepo::_useCloudSdk() const { return _options.useCloudSdk(); }

FsDatabase& UsersRepo::_database() const {
  return _options.database ? *_options.database : FsDatabase::instance();
}

FirestoreRestClient& UsersRepo::_rest() const {
  return _options.rest ? *_options.rest : FirestoreRestClient::instance();
}

// ---- Document access of a given uid ----

Task<std::optional<DocMap>> UsersRepo::fetchUserData(QString uid) {
  if (!_useCloudSdk()) co_return co_await _rest().getDocument(_docPath(uid));
  const FsDocumentSnapshot snap = co_await _database().collection(kUsers).doc(uid).get();
  if (!snap.exists()) co_return std::nullopt;
  co_return snap.data();
}

Task<UserSettingsData> UsersRepo::fetchUserSettings(QString uid) {
  const auto data = co_await fetchUserData(uid);
  co_return UserSettingsData::fromMap(data.value_or(DocMap()));
}

Task<std::optional<QString>> UsersRepo::fetchTolbekDefaultTemplateId(QString uid) {
  const auto data = co_await fetchUserData(uid);
  co_return tolbekDefaultTemplateIdFromData(data);
}

Stream<std::optional<DocMap>> UsersRepo::watchUserData(const QString& uid) const {
  using Data = std::optional<DocMap>;
  if (!_useCloudSdk()) {
    FirestoreRestClient* rest = &_rest();
    const QString path = _docPath(uid);
    return polledStream<Data, QString>([rest, path] { return fetchRestDocument(rest, path); }, _options.pollInterval,
                                       rest->writeEventsFor(path));
  }
  return _database().collection(kUsers).doc(uid).snapshots().map([](const FsDocumentSnapshot& snap) -> Data {
    if (!snap.exists()) return std::nullopt;
    return snap.data();
  });
}

Stream<QString> UsersRepo::watchJournalIntegration(const QString& uid) const {
  return watchUserData(uid).map(&UsersRepo::journalIntegrationFromData);
}

Stream<QString> UsersRepo::watchPlanState(const QString& uid) const {
  return watchUserData(uid).map(&UsersRepo::planModeFromData);
}

Stream<UserOrganizationAccess> UsersRepo::watchOrganizationAccess(const QString& uid) const {
  return watchUserData(uid).map(&UserOrganizationAccess::fromData);
}

Task<void> UsersRepo::mergeUserData(QString uid, DocMap data) {
  if (!_useCloudSdk()) {
    co_await _rest().setDocument(_docPath(uid), std::move(data), /*merge=*/true);
    co_return;
  }
  co_await _database().collection(kUsers).doc(uid).set(std::move(data), /*merge=*/true);
}

Task<void> UsersRepo::persistSignInProfile(std::optional<QString> displayName, std::optional<QString> email,
                                           std::optional<QString> photoUrl, QString uid) {
  const DocMap stored = (co_await fetchUserData(uid)).value_or(DocMap());
  DocMap profile{
      {QStringLiteral("displayName"), DocValue(displayName)},
      {QStringLiteral("email"), DocValue(email)},
      {QStringLiteral("photoURL"), DocValue(photoUrl)},
      {QStringLiteral("lastSignIn"), DocValue(FirestoreRestServerTimestamp{})},
  };
  if (!stored.contains(QStringLiteral("planMode"))) profile.insert(QStringLiteral("planMode"), QStringLiteral("free"));
  if (!stored.contains(QStringLiteral("helpImproveEnabled")))
    profile.insert(QStringLiteral("helpImproveEnabled"), true);
  co_await mergeUserData(uid, std::move(profile));
}

// ---- Pure functions ----

QString UsersRepo::journalIntegrationFromData(const std::optional<DocMap>& data) {
  if (!data) return QStringLiteral("DizoduRorari");
  return doc_fields::optText(*data, QStringLiteral("journalIntegration")).value_or(QStringLiteral("DizoduRorari"));
}

QString UsersRepo::planModeFromData(const std::optional<DocMap>& data) {
  if (!data) return QStringLiteral("free");
  const auto mode = doc_fields::optText(*data, QStringLiteral("planMode"));
  return mode && mode->trimmed() == QLatin1String("plus") ? QStringLiteral("plus") : QStringLiteral("free");
}

std::optional<QString> UsersRepo::tolbekDefaultTemplateIdFromData(const std::optional<DocMap>& data) {
  if (!data) return std::nullopt;
  const QString id = doc_fields::optText(*data, QStringLiteral("tolbekDefaultTemplateId")).value_or(QString()).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

std::optional<HealthFormTemplate> UsersRepo::healthDeclarationTemplateFromJson(const std::optional<DocMap>& json) {
  if (!json) return std::nullopt;
  return HealthFormTemplate::fromJson(doc_fields::toJson(DocValue(*json)));
}

std::optional<HealthFormTemplate> UsersRepo::healthDeclarationTemplateFromSettings(
    const std::optional<UserSettingsData>& settings) {
  if (!settings) return std::nullopt;
  return healthDeclarationTemplateFromJson(settings->healthDeclarationTemplateJson);
}

QString UsersRepo::normalizeSupportedPlanMode(const QString& mode) const {
  return supportsFirebaseBackedFeatures() && mode == QLatin1String("plus") ? QStringLiteral("plus")
                                                                          : QStringLiteral("free");
}
