// The client against the MCP SDK's own server (stateless Streamable HTTP) with a scripted
// run_bigquery_query tool: answers as JSON bodies and as event streams.
#include <gtest/gtest.h>

#include <memory>

#include "cloud/analytics_gateway/mcp_big_query_client.h"
#include "cloud/analytics_gateway/mcp_exception.h"
#include "support/async_test.h"
#include "support/mcp_gateway_peer.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace mcp_gateway_peer_test {

namespace {

// Each test runs twice, once per parameter value, against a single peer that the whole suite
// shares. A test picks its scripted answer through the clinic id it sends, such as "echo" or
// "list", so no test has to change the peer.
class McpGatewayPeerTest : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    QString whyNot;
    // The raw static takes ownership here, and TearDownTestSuite deletes it. The reason for a
    // failed start is kept for SetUp to report in each test.
    peer = McpGatewayPeer::start(&whyNot).release();
    if (!peer) startFailure = new QString(whyNot);
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }
  void SetUp() override {
    // startFailure is set whenever peer is null. A fatal failure in SetUp keeps the test body from
    // running, so the bodies use peer unchecked.
    if (!peer) { FAIL() << "the gateway peer did not start: " << startFailure->toStdString(); }
  }

  // The endpoint of this run: an event stream or a JSON body.
  QUrl endpoint() const { return GetParam() ? peer->jsonUrl() : peer->streamUrl(); }

  std::unique_ptr<McpBigQueryClient> client(std::optional<QString> token = QStringLiteral("id-token")) {
    McpBigQueryClient::Options o;
    o.endpoint = endpoint();
    // The captured token lives in the lambda object, not in the coroutine's frame, so the stored
    // callable must outlive every task it returns.
    o.idToken = [token]() -> Task<std::optional<QString>> { co_return token; };
    // Compares the host as text: a peer URL spelled with "localhost" would be turned down.
    o.mayCarryTokens = [](const QUrl& url) { return url.host() == QStringLiteral("127.0.0.1"); };
    return std::make_unique<McpBigQueryClient>(std::move(o));
  }

  // Blocks until the answer is in. The row limit is fixed at 5, which is where "LIMIT 5" in the
  // expected SQL comes from.
  static McpRows run(McpBigQueryClient& client, const char* clinic, const char* sql = "SELECT n FROM t") {
    return runTask(client.runQuery(QString::fromUtf8(sql), QString::fromUtf8(clinic), 5));
  }

  static inline McpGatewayPeer* peer = nullptr;
  static inline QString* startFailure = nullptr;
};

QString str(const McpRow& row, const char* key) {
  if (!row.contains(key) || !row[key].is_string()) return QStringLiteral("<none>");
  return QString::fromStdString(row[key].get<std::string>());
}

}  // namespace

TEST_P(McpGatewayPeerTest, SendsTheSanitisedQueryWithItsOwnIdAndTheToken) {
  auto gateway = client();
  // One client sends all three queries, so the ids must count 1, 2, 3 rather than restart.
  for (int expectedId = 1; expectedId <= 3; ++expectedId) {
    const McpRows rows = run(*gateway, "echo", "  SELECT n FROM t ;; ");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0)["request_id"], expectedId);
    EXPECT_EQ(str(rows.at(0), "sql"), QStringLiteral("SELECT n FROM t\nLIMIT 5"));
    EXPECT_EQ(str(rows.at(0), "clinic_id"), QStringLiteral("echo"));
    EXPECT_EQ(str(rows.at(0), "authorization"), QStringLiteral("Bearer id-token"));
  }
  // No token and an empty token must both leave the Authorization header out, which the peer
  // echoes as null.
  for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())}) {
    auto anonymous = client(none);
    const McpRows rows = run(*anonymous, "echo");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.at(0)["authorization"].is_null());
  }
}

TEST_P(McpGatewayPeerTest, OverlappingQueriesKeepTheirOwnRows) {
  auto gateway = client();
  McpRows slow, fast;
  bool slowDone = false, fastDone = false;
  // Captures nothing: the task and both pointers are parameters and so are kept in the coroutine's
  // frame. The returned task is dropped, which leaves the flag as the only sign of completion.
  auto collect = [](Task<McpRows> task, McpRows* into, bool* done) -> Task<void> {
    *into = co_await std::move(task);
    *done = true;
  };
  // The slow query starts first and takes id 1, the fast one id 2. Swapping these calls would
  // break the id checks below.
  collect(gateway->runQuery(QStringLiteral("SELECT 'slow'"), QStringLiteral("slow"), 5), &slow, &slowDone);
  collect(gateway->runQuery(QStringLiteral("SELECT 'fast'"), QStringLiteral("echo"), 5), &fast, &fastDone);
  ASSERT_TRUE(spinUntil([&] { return fastDone; }, 30000));
  // The fast answer arriving while the slow one is still open shows that the two really
  // overlapped.
  EXPECT_FALSE(slowDone);
  ASSERT_TRUE(spinUntil([&] { return slowDone; }, 30000));
  ASSERT_EQ(slow.size(), 1);
  ASSERT_EQ(fast.size(), 1);
  EXPECT_EQ(slow.at(0)["request_id"], 1);
  EXPECT_EQ(str(slow.at(0), "sql"), QStringLiteral("SELECT 'slow'\nLIMIT 5"));
  EXPECT_EQ(fast.at(0)["request_id"], 2);
  EXPECT_EQ(str(fast.at(0), "sql"), QStringLiteral("SELECT 'fast'\nLIMIT 5"));
}

TEST_P(McpGatewayPeerTest, ReadsEveryShapeOfToolAnswer) {
  auto gateway = client();
  const McpRows list = run(*gateway, "list");
  ASSERT_EQ(list.size(), 2);  // the number in the list is no row
  // Comparing the dumped text also checks column order: "z" stays ahead of "a", where a sorted
  // object would swap them.
  EXPECT_EQ(QString::fromStdString(list.at(0).dump()), QStringLiteral(R"({"z":1,"a":"x"})"));
  EXPECT_EQ(list.at(1)["z"], 2);

  EXPECT_TRUE(run(*gateway, "empty").isEmpty());

  const McpRows one = run(*gateway, "one");
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(QString::fromStdString(one.at(0).dump()), QStringLiteral(R"({"total":7,"clinic":"c"})"));

  struct Failure {
    const char* clinic;
    const char* message;
  };
  // Both kinds of failure must surface as an exception with the tool's text as its message and no
  // code.
  for (const Failure f : {Failure{"failing", "Table not found: claims_latest"}, Failure{"notjson", "Syntax error at [1:8]"}}) {
    try {
      run(*gateway, f.clinic);
      ADD_FAILURE() << f.clinic << ": no failure";
    } catch (const McpException& e) {
      EXPECT_EQ(e.mcpMessage(), QString::fromUtf8(f.message)) << f.clinic;
      EXPECT_FALSE(e.code().has_value()) << f.clinic;
    }
  }
}

// The names must match endpoint(): false is the event stream, true the JSON body.
INSTANTIATE_TEST_SUITE_P(Answers, McpGatewayPeerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Json") : std::string("EventStream");
                         });

}  // namespace mcp_gateway_peer_test
