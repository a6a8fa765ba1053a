/*
 * Calls backend functions by name and turns their answers into maps or exceptions. The call method
 * wraps the payload in the envelope, posts it through AuthedHttp and passes the response to
 * resultOnWorker. There _resultOf decodes the body and either shapes the result with normalizeData
 * or throws with the code that errorCode finds. The helpers for envelope, decoding and errors are
 * static and share no state.
 */
#include "cloud/functions/functions_rest.h"

#include <QCoroSignal>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/async/on_worker.h"
#include "base/async/shared_operation.h"
#include "cloud/firebase_project_config.h"
#include "cloud/http/authed_http.h"

namespace {
// Covers both forms of "nothing": a missing key gives an invalid variant, a JSON null a valid one
// that holds nullptr.
bool isJsonNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
}  // namespace

// The base class is initialised first, so the text is complete before code and message are moved
// into the members. Code "not-found" with message "No row" reads
// "FunctionsRestException(not-found: No row)".
FunctionsRestException::FunctionsRestException(QString code, std::optional<QString> message, QVariant details)
    : AppException(QStringLiteral("FunctionsRestException(") + code + (message ? QStringLiteral(": ") + *message : QString()) +
                   QStringLiteral(")")),
      _code(std::move(code)),
      _errorMessage(std::move(message)),
      _details(std::move(details)) {}

FunctionsRest::FunctionsRest(AuthedHttp& http, UriSource uriFor) : _http(http), _uriFor(std::move(uriFor)) {
  // Calling an empty std::function would throw, so the default is put in place before the first
  // call.
  if (!_uriFor) _uriFor = &FirebaseProjectConfig::cloudFunctionsCallableUri;
}

FunctionsRest& FunctionsRest::instance() {
  // Never deleted, so the instance stays usable while other static objects are destroyed at exit.
  static FunctionsRest* rest = new FunctionsRest(AuthedHttp::instance());
  return *rest;
}

QByteArray FunctionsRest::requestBody(const CallablePayload& payload) {
  nlohmann::ordered_json envelope = nlohmann::ordered_json::object();
  envelope["data"] = payload.toJson();
  // -1 asks for compact text without line breaks. The replace handler puts U+FFFD in place of
  // invalid UTF-8, where the default handler would throw.
  return QByteArray::fromStdString(envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

Task<QVariantMap> FunctionsRest::call(QString name, CallablePayload payload, std::optional<std::chrono::milliseconds> timeout) {
  const QUrl uri = _uriFor(name);
  const QString body = QString::fromUtf8(requestBody(payload));

  if (!timeout) {
    const HttpResponse response = co_await _http.post(uri, body);
    Task<QVariantMap> reading = resultOnWorker(response);
    QVariantMap result = co_await std::move(reading);
    co_return result;
  }

  // The request runs on its own; it is not waited for once the time is up.
  const auto request = SharedOperation<HttpResponse>::start(_http.post(uri, body));
  if (!request.isFinished()) {
    QFutureWatcher<HttpResponse> watcher;
    watcher.setFuture(request.future());
    const auto finished = co_await qCoro(&watcher, &QFutureWatcherBase::finished, *timeout);
    // An empty result means that the time ran out before the signal came. The second test still
    // accepts a request that finished at the same moment.
    if (!finished && !request.isFinished())
      throw FunctionsRestException(QStringLiteral("deadline-exceeded"), QStringLiteral("Callable %1 timed out").arg(name));
  }
  const HttpResponse response = co_await request.wait();
  Task<QVariantMap> reading = resultOnWorker(response);
  QVariantMap result = co_await std::move(reading);
  co_return result;
}

Task<QVariantMap> FunctionsRest::resultOnWorker(HttpResponse response) {
  // The closure owns its response and _resultOf is static, so the worker touches no member of this
  // object.
  Task<QVariantMap> reading = onWorker([response = std::move(response)] { return _resultOf(response); });
  QVariantMap result = co_await std::move(reading);
  co_return result;
}

QVariantMap FunctionsRest::_resultOf(const HttpResponse& response) {
  const QVariantMap decoded = decodeBody(response.body());
  const QVariant error = decoded.value(QStringLiteral("error"));
  // Both conditions count: a 200 answer that carries a non-null "error" is still a failure.
  if (response.isSuccess() && isJsonNull(error)) {
    QVariant result = decoded.value(QStringLiteral("result"));
    // "data" stands in when "result" is missing or null. With neither, normalizeData gives
    // {"data": null}, which is also the outcome of a 200 with an empty body.
    if (isJsonNull(result)) result = decoded.value(QStringLiteral("data"));
    return normalizeData(result);
  }
  if (error.typeId() == QMetaType::QVariantMap) {
    const QVariantMap e = error.toMap();
    const QVariant message = e.value(QStringLiteral("message"));
    std::optional<QString> text;
    if (message.typeId() == QMetaType::QString) text = message.toString();
    throw FunctionsRestException(errorCode(error), text, e.value(QStringLiteral("details")));
  }
  // Reached when "error" is not an object, for example a 502 with an HTML page: decodeBody gives
  // an empty map, and the code becomes "unknown" without a message.
  throw FunctionsRestException(errorCode(error));
}

// The details' code is taken as it is written, while the status is converted: "NOT_FOUND" becomes
// "not-found".
QString FunctionsRest::errorCode(const QVariant& error) {
  if (error.typeId() != QMetaType::QVariantMap) return QStringLiteral("unknown");
  const QVariantMap e = error.toMap();
  const QVariant details = e.value(QStringLiteral("details"));
  if (details.typeId() == QMetaType::QVariantMap) {
    const QVariant code = details.toMap().value(QStringLiteral("code"));
    if (code.typeId() == QMetaType::QString) return code.toString();
  }
  const QVariant status = e.value(QStringLiteral("status"));
  if (status.typeId() == QMetaType::QString) return status.toString().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
  return QStringLiteral("unknown");
}

QVariantMap FunctionsRest::normalizeData(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
  // An invalid variant is replaced by an explicit null, so the key "data" holds a JSON null. A
  // list [1, 2] becomes {"data": [1, 2]}.
  return QVariantMap{{QStringLiteral("data"), value.isValid() ? value : QVariant::fromValue(nullptr)}};
}

QVariantMap FunctionsRest::decodeBody(const QString& body) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
  return doc.object().toVariantMap();
}
