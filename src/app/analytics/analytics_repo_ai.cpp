/*
 * Sends a question to the analytics endpoint and turns the JSON answer into a chart. The endpoint
 * is checked and extended to the query address before a request is built, so an absent or refused
 * one fails without network traffic. The answer is parsed once, then read as an error or as a
 * chart depending on the status.
 */
#include "analytics/analytics_repo_ai.h"

#include <QHostAddress>
#include <nlohmann/json.hpp>

#include "analytics/analytics_log.h"
#include "base/errors/format_error.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/firestore/doc_value.h"
#include "cloud/http/authed_http.h"

namespace {

bool isLoopback(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

// The body as a JSON map; none when it is no JSON or no map.
std::optional<DocMap> jsonMapOf(const QByteArray& body) {
  // The last argument turns exceptions off, so malformed text yields a discarded value, tested
  // below.
  const auto json = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  try {
    DocValue value = DocValue::fromJson(json);
    if (!value.isMap()) return std::nullopt;
    return value.toMap();
  } catch (const std::exception& e) {
    qCDebug(lcAnalytics).noquote() << QStringLiteral("queryAi: unreadable answer: ") + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

}  // namespace

AnalyticsRepoAi::AnalyticsRepoAi(Options options) : _options(std::move(options)) {
  // The default is a function, so the setting is read anew for each question.
  if (!_options.endpoint) _options.endpoint = [] { return CloudEndpoints::instance().analyticsQueryEndpoint(); };
}

// Every refusal returns an empty QUrl, which is what queryAi tests for.
QUrl AnalyticsRepoAi::_queryUrl(const QUrl& endpoint) {
  if (!endpoint.isValid() || endpoint.host().isEmpty() || !endpoint.userInfo().isEmpty()) return {};
  const bool https = endpoint.scheme() == QStringLiteral("https");
  const bool loopbackHttp = endpoint.scheme() == QStringLiteral("http") && isLoopback(endpoint.host());
  if (!https && !loopbackHttp) return {};
  QUrl url = endpoint;
  QString base = endpoint.path();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // Trailing slashes are removed first to avoid a double slash: a base path of /dev/ becomes
  // /dev/api/analytics/query.
  url.setPath(base + QString::fromLatin1(kQueryPath));
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

Task<AiChartSpec> AnalyticsRepoAi::queryAi(QString userId, QString query) const {
  const QUrl endpoint = _options.endpoint();
  // This exception derives from AnalyticsQueryException, so a caller that treats the two cases
  // differently must catch it first.
  if (endpoint.isEmpty()) {
    qCWarning(lcAnalytics).noquote() << QStringLiteral("queryAi: no analytics query endpoint in this build; nothing sent");
    throw AnalyticsServiceNotConfiguredException();
  }
  const QUrl url = _queryUrl(endpoint);
  if (url.isEmpty()) {
    qCWarning(lcAnalytics).noquote() << QStringLiteral(
        "queryAi: no usable analytics query endpoint (an https address, or http on a loopback host, is needed); "
        "nothing sent");
    throw AnalyticsQueryException(QString::fromLatin1(kQueryFailed));
  }
  qCDebug(lcAnalytics).noquote() << QStringLiteral("queryAi: userId=%1 queryLength=%2 url=%3")
                                        .arg(userId)
                                        .arg(query.size())
                                        .arg(url.toString(QUrl::RemoveUserInfo));

  nlohmann::ordered_json body;
  // toStdString encodes as UTF-8, which dump requires: it throws on other bytes.
  body["userId"] = userId.toStdString();
  body["query"] = query.toStdString();
  const QString text = QString::fromStdString(body.dump());

  AuthedHttp& http = _options.http ? *_options.http : AuthedHttp::instance();
  HttpResponse response;
  try {
    const std::optional<std::chrono::milliseconds> timeout = _options.timeout;
    response = co_await http.post(url, text, timeout);
  } catch (const AuthRejectedException& e) {
    qCWarning(lcAnalytics).noquote() << QStringLiteral("queryAi: ") + e.message();
    throw AnalyticsQueryException(QString::fromLatin1(kQueryFailed));
  }

  // Parsed before the status check because both outcomes read it.
  const std::optional<DocMap> answer = jsonMapOf(response.bodyBytes);
  // Any status but 200 is a failure, even 201. An `error` that is not text, such as the number 5,
  // gives the general message. The log gets only the status; the endpoint's text travels in the
  // exception.
  if (response.statusCode != 200) {
    std::optional<QString> error;
    if (answer) {
      const DocValue* value = answer->find(QStringLiteral("error"));
      if (value != nullptr && value->isString()) error = value->toString();
    }
    qCDebug(lcAnalytics).noquote() << QStringLiteral("queryAi failed: status=%1").arg(response.statusCode);
    throw AnalyticsQueryException(error.value_or(QString::fromLatin1(kQueryFailed)));
  }
  if (!answer) throw FormatError(QStringLiteral("queryAi: the answer is no JSON map"));
  const DocValue* chart = answer->find(QStringLiteral("chartSpec"));
  if (chart == nullptr || !chart->isMap()) throw TypeError(QStringLiteral("queryAi: the answer has no chartSpec map"));
  // The chart pointer refers into the local answer, which lives until this return.
  co_return AiChartSpec::fromJson(chart->toMap());
}
