// The client against a loopback server that answers what the SDK's server never sends: statuses,
// JSON-RPC errors, malformed answers, event streams with several answers or none, silence.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <memory>

#include "base/errors/format_error.h"
#include "cloud/analytics_gateway/mcp_big_query_client.h"
#include "cloud/analytics_gateway/mcp_exception.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/http/http_exchange.h"
#include "support/async_test.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace mcp_gateway_answers_test {

namespace {

// What the client's token callback hands out and how often it was asked. Tests change the token
// between queries, and the count shows whether a query got as far as asking.
struct Tokens {
  std::optional<QString> token = QStringLiteral("id-token");
  int calls = 0;
};

// The callback keeps a reference to the tokens, so they must outlive the client; the tests declare
// them first. The policy allows exactly the given endpoint, which lets the token go to a plain
// http loopback address.
McpBigQueryClient::Options optionsFor(const QUrl& endpoint, Tokens& tokens,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  McpBigQueryClient::Options o;
  o.endpoint = endpoint;
  o.idToken = [&tokens]() -> Task<std::optional<QString>> {
    ++tokens.calls;
    co_return tokens.token;
  };
  o.mayCarryTokens = [endpoint](const QUrl& url) { return url == endpoint; };
  o.answerTimeout = timeout;
  return o;
}

// The rows travel as JSON inside a JSON string, so their quotes are escaped: [{"n":1}] becomes
// [{\"n\":1}]. Backslashes are not escaped, so the rows passed in must hold none.
QByteArray rowsResult(const QByteArray& id, const QByteArray& rowsJson) {
  QByteArray text = rowsJson;
  text.replace('"', "\\\"");
  return "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"" + text + "\"}]}}";
}

ScriptedResponse eventStream(const QByteArray& body) {
  return ScriptedResponse{200, body, {{"Content-Type", "text/event-stream"}}};
}

// How a query started without waiting for it ended.
struct Outcome {
  bool done = false;
  McpRows rows;
  std::exception_ptr error;
};

// Starts a query and returns at once, for tests that act while it is running. The result is read
// from the shared outcome after spinning until it is done.
std::shared_ptr<Outcome> start(McpBigQueryClient& client, const QString& sql) {
  auto outcome = std::make_shared<Outcome>();
  // The lambda captures nothing and takes its arguments by value: the closure is gone when start
  // returns, while the coroutine's own copies live on in its frame and keep the outcome alive.
  auto run = [](Task<McpRows> task, std::shared_ptr<Outcome> o) -> Task<void> {
    try {
      o->rows = co_await std::move(task);
    } catch (...) {
      // Nobody awaits this coroutine, so the exception is stored for the test to rethrow.
      o->error = std::current_exception();
    }
    // Set last, so that whoever sees it true finds the rows or the error already in place.
    o->done = true;
  };
  run(client.runQuery(sql, QStringLiteral("clinic-1"), 5), outcome);
  return outcome;
}

// Turns the way a query ended into one comparable string. An McpException gives its code and
// message, the other two just their type; a success gives "no failure", so that a missing error
// shows up as a plain mismatch.
QString failureOf(McpBigQueryClient& client, const QString& sql = QStringLiteral("SELECT 1")) {
  try {
    runTask(client.runQuery(sql, QStringLiteral("clinic-1"), 5));
    return QStringLiteral("no failure");
  } catch (const McpException& e) {
    return e.toString();
  } catch (const FormatError&) {
    return QStringLiteral("FormatError");
  } catch (const HttpTransportException&) {
    return QStringLiteral("HttpTransportException");
  }
}

}  // namespace

