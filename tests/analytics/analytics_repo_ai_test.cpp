// A question to the development analytics query endpoint, on a loopback server: what is sent, how
// the answers are read, and every way the call fails.
#include <gtest/gtest.h>

#include "analytics/analytics_repo_ai.h"
#include "base/errors/format_error.h"
#include "cloud/http/authed_http.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_repo_ai_test {

namespace {

using namespace std::chrono_literals;

// The å matters twice: the request body must carry it intact, and the logged length counts it as
// one character.
const QString kQuestion = QStringLiteral("Hur många bokningar hade Anna Svensson?");

// An endpoint client whose requests carry the ID token "token-1" (refreshed: "token-2").
struct Harness {
  // Members are destroyed in reverse order, so the HTTP client goes before the server it talks to.
  LoopbackHttpServer server;
  // Counts every call for an ID token, so a test can tell a question refused beforehand from one
  // that failed on its way.
  int tokenRequests = 0;
  std::unique_ptr<AuthedHttp> http;
  std::function<QUrl()> endpoint;

  // The callbacks below hold the address of this harness, so it must stay where it was built: a
  // copy's callbacks would still count and look up in the first one.
  Harness() {
    AuthedHttp::Options options;
    options.idToken = [this](bool refresh) -> Task<std::optional<QString>> {
      ++tokenRequests;
      co_return refresh ? QStringLiteral("token-2") : QStringLiteral("token-1");
    };
    options.appCheckToken = []() -> Task<std::optional<QString>> { co_return std::nullopt; };
    // Compares the port alone. An address on another host with this server's port passes here, so
    // the refusal of such an endpoint further down has to come from the repository.
    options.mayCarryTokens = [this](const QUrl& url) { return url.port() == server.port(); };
    http = std::make_unique<AuthedHttp>(options);
    endpoint = [this] { return server.url(QStringLiteral("/dev/")); };
  }

  // The endpoint function is copied at the call, so a test that replaces it must do so before
  // asking for a repository. The HTTP client is passed as a plain pointer and stays owned by the
  // harness, which must outlive the repository.
  AnalyticsRepoAi repo(std::chrono::milliseconds timeout = 120s) {
    AnalyticsRepoAi::Options options;
    options.http = http.get();
    options.endpoint = endpoint;
    options.timeout = timeout;
    return AnalyticsRepoAi(options);
  }
};

// The message of the AnalyticsQueryException the question fails with.
QString failureOf(AnalyticsRepoAi repo) {
  // Any other exception type passes through and fails the test by itself. A question that succeeds
  // ends in the placeholder text, which equals none of the expected messages.
  try {
    runTask(repo.queryAi(QStringLiteral("user-1"), kQuestion));
  } catch (const AnalyticsQueryException& e) {
    return e.message();
  }
  return QStringLiteral("<no AnalyticsQueryException>");
}

}  // namespace

TEST(AnalyticsRepoAi, SendsTheQuestionWithTheIdTokenAndReadsTheChart) {
  Harness h;
  // The answer holds values that need converting: the label 2 is read as "2", the null figure as
  // 0, and the dataset without a label gets an empty one. The unknown key "extra" must not disturb
  // the reading.
  h.server.enqueue(ScriptedResponse::json(
      200, R"({"chartSpec": {"chartType": "bar", "title": "Bokningar", "labels": ["Mån", 2],
               "datasets": [{"data": [1, null, 2.5]}]}, "extra": true})"));
  LogCapture log;
  const AiChartSpec chart = runTask(h.repo().queryAi(QStringLiteral("user-1"), kQuestion));
  EXPECT_EQ(chart.chartType, "bar");
  EXPECT_EQ(chart.title, "Bokningar");
  EXPECT_EQ(chart.labels, (QStringList{QStringLiteral("Mån"), QStringLiteral("2")}));
  ASSERT_TRUE(chart.datasets);
  EXPECT_EQ(chart.datasets->at(0), (AiChartDataset{QString(), {1, 0, 2.5}}));

  ASSERT_EQ(h.server.requests().size(), 1);
  const RecordedRequest& sent = h.server.requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path(), "/dev/api/analytics/query");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_EQ(sent.header("authorization"), "Bearer token-1") << "the endpoint learns the caller from the token";
  // Comparing the whole text fixes the order of the keys and shows that the question is sent
  // unaltered, å included.
  EXPECT_EQ(QString::fromUtf8(sent.body), QString(QStringLiteral(R"({"userId":"user-1","query":")") + kQuestion +
                                                   QStringLiteral("\"}")));

  // The question may name a patient: the log has its length only.
  const QStringList lines = log.startingWith(QStringLiteral("queryAi: "));
  ASSERT_EQ(lines.size(), 1);
  // The length is that of the QString, 39 here; a count of UTF-8 bytes would give 40.
  EXPECT_EQ(lines[0], QStringLiteral("queryAi: userId=user-1 queryLength=%1 url=%2")
                          .arg(kQuestion.size())
                          .arg(h.server.url(QStringLiteral("/dev/api/analytics/query")).toString()));
  // Searches every captured message, not just those of queryAi, so a lower layer that logs the
  // body would fail here too.
  for (const QString& line : log.messages()) EXPECT_FALSE(line.contains(QStringLiteral("Svensson"))) << line.toStdString();
}

