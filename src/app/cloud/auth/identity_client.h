// The identity service's client over its REST interface: accounts (sign-up, password sign-in,
// verification e-mail, display name, lookup) and the token endpoint. It keeps the signed-in
// session: the user, the ID token until shortly before it expires, and the refresh token.
//
// A session is kept across restarts only for a verified address, and only in the credential
// store; the stored session is deleted whenever the session ends. A refresh token that the
// service refuses ends the session; a network failure during a refresh leaves it as it is.
// No token or password is ever logged.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/shared_operation.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/auth/credential_store.h"

struct IdentityUser {
  QString uid;
  QString email;        // empty when none
  QString displayName;  // empty when none
  QString photoUrl;     // empty when none
  bool emailVerified = false;

  bool operator==(const IdentityUser&) const = default;
};

struct IdentitySignInResult {
  IdentityUser user;
  bool isNewUser = false;
};

// A failure reported by the identity service or on the way to it, with the client's error code
// ("wrong-password", "network-request-failed", …).
class IdentityException : public AppException {
 public:
  IdentityException(QString code, QString message);
  const QString& code() const { return _code; }
  const QString& detail() const { return _detail; }

  // The client's code for an error text of the REST interface ("EMAIL_EXISTS" → "email-already-in-use").
  static QString codeForServerError(const QString& serverError);

 private:
  QString _code;
  QString _detail;
};

class IdentityClient {
 public:
  using UserState = std::optional<IdentityUser>;

  struct Options {
    CloudEndpoints endpoints;
    std::shared_ptr<CredentialStore> store;
    std::chrono::milliseconds inactivityTimeout = std::chrono::seconds(60);
    // The cached ID token is renewed when it expires within this margin.
    std::chrono::seconds refreshMargin = std::chrono::minutes(5);
  };

  explicit IdentityClient(Options options);
  IdentityClient(const IdentityClient&) = delete;
  IdentityClient& operator=(const IdentityClient&) = delete;
  ~IdentityClient();

  // The process-wide client over the project's endpoints and the OS credential store. It starts
  // restoring the stored session when created.
  static IdentityClient& instance();

  // Restores the stored session (once; later calls wait for the same run).
  Task<void> restoreSession();
  bool isRestored() const { return _restored; }

  UserState currentUser() const;
  // Sign-in and sign-out of a user. Each new listener first gets the current state (once the
  // stored session has been restored), then every change, on later turns of the event loop.
  Stream<UserState> userChanges();

  Task<IdentitySignInResult> signUp(QString email, QString password);
  Task<IdentitySignInResult> signInWithPassword(QString email, QString password);
  // Provider (OAuth) sign-in is not available in this client: it always fails.
  Task<IdentitySignInResult> signInWithProvider(QString providerId);
  Task<void> sendEmailVerification();
  Task<void> updateDisplayName(QString name);
  // The signed-in user's ID token: the cached one unless it is about to expire or `forceRefresh`.
  // Concurrent refreshes share one request. A client destroyed during a refresh fails its waiters
  // ("client-closed").
  Task<QString> getIdToken(bool forceRefresh);
  Task<void> signOut();

  // The credential-store entry of this project's session.
  QString storeKey() const;

 private:
  struct Session {
    IdentityUser user;
    QString idToken;
    QDateTime idTokenExpiry;
    QString refreshToken;
  };
  struct Listener {
    StreamListener<UserState> listener;
    bool live = false;  // has had its first state
  };

  Task<QJsonObject> call(QUrl url, QByteArray body, QByteArray contentType);
  Task<QJsonObject> callJson(const QString& method, QJsonObject body);
  Task<QString> refresh(quint64 generation, QString refreshToken);
  Task<void> install(Session session);
  Task<void> endSession();
  Task<void> persist();
  Task<void> runRestore();
  void emitState();
  void deliver(int id, UserState state);
  Session& requireSession();

  Options _options;
  std::unique_ptr<QNetworkAccessManager> _network;
  std::optional<Session> _session;
  quint64 _generation = 0;  // grows with every sign-in and sign-out
  std::optional<SharedOperation<QString>> _refresh;
  std::vector<SharedOperation<QString>> _refreshes;  // every refresh started, also those of an ended session
  std::optional<SharedOperation<void>> _restore;
  bool _restored = false;
  bool _warnedNoStore = false;
  int _nextListenerId = 0;
  std::map<int, Listener> _listeners;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