TEST(McpGatewayAnswers, EveryUnreadableOrFailedAnswerIsAnMcpExceptionWithItsCode) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    QString failure;
  };
  // A code that is no integer reads as null. In the stream without an answer, neither a message
  // with a method nor a data line that is no JSON counts as one or ends the reading. The last
  // stream splits its JSON over two data lines of one event, which must be joined before parsing.
  const Case cases[] = {
      {"status", ScriptedResponse::json(503, "{}"), QStringLiteral("McpException(503): Gateway-fel HTTP 503")},
      {"refused", ScriptedResponse::json(401, "{}"), QStringLiteral("McpException(401): Gateway-fel HTTP 401")},
      {"rpc error", ScriptedResponse::json(200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"bad params"}})"),
       QStringLiteral("McpException(-32602): bad params")},
      {"rpc error without message, code no integer",
       ScriptedResponse::json(200, R"({"jsonrpc":"2.0","id":1,"error":{"code":"x"}})"),
       QStringLiteral("McpException(null): okänt fel")},
      {"result no object", ScriptedResponse::json(200, R"({"jsonrpc":"2.0","id":1,"result":[1]})"),
       QStringLiteral("McpException(null): Oväntat svar från gateway.")},
      {"bare list", ScriptedResponse::json(200, "[{\"a\":1}]"),
       QStringLiteral("McpException(null): Oväntat svarsformat från gateway.")},
      {"malformed", ScriptedResponse::json(200, "{\"result\":"), QStringLiteral("FormatError")},
      // a tool error without any text is still an error, not an empty result
      {"tool error without content", ScriptedResponse::json(200, R"({"jsonrpc":"2.0","id":1,"result":{"content":[],"isError":true}})"),
       QStringLiteral("McpException(null): Frågan misslyckades.")},
      {"stream without answer", eventStream("event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"ping\"}\n\ndata: no json\n\n"),
       QStringLiteral("McpException(null): Inget JSON-RPC-svar i SSE-strömmen från gateway.")},
      {"stream with an error", eventStream("event: message\ndata: {\"jsonrpc\":\"2.0\",\"id\":1,\n"
                                           "data: \"error\":{\"code\":-32000,\"message\":\"quota\"}}\n\n"),
       QStringLiteral("McpException(-32000): quota")},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    server.enqueue(c.answer);
    Tokens tokens;
    McpBigQueryClient client(optionsFor(server.url(QStringLiteral("/mcp")), tokens));
    EXPECT_EQ(failureOf(client), c.failure) << c.name;
  }
}

