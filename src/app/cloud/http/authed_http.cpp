/*
 * Sends GET and POST requests with tokens attached and repeats a rejected one once. Both get and
 * post pack their request into a closure that takes headers, and give it to _send. That method
 * asks the URL policy whether tokens may go along, collects them through _headers and runs the
 * closure, a second time after a 401 or 403. The closure ends in perform, which hands over to
 * http_exchange::send. Transport failures are not caught on the way and reach the caller.
 */
#include "cloud/http/authed_http.h"

#include <QNetworkRequest>

#include "cloud/cloud_endpoints.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_log.h"

AuthRejectedException::AuthRejectedException(int statusCode, QUrl uri)
    : AppException(QStringLiteral("AuthRejectedException(%1): %2").arg(statusCode).arg(uri.toString())),
      _statusCode(statusCode),
      _uri(std::move(uri)) {}

Task<std::optional<QString>> AppCheckTokens::token() { co_return std::nullopt; }

namespace {
// Other failures, such as 404 or 500, do not count and are returned without a second attempt.
bool isRejection(int status) { return status == 401 || status == 403; }

Task<std::optional<QString>> noIdToken(bool) { co_return std::nullopt; }
}  // namespace

// The network manager belongs to the thread that constructs this object, and requests have to be
// made from that same thread.
AuthedHttp::AuthedHttp(Options options) : _options(std::move(options)), _network(new QNetworkAccessManager()) {
  // Empty sources get a default here, so that _headers and _send can call them without a test.
  // tokenAccount may stay empty; _send checks it before use.
  if (!_options.idToken) _options.idToken = noIdToken;
  if (!_options.appCheckToken) _options.appCheckToken = &AppCheckTokens::token;
  if (!_options.mayCarryTokens)
    _options.mayCarryTokens = [](const QUrl& url) { return CloudEndpoints::instance().mayCarryTokens(url); };
}

AuthedHttp& AuthedHttp::instance() {
  // The values follow the declaration order of Options, so a new field there must not shift them.
  // The empty {} leaves the URL policy to the constructor's default.
  static AuthedHttp* http = new AuthedHttp(Options{[](bool force) { return CloudAuth::getIdToken(force); },
                                                   &AppCheckTokens::token, {}, http_exchange::kDefaultInactivityTimeout,
                                                   []() -> std::optional<QString> {
                                                     const std::optional<CloudUser> user = CloudAuth::currentUser();
                                                     return user ? std::optional<QString>(user->uid) : std::nullopt;
                                                   }});
  return *http;
}

Task<HttpResponse> AuthedHttp::get(QUrl uri, std::optional<std::chrono::milliseconds> inactivityTimeout) {
  const auto timeout = inactivityTimeout.value_or(_options.inactivityTimeout);
  // The closure is no coroutine itself: perform takes its arguments by value, so the task it
  // returns does not depend on the closure's captures.
  Request request = [this, uri, timeout](HttpHeaders headers) -> Task<HttpResponse> {
    return perform(uri, QByteArrayLiteral("GET"), std::move(headers), {}, timeout);
  };
  HttpResponse response = co_await _send(uri, std::move(request));
  co_return response;
}

Task<HttpResponse> AuthedHttp::post(QUrl uri, QString body, std::optional<std::chrono::milliseconds> inactivityTimeout) {
  const QByteArray bytes = body.toUtf8();
  const auto timeout = inactivityTimeout.value_or(_options.inactivityTimeout);
  // The encoded body is captured by value, because _send may run this closure twice and both
  // attempts need the same bytes.
  Request request = [this, uri, bytes, timeout](HttpHeaders headers) -> Task<HttpResponse> {
    HttpHeaders copy = headers;
    copy.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return perform(uri, QByteArrayLiteral("POST"), std::move(copy), bytes, timeout);
  };
  HttpResponse response = co_await _send(uri, std::move(request));
  co_return response;
}

Task<HttpHeaders> AuthedHttp::_headers(bool forceRefresh) {
  HttpHeaders headers;
  try {
    // Each token has its own try block, so failing to get one does not cost the request the other.
    // The refresh flag concerns the ID token alone.
    const std::optional<QString> token = co_await _options.idToken(forceRefresh);
    if (token) headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
  } catch (...) {
    // No ID token: the request goes without it and the backend decides.
    qCInfo(lcCloud).noquote() << QStringLiteral("Request without ID token: ") + describeError(std::current_exception());
  }
  try {
    const std::optional<QString> token = co_await _options.appCheckToken();
    if (token) headers.insert(QStringLiteral("X-Firebase-AppCheck"), *token);
  } catch (...) {
    qCInfo(lcCloud).noquote() << QStringLiteral("Request without App Check token: ") +
                                     describeError(std::current_exception());
  }
  co_return headers;
}

Task<HttpResponse> AuthedHttp::_send(QUrl uri, Request request) {
  // Tokens travel only to the project's own endpoints.
  const bool signable = _options.mayCarryTokens(uri);
  // (GCC 12 miscompiles co_await inside a conditional expression: plain statements only.)
  const bool owned = signable && bool(_options.tokenAccount);
  std::optional<QString> account;
  // Read before the tokens are fetched, so that an account change during that wait is noticed as
  // well. Signing out counts as a change, since no account differs from any uid.
  if (owned) account = _options.tokenAccount();
  HttpHeaders headers;
  if (signable) headers = co_await _headers(false);
  HttpResponse first = co_await request(headers);
  // Answers of 200 or 404 end here. A 401 followed by 200 returns the second response; a 401
  // followed by 403 throws with 403.
  if (!isRejection(first.statusCode)) co_return first;
  // Sent for one account: never again for another.
  if (owned && _options.tokenAccount() != account) throw AuthRejectedException(first.statusCode, uri);

  HttpHeaders refreshed;
  // An address that may not carry tokens is also tried a second time, again with empty headers.
  if (signable) refreshed = co_await _headers(true);
  HttpResponse second = co_await request(refreshed);
  if (isRejection(second.statusCode)) throw AuthRejectedException(second.statusCode, uri);
  co_return second;
}

Task<HttpResponse> AuthedHttp::perform(QUrl uri, QByteArray verb, HttpHeaders headers, QByteArray body,
                                       std::chrono::milliseconds inactivityTimeout) {
  QNetworkRequest request(uri);
  // Names and values are encoded as UTF-8, since setRawHeader takes bytes.
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  HttpResponse response = co_await http_exchange::send(*_network, request, verb, body, inactivityTimeout);
  co_return response;
}
