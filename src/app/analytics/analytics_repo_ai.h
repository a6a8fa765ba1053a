// A question sent to the development analytics query endpoint, which answers with a chart:
// POST <endpoint>/api/analytics/query with {"userId": …, "query": …}; an answer of 200 carries the
// chart under `chartSpec`, any other an `error` text.
//
// The request goes through the authenticated HTTP client, so the endpoint learns the caller from
// the ID token and need not trust the `userId` of the body; the endpoint must be https (or plain
// http on a loopback host, for development), and is refused otherwise before anything is sent. A
// build without an endpoint (the default) has no analytics query service: a question fails at once
// with AnalyticsServiceNotConfiguredException. A rejection of the token that persists after its refresh fails as "Analytics query failed". The
// question may name a patient: only its length is logged.
#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

#include "analytics/ai_chart_answer.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"

class AuthedHttp;

// A failed analytics question: the endpoint's `error` text, or "Analytics query failed".
class AnalyticsQueryException : public AppException {
 public:
  using AppException::AppException;
};

// The build names no analytics query endpoint: there is no service to ask.
class AnalyticsServiceNotConfiguredException : public AnalyticsQueryException {
 public:
  AnalyticsServiceNotConfiguredException() : AnalyticsQueryException(QString::fromLatin1(kMessage)) {}
  static constexpr const char* kMessage = "No analytics service is configured";
};

class AnalyticsRepoAi {
 public:
  static constexpr const char* kQueryPath = "/api/analytics/query";
  static constexpr const char* kQueryFailed = "Analytics query failed";

  struct Options {
    AuthedHttp* http = nullptr;                      // default: AuthedHttp::instance()
    std::function<QUrl()> endpoint;                  // default: CloudEndpoints' analyticsQueryEndpoint
    std::chrono::milliseconds timeout{120'000};      // without a byte received
  };

  explicit AnalyticsRepoAi(Options options);

  // The endpoint's chart for the question. AnalyticsServiceNotConfiguredException when no endpoint
  // is set; AnalyticsQueryException for an answer other than 200, a rejected token or an unusable
  // endpoint; FormatError or TypeError for an answer of 200 that is
  // no JSON map or has no `chartSpec` map; the transport's failure (its time-out included)
  // unchanged.
  Task<AiChartSpec> queryAi(QString userId, QString query) const;

  // The query address under the endpoint's base address; empty when the base is not an https
  // address or a plain http address of a loopback host.
  static QUrl _queryUrl(const QUrl& endpoint);

 private:
  Options _options;
};