// An answer over the cap is dropped, whether it states its length or not; the rows kept are never
// more than the query asked for, whatever the gateway sent.
TEST(McpGatewayAnswers, AnswersAreCappedInBytesAndRows) {
  QByteArray manyRows = "[";
  for (int i = 0; i < 40; ++i) manyRows += (i ? "," : "") + QByteArray(R"({"n":)") + QByteArray::number(i) + "}";
  manyRows += "]";
  const QByteArray big = rowsResult("1", manyRows);
  // The two cases with a cap of 400 bytes prove nothing unless the body is larger than that.
  ASSERT_GT(big.size(), 400);
  // Without a stated length, the excess can be noticed only by counting the bytes as they come in.
  ScriptedResponse unstated = ScriptedResponse::json(200, big);
  unstated.omitContentLength = true;
  // Sent in pieces with pauses, the body can reach the client over several reads, none of which
  // needs to exceed the cap by itself.
  ScriptedResponse trickled = ScriptedResponse::json(200, big);
  trickled.trickleChunks = 4;
  trickled.trickleIntervalMs = 20;
  const QString tooLarge = QStringLiteral("McpException(null): Svaret från gateway är för stort.");
  struct Case {
    const char* name;
    ScriptedResponse answer;
    qint64 maxBytes;
    QString failure;  // empty: five rows
  };
  // The cap is inclusive: a body of exactly the allowed size passes, and one byte less of
  // allowance refuses it.
  const Case cases[] = {
      {"under the cap", ScriptedResponse::json(200, big), big.size(), QString()},
      {"stated length over the cap", ScriptedResponse::json(200, big), big.size() - 1, tooLarge},
      {"no stated length", unstated, 400, tooLarge},
      {"trickled in", trickled, 400, tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    server.enqueue(c.answer);
    Tokens tokens;
    McpBigQueryClient::Options options = optionsFor(server.url(QStringLiteral("/mcp")), tokens);
    options.maxAnswerBytes = c.maxBytes;
    McpBigQueryClient client(std::move(options));
    if (!c.failure.isEmpty()) {
      EXPECT_EQ(failureOf(client, QStringLiteral("SELECT n FROM t LIMIT 3")), c.failure);
      continue;
    }
    // The statement says LIMIT 3, yet five rows are kept: the client cuts at the number passed to
    // runQuery, not at the limit written in the SQL.
    const McpRows rows = runTask(client.runQuery(QStringLiteral("SELECT n FROM t LIMIT 3"), QStringLiteral("c"), 5));
    ASSERT_EQ(rows.size(), 5) << "the gateway sent 40";
    // Row 4 holding 4 shows that the first five rows were kept, in the order sent.
    EXPECT_EQ(rows.at(4)["n"], 4);
  }
}

TEST(McpGatewayAnswers, TheLastAnswerOfAnEventStreamWins) {
  LoopbackHttpServer server;
  // The first event ends its lines with CR LF, the second with LF, and a comment line stands
  // between them; all must be read in one stream. Both events answer the same id.
  server.enqueue(eventStream("event: message\r\ndata: " + rowsResult("1", R"([{"n":1}])") + "\r\n\r\n" +
                             ": keep-alive\n\n" + "event: message\ndata: " + rowsResult("1", R"([{"n":2}])") + "\n\n"));
  Tokens tokens;
  McpBigQueryClient client(optionsFor(server.url(QStringLiteral("/mcp")), tokens));
  const McpRows rows = runTask(client.runQuery(QStringLiteral("SELECT n FROM t"), QStringLiteral("c"), 5));
  // One row, not two: the later answer replaces the earlier one instead of adding to it.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0)["n"], 2);
}

TEST(McpGatewayAnswers, ARefusedStatementIsNeverSent) {
  LoopbackHttpServer server;
  // Were a statement sent after all, this answer would make the query succeed and the comparison
  // fail at once, rather than leave the test waiting.
  server.enqueue(ScriptedResponse::json(200, rowsResult("1", "[]")));
  Tokens tokens;
  McpBigQueryClient client(optionsFor(server.url(QStringLiteral("/mcp")), tokens));
  EXPECT_EQ(failureOf(client, QStringLiteral("DELETE FROM claims_latest")),
            QStringLiteral("McpException(null): Endast läsfrågor (SELECT/WITH) är tillåtna."));
  EXPECT_EQ(failureOf(client, QStringLiteral("SELECT 1; DROP TABLE t")),
            QStringLiteral("McpException(null): Flera SQL-satser är inte tillåtna."));
  EXPECT_TRUE(server.requests().isEmpty());
  // The statement is checked before the token is fetched, so a refusal costs neither a request nor
  // a token.
  EXPECT_EQ(tokens.calls, 0);
}

TEST(McpGatewayAnswers, ASilentGatewayTimesOutWithoutCodeAndTheNextQueryProceeds) {
  LoopbackHttpServer server;
  ScriptedResponse silent = ScriptedResponse::json(200, "{}");
  silent.silent = true;
  server.enqueue(silent);
  // Meant for the second query; the first one uses up the silent answer and ends by its timeout.
  server.enqueue(ScriptedResponse::json(200, rowsResult("2", R"([{"n":1}])")));
  Tokens tokens;
  McpBigQueryClient client(optionsFor(server.url(QStringLiteral("/mcp")), tokens, std::chrono::milliseconds(300)));
  EXPECT_EQ(failureOf(client), QStringLiteral("McpException(null): Frågan tog för lång tid (timeout)."));
  EXPECT_EQ(runTask(client.runQuery(QStringLiteral("SELECT n FROM t"), QStringLiteral("c"), 5)).size(), 1);

  // The test runs with 300 ms to stay short, so the regular limit is pinned here by its constant.
  EXPECT_EQ(McpBigQueryTransport::kAnswerTimeout, std::chrono::seconds(60));
}

TEST(McpGatewayAnswers, NoConnectionFailsWithTheTransportErrorUnchanged) {
  QUrl closed;
  {
    // Binding to a free port and closing it again at the end of the block gives an address where
    // nothing listens. The port has to be read while the probe is still open.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closed = QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(probe.serverPort()));
  }
  Tokens tokens;
  McpBigQueryClient client(optionsFor(closed, tokens));
  EXPECT_EQ(failureOf(client), QStringLiteral("HttpTransportException"));
}

TEST(McpGatewayAnswers, TheTokenGoesOnlyWhereTokensMayGo) {
  LoopbackHttpServer server;
  // A handler rather than a queue, since four queries from two clients get the same answer.
  server.setHandler([](const RecordedRequest&) { return ScriptedResponse::json(200, rowsResult("1", "[]")); });
  const QUrl endpoint = server.url(QStringLiteral("/mcp"));

  {  // an address the policy allows, with and without a token
    Tokens tokens;
    McpBigQueryClient client(optionsFor(endpoint, tokens));
    runTask(client.runQuery(QStringLiteral("SELECT 1"), QStringLiteral("c"), 5));
    // An empty token and, further down, none at all are treated alike: the request still goes out,
    // but without the header, not with a bare "Bearer".
    tokens.token = QString();
    runTask(client.runQuery(QStringLiteral("SELECT 1"), QStringLiteral("c"), 5));
    tokens.token.reset();
    runTask(client.runQuery(QStringLiteral("SELECT 1"), QStringLiteral("c"), 5));
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests().at(0).header("Authorization"), QByteArray("Bearer id-token"));
    EXPECT_FALSE(server.requests().at(1).hasHeader("Authorization"));
    EXPECT_FALSE(server.requests().at(2).hasHeader("Authorization"));
  }
  {  // the build's own policy: plain http only to a configured loopback host, and this one is not
    Tokens tokens;
    McpBigQueryClient::Options options = optionsFor(endpoint, tokens);
    // The options refer to this object, so it must be declared before the client and outlive it.
    const CloudEndpoints endpoints(CloudProjectOptions::fromBuild(), CloudEndpoints::Emulators{});
    options.mayCarryTokens = [&endpoints](const QUrl& url) { return endpoints.mayCarryTokens(url); };
    McpBigQueryClient client(std::move(options));
    runTask(client.runQuery(QStringLiteral("SELECT 1"), QStringLiteral("c"), 5));
    ASSERT_EQ(server.requests().size(), 4);
    EXPECT_FALSE(server.requests().at(3).hasHeader("Authorization"));
    // The policy is asked first: where no token may go, none is even fetched, though one was
    // available.
    EXPECT_EQ(tokens.calls, 0);
  }
  // Covers all four requests, so the common headers do not depend on whether a token was sent.
  for (const RecordedRequest& request : server.requests()) {
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json, text/event-stream"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_FALSE(request.hasHeader("X-Firebase-AppCheck"));
    EXPECT_FALSE(request.hasHeader("Mcp-Session-Id"));
  }
  // Compared byte for byte, so the order of the keys counts as well. The row limit of 5 is added
  // to the statement on a line of its own.
  EXPECT_EQ(server.requests().at(0).body,
            QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_bigquery_query",)"
                       R"("arguments":{"sql":"SELECT 1\nLIMIT 5","clinic_id":"c"}}})"));
}

