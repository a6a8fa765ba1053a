/*
 * Gives a test its own project in the Cloud Firestore emulator and two ways to reach it: database
 * clients, and plain HTTP requests sent with the owner's token. A test asks missingReason() first,
 * since building a request URL throws when no emulator is configured. Each request addresses the
 * project id made in the constructor, so resetting documents or replacing rules touches that
 * project alone.
 */
#include "firestore_emulator.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUuid>
#include <stdexcept>

#include "cloud_project_config.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/http/authed_http.h"
#include "cloud/firestore/firestore_rest_client.h"

namespace {

const char* kJar = "/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar";

QString hostVariable() { return qEnvironmentVariable(CloudEndpoints::kFirestoreEmulatorVariable); }

// The flag is ignored: each call yields the same fixed token, or none when `bearer` is empty.
AuthedHttp::IdTokenSource bearerSource(std::optional<QString> bearer) {
  return [bearer](bool) -> Task<std::optional<QString>> { co_return bearer; };
}

}  // namespace

// Checks run from the most basic cause to the last, so the message names the first thing to put
// right; nothing is returned when the emulator can be used.
std::optional<QString> FirestoreEmulator::missingReason() {
  const QString how = QStringLiteral(
      "Install the package google-cloud-cli-firestore-emulator from Google's apt source for the Google Cloud CLI "
      "(scripts/setup says so when it is missing) and run the tests through scripts/test, which starts the "
      "emulator and sets FIRESTORE_EMULATOR_HOST.");
  if (!QFile::exists(QString::fromUtf8(kJar)))
    return QStringLiteral("The Cloud Firestore emulator is not installed (%1). ").arg(QString::fromUtf8(kJar)) + how;
  if (hostVariable().isEmpty())
    return QStringLiteral("FIRESTORE_EMULATOR_HOST is not set: no Cloud Firestore emulator is running. ") + how;
  if (!CloudEndpoints::instance().emulators().firestore)
    return QStringLiteral("FIRESTORE_EMULATOR_HOST must name a loopback host and port, not \"%1\".").arg(hostVariable());
  return std::nullopt;
}

// The build's project id gets a dash and the first 12 hex digits of a new UUID, so tests running
// side by side on one emulator do not share documents.
FirestoreEmulator::FirestoreEmulator()
    : _projectId(QStringLiteral("%1-%2")
                     .arg(QString::fromUtf8(build_config::kProjectId))
                     .arg(QUuid::createUuid().toString(QUuid::Id128).left(12))),
      _network(std::make_unique<QNetworkAccessManager>()) {}

FirestoreEmulator::~FirestoreEmulator() = default;

QString FirestoreEmulator::origin() const {
  const auto& emulator = CloudEndpoints::instance().emulators().firestore;
  if (!emulator) throw std::runtime_error("FIRESTORE_EMULATOR_HOST is not set");
  return QStringLiteral("http://") + emulator->authority();
}

QString FirestoreEmulator::documentsRoot() const {
  return QStringLiteral("projects/%1/databases/(default)/documents").arg(_projectId);
}

// The object stays owned by `_https`, and because it is held by pointer, the returned reference
// survives later growth of the list.
AuthedHttp& FirestoreEmulator::http(std::optional<QString> bearer) {
  _https.push_back(std::make_unique<AuthedHttp>(AuthedHttp::Options{bearerSource(std::move(bearer)), {}, {}, std::chrono::seconds(30)}));
  return *_https.back();
}

// The client keeps a raw pointer into `_https`, so it must be destroyed before this emulator
// object.
std::unique_ptr<FirestoreRestClient> FirestoreEmulator::makeClient(std::optional<QString> bearer) {
  FirestoreRestClient::Options options;
  options.http = &http(std::move(bearer));
  options.projectId = [project = _projectId] { return project; };
  // The base URL comes from the endpoints, which read FIRESTORE_EMULATOR_HOST.
  return std::make_unique<FirestoreRestClient>(std::move(options));
}

// Arguments are taken by value so that the coroutine still owns them while it waits for the
// answer.
Task<HttpResponse> FirestoreEmulator::send(QString url, QByteArray verb, QByteArray body) {
  QNetworkRequest request{QUrl(url)};
  request.setRawHeader("Authorization", "Bearer owner");
  if (!body.isEmpty()) request.setRawHeader("Content-Type", "application/json");
  co_return co_await http_exchange::send(*_network, request, verb, body, std::chrono::seconds(30));
}

Task<void> FirestoreEmulator::reset() {
  const HttpResponse r = co_await send(
      origin() + QStringLiteral("/emulator/v1/projects/%1/databases/(default)/documents").arg(_projectId), "DELETE", {});
  if (!r.isSuccess()) throw std::runtime_error("emulator reset failed: " + r.body().toStdString());
}

Task<void> FirestoreEmulator::setRules(QString rules) {
  // The innermost pairs form one object and the braces around it an array: {"rules": {"files":
  // [{"name": ..., "content": ...}]}}.
  nlohmann::json body = {{"rules", {{"files", {{{"name", "firestore.rules"}, {"content", rules.toStdString()}}}}}}};
  const HttpResponse r = co_await send(origin() + QStringLiteral("/emulator/v1/projects/%1:securityRules").arg(_projectId),
                                       "PUT", QByteArray::fromStdString(body.dump()));
  if (!r.isSuccess()) throw std::runtime_error("emulator rules failed: " + r.body().toStdString());
}

// Returns a failed status to the caller instead of throwing, unlike reset() and setRules().
Task<HttpResponse> FirestoreEmulator::rawGet(QString documentPath) {
  co_return co_await send(origin() + QStringLiteral("/v1/") + documentsRoot() + QLatin1Char('/') + documentPath, "GET", {});
}

// `suffix` is appended with no slash, so it can begin with either "/" or ":".
Task<HttpResponse> FirestoreEmulator::rawPost(QString suffix, QByteArray body) {
  co_return co_await send(origin() + QStringLiteral("/v1/") + documentsRoot() + suffix, "POST", body);
}