TEST(AnalyticsRepoAi, AnswersOtherThan200FailWithTheirErrorText) {
  // A string under "error" becomes the message. With the key missing, a number in its place, or a
  // body that is no JSON at all, the general text stands in.
  const struct {
    int status;
    const char* body;
    const char* message;
  } cases[] = {
      {500, R"({"error": "quota"})", "quota"},
      {500, "{}", "Analytics query failed"},
      {400, R"({"error": 42})", "Analytics query failed"},
      {502, "<html>Bad gateway</html>", "Analytics query failed"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.server.enqueue(ScriptedResponse::json(c.status, c.body));
    EXPECT_EQ(failureOf(h.repo()), QString::fromUtf8(c.message)) << c.status << " " << c.body;
  }
}

TEST(AnalyticsRepoAi, AnAnswerOf200WithoutAChartMapFails) {
  // The split is by where the reading stops: a body that is no JSON object is a FormatError, while
  // an object whose chartSpec is missing or of the wrong type is a TypeError. The last case shows
  // that the check reaches into the list of datasets.
  const struct {
    const char* body;
    bool formatError;  // else TypeError
  } cases[] = {
      {"not json", true},
      {"[1, 2]", true},
      {"{}", false},
      {R"({"chartSpec": "bar"})", false},
      {R"({"chartSpec": {"datasets": [3]}})", false},
  };
  for (const auto& c : cases) {
    Harness h;
    h.server.enqueue(ScriptedResponse::json(200, c.body));
    auto repo = h.repo();
    if (c.formatError) {
      EXPECT_THROW(runTask(repo.queryAi(QStringLiteral("user-1"), kQuestion)), FormatError) << c.body;
    } else {
      EXPECT_THROW(runTask(repo.queryAi(QStringLiteral("user-1"), kQuestion)), TypeError) << c.body;
    }
  }
}

TEST(AnalyticsRepoAi, ARejectedTokenFailsAfterOneRefresh) {
  Harness h;
  // Two refusals are queued: one for the first token and one for the refreshed token. The second
  // must end the attempt, with no third request.
  h.server.enqueue(ScriptedResponse::json(401, R"({"error": "unauthenticated"})"));
  h.server.enqueue(ScriptedResponse::json(401, R"({"error": "unauthenticated"})"));
  LogCapture log;
  EXPECT_EQ(failureOf(h.repo()), "Analytics query failed");
  ASSERT_EQ(h.server.requests().size(), 2);
  EXPECT_EQ(h.server.requests()[1].header("authorization"), "Bearer token-2");
  // The rejection is logged once for the whole question, though two answers were 401.
  EXPECT_EQ(log.startingWith(QStringLiteral("queryAi: AuthRejectedException(401)")).size(), 1)
      << log.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(AnalyticsRepoAi, WithoutAUsableEndpointNothingIsSent) {
  Harness h;
  // Carries the loopback server's own port, so the harness's token rule would let it through; what
  // rules it out is plain http to a host that is not local.
  const QUrl plainHttp(QStringLiteral("http://analytics.example.com:%1/").arg(h.server.port()));
  for (const QUrl& endpoint : {plainHttp, QUrl(QStringLiteral("ftp://127.0.0.1/"))}) {
    h.endpoint = [endpoint] { return endpoint; };
    EXPECT_EQ(failureOf(h.repo()), "Analytics query failed") << endpoint.toString().toStdString();
  }
  // A build without an endpoint has no service to ask, and says so.
  h.endpoint = [] { return QUrl(); };
  EXPECT_THROW(runTask(h.repo().queryAi(QStringLiteral("user-1"), kQuestion)), AnalyticsServiceNotConfiguredException);
  // The same failure is caught here as an AnalyticsQueryException, so callers that handle only the
  // general type still get the specific message.
  EXPECT_EQ(failureOf(h.repo()), "No analytics service is configured");
  EXPECT_TRUE(h.server.requests().isEmpty());
  // The endpoint is checked before the token is fetched: none of the four questions above asked
  // for one.
  EXPECT_EQ(h.tokenRequests, 0);
}

TEST(AnalyticsRepoAi, ASilentEndpointTimesOut) {
  Harness h;
  ScriptedResponse silent;
  silent.silent = true;
  h.server.enqueue(silent);
  try {
    // The short limit replaces the harness's two minutes. The time-out arrives as the transport's
    // own exception, not turned into an AnalyticsQueryException.
    runTask(h.repo(300ms).queryAi(QStringLiteral("user-1"), kQuestion));
    ADD_FAILURE() << "no time-out";
  } catch (const HttpTransportException& e) {
    EXPECT_TRUE(e.isTimeout()) << e.what();
  }
}

TEST(AnalyticsRepoAi, TheQueryAddressJoinsTheEndpointsPath) {
  const struct {
    const char* endpoint;
    const char* url;  // empty: refused
  } cases[] = {
      {"https://analytics.example.com", "https://analytics.example.com/api/analytics/query"},
      {"https://analytics.example.com/dev//", "https://analytics.example.com/dev/api/analytics/query"},
      {"https://analytics.example.com/?x=1#f", "https://analytics.example.com/api/analytics/query"},
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787/api/analytics/query"},
      {"http://localhost:8787/", "http://localhost:8787/api/analytics/query"},
      {"http://analytics.example.com", ""},
      {"https://user:pw@analytics.example.com", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnalyticsRepoAi::_queryUrl(QUrl(QString::fromUtf8(c.endpoint))).toString(), QString::fromUtf8(c.url))
        << c.endpoint;
  }
}

}  // namespace analytics_repo_ai_test