TEST(McpGatewayAnswers, DisposeFailsTheQueryInFlightAndTheClientSendsNothingMore) {
  LoopbackHttpServer server;
  server.neverAnswer();
  Tokens tokens;
  auto client = std::make_unique<McpBigQueryClient>(optionsFor(server.url(QStringLiteral("/mcp")), tokens));
  const auto inFlight = start(*client, QStringLiteral("SELECT 1"));
  // Waiting until the server has the request makes sure that dispose meets a query in flight and
  // not one that is still to be sent.
  ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));

  client->dispose();
  ASSERT_TRUE(spinUntil([&] { return inFlight->done; }));
  // The waiting query must end with an error; one that never finished would keep its caller
  // suspended.
  EXPECT_THROW(std::rethrow_exception(inFlight->error), HttpTransportException);

  // A query started after dispose must finish too, with the same kind of error.
  const auto after = start(*client, QStringLiteral("SELECT 2"));
  ASSERT_TRUE(spinUntil([&] { return after->done; }));
  EXPECT_THROW(std::rethrow_exception(after->error), HttpTransportException);
  client.reset();
  // Still the one request from before dispose: neither the later query nor the destruction of the
  // client sent another. The 100 ms give a late request time to show up.
  EXPECT_TRUE(holdsFor(100, [&] { return server.requests().size() == 1; }));
}

TEST(McpGatewayAnswers, DroppingTheClientMidQueryFailsTheQuery) {
  LoopbackHttpServer server;
  server.neverAnswer();
  Tokens tokens;
  auto client = std::make_unique<McpBigQueryClient>(optionsFor(server.url(QStringLiteral("/mcp")), tokens));
  const auto inFlight = start(*client, QStringLiteral("SELECT 1"));
  ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
  // Destroys the client without dispose while its coroutine is suspended. The outcome is shared,
  // not owned by the client, so it can still be read afterwards.
  client.reset();
  ASSERT_TRUE(spinUntil([&] { return inFlight->done; }));
  // The query must end with some error; which type it has is left open here, unlike after dispose.
  EXPECT_TRUE(inFlight->error);
}

}  // namespace mcp_gateway_answers_test
