// The HTTP client of the cloud backend. Every request is signed with the signed-in user's ID token
// ("Authorization: Bearer …") and the App Check token ("X-Firebase-AppCheck"), each only when it
// can be had, and only when the address is one of the project's own endpoints; any other address
// gets no token at all. An answer of 401 or 403 is retried once with a freshly refreshed ID token
// of the same account; a second rejection raises AuthRejectedException, and so does the first when
// the signed-in account changed meanwhile (a request is never sent again under another account).
// Every other answer is returned as it came.
#pragma once

#include <QMap>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "cloud/http/http_exchange.h"

// The rejection persisted after the retry with a refreshed ID token.
class AuthRejectedException : public AppException {
 public:
  AuthRejectedException(int statusCode, QUrl uri);
  int statusCode() const { return _statusCode; }
  const QUrl& uri() const { return _uri; }

 private:
  int _statusCode;
  QUrl _uri;
};

// The App Check token source. App Check has no provider on the desktop host, so it yields none and
// the header is left out.
class AppCheckTokens {
 public:
  static Task<std::optional<QString>> token();
};

using HttpHeaders = QMap<QString, QString>;

class AuthedHttp {
 public:
  // Gives the ID token (or none); takes the force-refresh flag. May throw: a failure counts as none.
  using IdTokenSource = std::function<Task<std::optional<QString>>(bool forceRefresh)>;
  using AppCheckTokenSource = std::function<Task<std::optional<QString>>()>;
  using UrlPolicy = std::function<bool(const QUrl&)>;
  // Runs the actual HTTP call with the given headers.
  using Request = std::function<Task<HttpResponse>(HttpHeaders headers)>;

  struct Options {
    IdTokenSource idToken;
    AppCheckTokenSource appCheckToken;
    UrlPolicy mayCarryTokens;  // default: CloudEndpoints::instance().mayCarryTokens
    std::chrono::milliseconds inactivityTimeout = http_exchange::kDefaultInactivityTimeout;
    // The account whose ID token `idToken` gives now (none while nobody is signed in); empty: the
    // retry does not ask.
    std::function<std::optional<QString>()> tokenAccount;
  };

  explicit AuthedHttp(Options options);
  AuthedHttp(const AuthedHttp&) = delete;
  AuthedHttp& operator=(const AuthedHttp&) = delete;

  // The process-wide client: the signed-in user's ID token, App Check, the project's endpoints.
  static AuthedHttp& instance();

  // `inactivityTimeout`: this request's own instead of the client's.
  Task<HttpResponse> get(QUrl uri, std::optional<std::chrono::milliseconds> inactivityTimeout = std::nullopt);
  // Sends `body` as UTF-8 with "Content-Type: application/json".
  Task<HttpResponse> post(QUrl uri, QString body,
                          std::optional<std::chrono::milliseconds> inactivityTimeout = std::nullopt);

  // The signing headers. Never fails: a token that cannot be had leaves its header out.
  Task<HttpHeaders> _headers(bool forceRefresh = false);
  // Runs `request` under the retry rule.
  Task<HttpResponse> _send(QUrl uri, Request request);

 private:
  Task<HttpResponse> perform(QUrl uri, QByteArray verb, HttpHeaders headers, QByteArray body,
                             std::chrono::milliseconds inactivityTimeout);

  Options _options;
  std::unique_ptr<QNetworkAccessManager> _network;
};
