/*
 * Puts an IdentityClient aimed at the given authority behind the static CloudAuth calls, and takes
 * it out again on destruction. Account steps go through CloudAuth or that client, while the
 * helpers talk to the emulator directly through `send()`, with administrator rights. Both block
 * through `runTask` until the answer is in, so a test can call them in sequence.
 */
#include "identity_harness.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <stdexcept>

#include "cloud/auth/cloud_auth.h"
#include "support/async_test.h"

// A store passed in is shared, not copied, so a session saved in it can outlast this harness. With
// none given, each harness starts with an empty one.
IdentityHarness::IdentityHarness(const QString& authority, std::shared_ptr<MemoryCredentialStore> store)
    : _authority(authority), _store(store ? std::move(store) : std::make_shared<MemoryCredentialStore>()) {
  CloudEndpoints::Emulators emulators;
  emulators.auth = EmulatorHost::parse(authority);
  _client = std::make_unique<IdentityClient>(IdentityClient::Options{
      CloudEndpoints(CloudProjectOptions::fromBuild(), emulators), _store, std::chrono::seconds(20)});
  // CloudAuth gets a bare pointer and `_client` keeps ownership, so the destructor must clear it
  // before the members are destroyed.
  CloudAuth::setClientForTesting(_client.get());
}

IdentityHarness::~IdentityHarness() {
  CloudAuth::setClientForTesting(nullptr);
  // The harness never sets this one itself; clearing it keeps a test's own Google sign-in from
  // leaking into the next test.
  CloudAuth::setGoogleSignInForTesting(nullptr);
}

std::optional<QString> IdentityHarness::emulatorAuthority() {
  const QString value = qEnvironmentVariable(CloudEndpoints::kAuthEmulatorVariable);
  if (value.isEmpty()) return std::nullopt;
  return value;
}

QString IdentityHarness::missingEmulatorMessage() {
  return QStringLiteral(
      "FIREBASE_AUTH_EMULATOR_HOST is not set: these tests need the Auth emulator. Run them through "
      "scripts/test, or by hand: scripts/lib/with_peers.sh build/tests/test_repositories");
}

QString IdentityHarness::uniqueEmail() {
  // Id128 is 32 hex digits without braces or dashes, which fits in the local part of an address.
  return QStringLiteral("t-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128));
}

HttpResponse IdentityHarness::send(const QUrl& url, const QByteArray& verb, const QByteArray& body) {
  QNetworkRequest request(url);
  request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("Authorization", "Bearer owner");  // the emulator's administrator
  return runTask(http_exchange::send(_network, request, verb, body, std::chrono::seconds(20)));
}

QJsonArray IdentityHarness::oobCodes(const QString& email) {
  const QString project = CloudProjectOptions::fromBuild().projectId;
  const HttpResponse response =
      send(QUrl(QStringLiteral("http://%1/emulator/v1/projects/%2/oobCodes").arg(_authority, project)), "GET");
  // The emulator lists the codes of the whole project, so other tests' addresses are filtered out.
  // A failed request or a body that is not JSON gives an empty array, not an error.
  QJsonArray mine;
  for (const auto& code : QJsonDocument::fromJson(response.bodyBytes).object().value("oobCodes").toArray()) {
    if (code.toObject().value("email").toString() == email) mine.append(code);
  }
  return mine;
}

void IdentityHarness::verifyEmail(const QString& email) {
  const QJsonArray codes = oobCodes(email);
  QString link;
  for (const auto& code : codes) {
    // No break here: a later match overwrites an earlier one, so the last link listed is followed.
    if (code.toObject().value("requestType").toString() == "VERIFY_EMAIL") link = code.toObject().value("oobLink").toString();
  }
  if (link.isEmpty()) throw std::runtime_error("no verification link was sent");
  const HttpResponse response = send(QUrl(link), "GET");
  if (!response.isSuccess()) throw std::runtime_error("the verification link failed");
}

void IdentityHarness::disableUser(const QString& uid) {
  const QString project = CloudProjectOptions::fromBuild().projectId;
  const QByteArray body = QJsonDocument(QJsonObject{{"localId", uid}, {"disableUser", true}}).toJson();
  const HttpResponse response = send(
      QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/%2/accounts:update").arg(_authority, project)),
      "POST", body);
  if (!response.isSuccess()) throw std::runtime_error("disabling the user failed");
}

// The order matters: the mail goes to the current user, so it is sent before signing out, and
// `verifyEmail()` can only find a link once it has been sent. Verification itself needs no
// signed-in user.
QString IdentityHarness::createVerifiedUser(const QString& email, const QString& password) {
  const CloudUser user = runTask(CloudAuth::createUserWithEmailPassword(email, password));
  runTask(CloudAuth::sendEmailVerificationForCurrentUser());
  runTask(_client->signOut());
  verifyEmail(email);
  return user.uid;
}
