// Callable functions of region europe-west3 over HTTPS, through AuthedHttp: the callable
// protocol's envelope ({"data": payload} in, "result" or "error" out) spoken directly.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "cloud/functions/callable_payload.h"
#include "cloud/http/http_exchange.h"

class AuthedHttp;

// A failure answer of a callable function, or its time-out ("deadline-exceeded").
class FunctionsRestException : public AppException {
 public:
  FunctionsRestException(QString code, std::optional<QString> message = std::nullopt, QVariant details = {});
  const QString& code() const { return _code; }
  const std::optional<QString>& errorMessage() const { return _errorMessage; }
  // The error's "details" as decoded JSON; invalid when there were none.
  const QVariant& details() const { return _details; }

 private:
  QString _code;
  std::optional<QString> _errorMessage;
  QVariant _details;
};

class FunctionsRest {
 public:
  // The address of a callable function by name.
  using UriSource = std::function<QUrl(const QString& name)>;

  // Calls go to FirebaseProjectConfig::cloudFunctionsCallableUri unless `uriFor` says otherwise.
  explicit FunctionsRest(AuthedHttp& http, UriSource uriFor = {});

  // The process-wide instance over AuthedHttp::instance.
  static FunctionsRest& instance();

  // POSTs {"data": payload}, the payload's members in their order, and gives the result as a map. With a time-out the whole call (retry
  // included) is bounded by it: afterwards it fails with "deadline-exceeded" without waiting for
  // the request. Failure answers raise FunctionsRestException; transport failures and
  // AuthRejectedException pass unchanged.
  Task<QVariantMap> call(QString name, CallablePayload payload = {},
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // The code of an "error" value: its details' own "code" text, else its "status" in lower case
  // with "_" as "-", else "unknown".
  static QString errorCode(const QVariant& error);
  // An object as a map; any other value v (none included) as {"data": v}.
  static QVariantMap normalizeData(const QVariant& value);
  // The body's JSON object, or an empty map when it is not JSON or not an object.
  static QVariantMap decodeBody(const QString& body);
  // The request body of a call: {"data": payload} as compact UTF-8 JSON.
  static QByteArray requestBody(const CallablePayload& payload);
  // The result of an answer, or its failure.
  static QVariantMap _resultOf(const HttpResponse& response);

 private:
  // _resultOf on a worker: a large answer takes long to read, and the event loop goes on meanwhile.
  static Task<QVariantMap> resultOnWorker(HttpResponse response);

  AuthedHttp& _http;
  UriSource _uriFor;
};
