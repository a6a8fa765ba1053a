// The document-database emulator for tests: where it runs (FIRESTORE_EMULATOR_HOST, set by
// scripts/test), a project of its own per test (so tests running side by side never see each
// other's data), raw requests that bypass the code under test, and reset.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/task.h"
#include "cloud/http/http_exchange.h"

class AuthedHttp;
class FirestoreRestClient;
class QNetworkAccessManager;

class FirestoreEmulator {
 public:
  // Why the emulator cannot be used (variable unset, emulator not installed), with what to do;
  // none when it can. A test that needs it FAILs with this text.
  static std::optional<QString> missingReason();

  // A fresh project on the running emulator, named "<demo project>-<random>".
  FirestoreEmulator();
  ~FirestoreEmulator();

  const QString& projectId() const { return _projectId; }
  // "http://<host>:<port>"
  QString origin() const;
  // The documents root of this project, as a resource name.
  QString documentsRoot() const;

  // A REST client on this project, signing as `bearer` ("owner" passes every rule; none sends no
  // Authorization header).
  std::unique_ptr<FirestoreRestClient> makeClient(std::optional<QString> bearer = QStringLiteral("owner"));
  // A new signing client of that bearer, owned by this object.
  AuthedHttp& http(std::optional<QString> bearer);

  // Deletes every document of this project.
  Task<void> reset();
  // Replaces the security rules of this project (the text of a rules file).
  Task<void> setRules(QString rules);
  // GET of a document, as the owner, bypassing the client under test.
  Task<HttpResponse> rawGet(QString documentPath);
  // POST of a JSON body to "<documents root><suffix>" (":commit", ":runQuery"), as the owner.
  Task<HttpResponse> rawPost(QString suffix, QByteArray body);

 private:
  Task<HttpResponse> send(QString url, QByteArray verb, QByteArray body);

  QString _projectId;
  std::unique_ptr<QNetworkAccessManager> _network;
  std::vector<std::unique_ptr<AuthedHttp>> _https;
};
