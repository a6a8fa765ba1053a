// The report agent's tools: the payloads the model reads (as bytes), the charts built from query
// rows, the dispatch that never throws, the context factory, and the tools against the loopback
// analytics gateway (the MCP SDK's own server) and the document-database emulator.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QPromise>
#include <memory>

#include "analytics/agent/analytics_report_agent_context_factory.h"
#include "analytics/agent/report_agent_payload_repo.h"
#include "analytics/agent/report_tool_dispatch.h"
#include "audits/compliance_catalogue.h"
#include "jobs/report_agent_tools.h"
#include "support/async_test.h"
#include "support/emulator_client_fixture.h"
#include "support/log_capture.h"
#include "support/mcp_gateway_peer.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace report_agent_tools_test {

namespace {

using Json = nlohmann::ordered_json;

// The clinic is fixed to c1, and a claims summary that is left out stays nullopt, not zeros; the
// payload and cache tests rely on that difference.
AnalyticsDashboardData dashboard(std::optional<AnalyticsOverview> overview,
                                 std::optional<AnalyticsClaimsSummary> claims = std::nullopt) {
  AnalyticsDashboardData::Fields fields;
  fields.clinicId = QStringLiteral("c1");
  fields.overview = overview;
  fields.claimsSummary = claims;
  return AnalyticsDashboardData(std::move(fields));
}

// The JSON type keeps keys in the order written, so the first key of a literal is the first
// column. The chart builder picks labels and values by that order, so reordering keys in a test's
// rows changes what it tests.
McpRows rows(const char* json) {
  McpRows out;
  for (const Json& row : Json::parse(json)) out.append(row);
  return out;
}

// Rows of a label and a count: "d01".."dNN" with counts 1..n.
McpRows countRows(int n) {
  McpRows out;
  for (int i = 1; i <= n; ++i) {
    Json row = Json::object();
    // Zero-padded to two digits, so row 7 is "d07". The label and the count carry the same number,
    // which lets a test tell from either one which rows were kept.
    row["label"] = QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
    row["n"] = i;
    out.append(row);
  }
  return out;
}

}  // namespace

TEST(ReportAgentTools, DeclaresFourToolsWithTheirSchemasInOrder) {
  const std::vector<LanguageModelTool>& tools = reportAgentTools();
  // Stops the test here on a wrong count, since the lines below index the vector without a bounds
  // check.
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[0].name, QStringLiteral("get_clinic_overview"));
  EXPECT_EQ(tools[1].name, QStringLiteral("run_query"));
  EXPECT_EQ(tools[2].name, QStringLiteral("create_chart"));
  EXPECT_EQ(tools[3].name, QStringLiteral("get_compliance_summary"));
  EXPECT_EQ(tools[0].description, QStringLiteral("Klinikens nyckeltal senaste 30 dagarna: bokningar, intäkter, "
                                                 "patienter och FK-ärenden. Inga parametrar."));
  EXPECT_EQ(tools[1].description,
            QStringLiteral("Kör en läsande BigQuery-SQL (SELECT/WITH) mot klinikens data. Aggregera alltid (GROUP BY) "
                           "och använd LIMIT — max 12 rader returneras. Osäker på kolumner? Kör SELECT * FROM "
                           "<tabell> LIMIT 1 först."));
  EXPECT_EQ(tools[2].description,
            QStringLiteral("Skapa ett diagram till rapporten från en SQL-fråga. Första kolumnen blir etiketter/x-axel, "
                           "första numeriska kolumnen blir värden. Använd för alla visualiserbara svar."));
  EXPECT_EQ(tools[3].description, QStringLiteral("Klinikens regelefterlevnad: poäng och vilka krav som brister "
                                                 "(journalföring, patientsäkerhet, GDPR, strålskydd, FK)."));
  // The dump is compared as text, so key order counts too: "type" comes before "properties", which
  // a JSON type that sorts its keys would turn round.
  EXPECT_EQ(tools[0].parameters.dump(), R"({"type":"object","properties":{}})");
  EXPECT_EQ(tools[1].parameters.dump(),
            R"({"type":"object","properties":{"sql":{"type":"string","description":"BigQuery standard-SQL"}},"required":["sql"]})");
  // The raw strings need the delimiter j because the unit's description ends in a parenthesis
  // followed by a quote, which would close a plain raw string too early.
  EXPECT_EQ(tools[2].parameters.dump(),
            R"j({"type":"object","properties":{"title":{"type":"string"},)j"
            R"j("chart_type":{"type":"string","enum":["bar","line","pie","metric","table"]},"sql":{"type":"string"},)j"
            R"j("unit":{"type":"string","description":"T.ex. \"SEK\" eller \"st\" (valfri)"}},)j"
            R"j("required":["title","chart_type","sql"]})j");
  EXPECT_EQ(tools[3].parameters.dump(), R"({"type":"object","properties":{}})");
}

TEST(ReportAgentPayloads, OverviewAndComplianceBytes) {
  AnalyticsOverview overview;
  // A window of 0 days comes out as 30 in the payload; the 90 set further down passes through
  // unchanged.
  overview.windowDays = 0;
  overview.activePatients = 410;
  overview.newPatientsThisPeriod = 12;
  overview.bookingsThisPeriod = 230;
  overview.bookingsNext7d = 41;
  overview.cancelledThisPeriod = 9;
  overview.invoicesThisPeriod = 180;
  // Both amounts sit on a half to pin the rounding to whole kronor: 1234.5 becomes 1235 and -10.5
  // becomes -11, so halves go away from zero. Rounding halves upwards would give -10 for the
  // second.
  overview.billedThisPeriod = 1234.5;
  overview.collectedThisPeriod = -10.5;
  EXPECT_EQ(ReportAgentPayloadRepo::overviewPayload(dashboard(overview)).dump(),
            "{\"fönster_dagar\":30,\"aktiva_patienter\":410,\"nya_patienter\":12,\"bokningar\":230,"
            "\"bokningar_nästa_7d\":41,\"avbokningar\":9,\"fakturor\":180,\"debiterat_sek\":1235,\"inbetalt_sek\":-11}");
  overview.windowDays = 90;
  const Json withClaims = ReportAgentPayloadRepo::overviewPayload(dashboard(overview, AnalyticsClaimsSummary{50, 44, 6}));
  EXPECT_EQ(withClaims["fönster_dagar"], 90);
  // Cutting from the first fk_ key to the end of the text shows that the three claims fields come
  // last, in this order, with nothing after them.
  EXPECT_EQ(withClaims.dump().substr(withClaims.dump().find("\"fk_")), "\"fk_skickade\":50,\"fk_godkända\":44,\"fk_fel\":6}");
  // A missing dashboard and a dashboard without an overview must give the same error object, so
  // the model gets one message for both.
  for (const std::optional<AnalyticsDashboardData>& none : {std::optional<AnalyticsDashboardData>(),
                                                            std::optional(dashboard(std::nullopt))}) {
    EXPECT_EQ(ReportAgentPayloadRepo::overviewPayload(none).dump(),
              "{\"error\":\"ingen översiktsdata — uppdatera rapporten först\"}");
  }

  // 9 failing items, 2 warnings, the rest passing.
  QList<ComplianceCheckResult> results;
  for (const ComplianceItemDef& item : complianceCatalogue()) {
    // The size before the append is the index of the current item: 0 to 8 fail, 9 and 10 warn, the
    // rest pass. The catalogue therefore needs at least 11 items for the fixed counts of 9 and 2
    // below to hold.
    const qsizetype i = results.size();
    const ComplianceStatus status = i < 9 ? ComplianceStatus::fail : i < 11 ? ComplianceStatus::warn : ComplianceStatus::pass;
    results.append(ComplianceCheckResult{item, status, QString(), {}, std::nullopt});
  }
  const ComplianceReport report(results, QDateTime::currentDateTimeUtc(), true);
  Json expected = Json::object();
  // The score and the number of passes depend on how long the catalogue is, so they are taken from
  // the report; only the counts set by the loop above are written out.
  expected["poäng"] = report.score();
  expected["godkända"] = report.countOf(ComplianceStatus::pass);
  expected["varningar"] = 2;
  expected["underkända"] = 9;
  expected["brister"] = Json::array();
  // Nine items fail but only the first six titles are listed, in catalogue order. The full number
  // still reaches the model through the count of failures.
  for (int i = 0; i < 6; ++i) expected["brister"].push_back(complianceCatalogue().at(i).title.toStdString());
  EXPECT_EQ(ReportAgentPayloadRepo::complianceSummaryPayload(report).dump(), expected.dump());
  EXPECT_EQ(ReportAgentPayloadRepo::complianceSummaryPayload(std::nullopt).dump(),
            "{\"error\":\"kunde inte utvärdera regelefterlevnad just nu\"}");
  // An empty list gives nullopt instead of reading a first element that is not there.
  EXPECT_EQ(firstOrNull(QList<int>()), std::nullopt);
  EXPECT_EQ(firstOrNull(QList<int>{4, 5}), 4);
}

TEST(ReportAgentCharts, MetricsAndSeriesFromRows) {
  const auto build = [](const char* type, const McpRows& r, std::optional<QString> unit = std::nullopt) {
    return ReportAgentPayloadRepo::buildChartSpecFromRows(QString::fromLatin1(type), r, QStringLiteral("Titel"), unit);
  };
  // Metric: the first number of the first row, else the number of rows.
  const AiChartSpec metric = build("metric", rows(R"([{"name":"Anna","n":5,"m":7},{"name":"B","n":1}])"), "st");
  // The name column is text and is passed over, so n = 5 is taken before m = 7. The second row
  // plays no part.
  EXPECT_EQ(metric.value, 5.0);
  EXPECT_EQ(metric.unit, QStringLiteral("st"));
  // A metric carries only its value and unit; the fields of the series and table types stay unset.
  EXPECT_FALSE(metric.labels || metric.datasets || metric.columns || metric.rows);
  // With no number anywhere in the first row, the value falls back to the row count, here 3.
  EXPECT_EQ(build("metric", rows(R"([{"name":"Anna"},{"name":"B"},{"name":"C"}])")).value, 3.0);

  // The last 24 (bar, line) or 8 (pie) of 30 rows.
  for (const auto& [type, kept] : {std::pair{"bar", 24}, std::pair{"line", 24}, std::pair{"pie", 8}}) {
    SCOPED_TRACE(type);
    const AiChartSpec chart = build(type, countRows(30), "SEK");
    EXPECT_EQ(chart.chartType, QString::fromLatin1(type));
    ASSERT_TRUE(chart.labels && chart.datasets);
    EXPECT_EQ(chart.labels->size(), kept);
    // Rows are dropped from the front. Of 30 rows a bar chart keeps 24, so its first label is 31 -
    // 24 = 7, "d07"; a pie keeps 8 and starts at "d23". The first value must be the same number,
    // so labels and data are cut alike.
    EXPECT_EQ(chart.labels->first(), QStringLiteral("d%1").arg(31 - kept, 2, 10, QLatin1Char('0')));
    ASSERT_EQ(chart.datasets->size(), 1u);
    EXPECT_EQ(chart.datasets->front().label, QStringLiteral("SEK"));
    EXPECT_EQ(chart.datasets->front().data.front(), double(31 - kept));
    EXPECT_EQ(chart.datasets->front().data.back(), 30.0);
  }

  // Labels: a leading date gives month-day, a long text is cut to 14 with the ellipsis; without a
  // unit the dataset is named after the title.
  const AiChartSpec labelled =
      build("bar", rows(R"([{"d":"2025-03-07","n":2},{"d":"abcdefghijklmnopqrst","n":3},{"d":"2025-3-7","n":1},{"n":4}])"));
  // The 20 letters become 13 plus the ellipsis, 14 characters in all. "2025-3-7" lacks the
  // two-digit month and day, so it is not taken for a date and stays whole. The last row has no d
  // and gets an empty label.
  EXPECT_EQ(*labelled.labels, QStringList({"03-07", "abcdefghijklm…", "2025-3-7", ""}));
  EXPECT_EQ(labelled.datasets->front().label, QStringLiteral("Titel"));
  // The row without a label still keeps its value, so labels and data stay the same length and
  // match by position.
  EXPECT_EQ(labelled.datasets->front().data, (std::vector<double>{2, 3, 1, 4}));

  // A date and a count sent as text: no numeric column, so the labels are also the values: all 0.
  const AiChartSpec texts = build("line", rows(R"([{"day":"2025-03-07","n":"4"},{"day":"2025-03-08","n":"6"}])"));
  EXPECT_EQ(*texts.labels, QStringList({"03-07", "03-08"}));
  EXPECT_EQ(texts.datasets->front().data, (std::vector<double>{0, 0}));

  // A row without columns has nothing to take labels from, and the builder throws. Code that calls
  // it directly has to expect that; in the tool path it is the dispatch that turns exceptions into
  // error payloads.
  EXPECT_ANY_THROW(build("pie", rows(R"([{}])")));
}

// Each limit is passed by the smallest useful margin: 12 rows against 10, seven columns against
// six, and a cell of 29 characters against 28, beside one of exactly 28 that must stay whole.
TEST(ReportAgentCharts, OtherTypesAreTablesOfAtMostSixColumnsAndTenRows) {
  McpRows wide;
  for (int i = 0; i < 12; ++i) {
    Json row = Json::object();
    row["a"] = i;
    row["b"] = std::string(29, 'x');
    row["c"] = std::string(28, 'y');
    row["d"] = nullptr;
    row["e"] = 1.5;
    row["f"] = true;
    row["g"] = "bortom sex";
    wide.append(row);
  }
  // Only the second row loses its c. The column must still be listed, and that row gets an empty
  // cell in its place, so the later cells do not shift to the left.
  wide[1].erase("c");
  // "Bar" shows that type names are matched by case, and "donut" that an unknown type becomes a
  // table instead of an error.
  for (const char* type : {"table", "Bar", "donut"}) {
    SCOPED_TRACE(type);
    const AiChartSpec chart = ReportAgentPayloadRepo::buildChartSpecFromRows(QString::fromLatin1(type), wide,
                                                                              QStringLiteral("T"), QStringLiteral("st"));
    EXPECT_EQ(chart.chartType, QStringLiteral("table"));
    EXPECT_EQ(chart.columns, QStringList({"a", "b", "c", "d", "e", "f"}));
    ASSERT_TRUE(chart.rows.has_value());
    ASSERT_EQ(chart.rows->size(), 10u);
    // The cut cell is 27 characters plus the ellipsis, 28 in all. A null becomes an empty text,
    // while numbers and booleans are written as text.
    EXPECT_EQ(chart.rows->at(0), QStringList({"0", QString(27, u'x') + u'…', QString(28, u'y'), "", "1.5", "true"}));
    EXPECT_EQ(chart.rows->at(1).at(2), QString()) << "a missing cell";
    // The unit passed in is dropped for a table.
    EXPECT_FALSE(chart.unit.has_value());
    // The point count is that of the rows kept, 10, not of the 12 that the query gave.
    EXPECT_EQ(ReportAgentPayloadRepo::chartCreatedPayload(chart, QStringLiteral("T"))["punkter"], 10);
  }

  const auto points = [](const char* type, const McpRows& r) {
    const AiChartSpec chart =
        ReportAgentPayloadRepo::buildChartSpecFromRows(QString::fromLatin1(type), r, QStringLiteral("T"), std::nullopt);
    return ReportAgentPayloadRepo::chartCreatedPayload(chart, QStringLiteral("Titel ä"));
  };
  // The name in the payload comes from the title argument, not from the chart, which was built
  // with the title "T". Points are the labels of a series, 1 for a metric and the rows of a table.
  EXPECT_EQ(points("bar", countRows(12)).dump(), "{\"ok\":true,\"diagram\":\"Titel ä\",\"typ\":\"bar\",\"punkter\":12}");
  EXPECT_EQ(points("metric", countRows(3))["punkter"], 1);
  EXPECT_EQ(points("table", countRows(4))["punkter"], 4);
}

// The tools through a context of the factory, on the loopback gateway.
class ReportAgentDispatchTest : public ::testing::Test {
 protected:
  // One gateway serves the whole suite. The static raw pointer owns it from release() until
  // TearDownTestSuite deletes it, and the reason for a failed start is kept so that SetUp can
  // report it in each test.
  static void SetUpTestSuite() {
    QString whyNot;
    peer = McpGatewayPeer::start(&whyNot).release();
    if (!peer) startFailure = new QString(whyNot);
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }
  void SetUp() override {
    if (!peer) { FAIL() << "the gateway peer did not start: " << startFailure->toStdString(); }
    AnalyticsReportAgentContextFactory::Options options;
    // Runs when the factory first needs a client, and reads the static peer at that time. Each
    // test has its own factory, and so its own client, on the shared gateway.
    options.makeClient = [] { return std::make_unique<McpBigQueryClient>(McpGatewayPeer::clientOptions(peer->jsonUrl())); };
    factory = std::make_unique<AnalyticsReportAgentContextFactory>(
        []() -> Task<bool> { co_return false; }, [] { return LocalJobsStats{}; }, std::move(options));
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, and then no factory was made.
    if (factory) factory->dispose();
  }

  // Each call gets a new context from the test's one factory. The clinic name also selects the
  // gateway's behaviour: "list" gives two rows, "empty" none, "failing" an error, and "echo" sends
  // back what the request held.
  ReportToolResult call(const char* clinic, const char* tool, const char* arguments) {
    ReportAgentContext context = factory->create(QString::fromLatin1(clinic), [] { return std::nullopt; });
    return runTask(dispatchReportTool(QString::fromLatin1(tool), Json::parse(arguments), std::move(context)));
  }

  static inline McpGatewayPeer* peer = nullptr;
  static inline QString* startFailure = nullptr;
  std::unique_ptr<AnalyticsReportAgentContextFactory> factory;
};

TEST_F(ReportAgentDispatchTest, EveryFailureIsAnErrorPayload) {
  struct Case {
    const char* clinic;
    const char* tool;
    const char* arguments;
    const char* error;  // the whole text, or nullptr for any text
  };
  // Blank and absent texts count as missing alike, because the arguments are trimmed first. A
  // numeric sql is not missing: it goes on to the statement check and is refused there. The
  // numeric unit gets past the query and then fails on its type; that wording is not fixed here,
  // so any text will do.
  const std::vector<Case> cases = {
      {"echo", "delete_everything", "{}", "okänt verktyg: delete_everything"},
      {"echo", "run_query", R"({"sql": "   "})", "sql saknas"},
      {"echo", "run_query", "{}", "sql saknas"},
      {"echo", "run_query", R"({"sql": 42})", "Endast läsfrågor (SELECT/WITH) är tillåtna."},
      {"echo", "create_chart", R"({"sql": "SELECT 1", "title": "  "})", "title och sql krävs"},
      {"echo", "create_chart", R"({"title": "T"})", "title och sql krävs"},
      {"empty", "create_chart", R"({"sql": "SELECT 1", "title": "T"})", "frågan gav inga rader"},
      {"one", "create_chart", R"({"sql": "SELECT 1", "title": "T", "unit": 5})", nullptr},
      {"failing", "run_query", R"({"sql": "SELECT 1"})", "Table not found: claims_latest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    const ReportToolResult result = call(c.clinic, c.tool, c.arguments);
    EXPECT_FALSE(result.chart.has_value());
    // The error must be the only key. This also guards the lookup below, since reading an absent
    // key from a const JSON object is undefined behaviour.
    ASSERT_TRUE(result.payload.is_object() && result.payload.size() == 1 && result.payload.contains("error"))
        << result.payload.dump();
    const std::string error = result.payload["error"].get<std::string>();
    if (c.error) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

// The model's SQL can hold a name from the question, and a gateway's message can quote it: the log
// keeps the failure's kind and length only, while the model still reads the message.
TEST_F(ReportAgentDispatchTest, AFailureIsLoggedByItsKindAndLengthNeverItsText) {
  struct Case {
    const char* clinic;
    const char* tool;
    const char* arguments;
    // The start of the log line only, so the length that follows is left open.
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"echoing-failure", "run_query", R"({"sql": "SELECT * FROM patients WHERE name = 'Astrid Lindqvist'"})",
       "report tool run_query failed: gateway error"},
      {"one", "create_chart", R"({"sql": "SELECT 'Astrid Lindqvist' AS total", "title": "T", "unit": 5})",
       "report tool create_chart failed: type error, message of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clinic);
    // Made inside the loop and before the call, so each case is judged by its own messages alone.
    LogCapture log;
    const ReportToolResult result = call(c.clinic, c.tool, c.arguments);
    const QString all = log.messages().join(QLatin1Char('\n'));
    EXPECT_FALSE(log.startingWith(QString::fromUtf8(c.logged)).isEmpty()) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Lindqvist"))) << all.toStdString();
    // The word comes from the gateway's message, not from the SQL, so this also catches a log that
    // strips the name but keeps the rest of the text.
    EXPECT_FALSE(all.contains(QStringLiteral("Unrecognized"))) << all.toStdString();
    ASSERT_TRUE(result.payload.contains("error"));
  }
  const ReportToolResult echoed =
      call("echoing-failure", "run_query", R"({"sql": "SELECT 'Astrid Lindqvist'"})");
  EXPECT_TRUE(QString::fromStdString(echoed.payload["error"].get<std::string>())
                  .startsWith(QStringLiteral("Unrecognized name: SELECT 'Astrid Lindqvist'")))
      << "the model reads the gateway's message to mend its SQL";
}

TEST_F(ReportAgentDispatchTest, QueriesAndChartsOnTheGateway) {
  const ReportToolResult listed = call("list", "run_query", R"({"sql": "SELECT z, a FROM t"})");
  // Columns keep the order of the query, z before a; sorted keys would put a first, and the chart
  // builder would then take its labels from another column.
  EXPECT_EQ(listed.payload.dump(), R"({"antal_rader":2,"rader":[{"z":1,"a":"x"},{"z":2,"a":"y"}]})");
  EXPECT_FALSE(listed.chart.has_value());

  const ReportToolResult metric =
      call("one", "create_chart", R"({"sql": "SELECT COUNT(*) AS total", "title": " Antal ", "chart_type": "metric", "unit": "st"})");
  // The spaces around the title are trimmed before it reaches the payload.
  EXPECT_EQ(metric.payload.dump(), R"({"ok":true,"diagram":"Antal","typ":"metric","punkter":1})");
  ASSERT_TRUE(metric.chart.has_value());
  EXPECT_EQ(metric.chart->value, 7.0);
  EXPECT_EQ(metric.chart->unit, QStringLiteral("st"));

  const ReportToolResult bar = call("list", "create_chart", R"({"sql": "SELECT z, a FROM t", "title": "Per dag"})");
  ASSERT_TRUE(bar.chart.has_value());
  EXPECT_EQ(bar.chart->chartType, QStringLiteral("bar")) << "the default type";
  EXPECT_EQ(*bar.chart->labels, QStringList({"1", "2"})) << "no numeric column beside the labels";
  // Column a is text, so z serves as both labels and values: "1" and "2" on the axis, 1 and 2 as
  // data. This is the same fallback that gives zeros when the label column holds dates.
  EXPECT_EQ(bar.chart->datasets->front().data, (std::vector<double>{1, 2}));
}

// Model-written SQL goes out only through the client's checks and only for the context's clinic.
TEST_F(ReportAgentDispatchTest, ARefusedStatementNeverReachesTheGateway) {
  EXPECT_EQ(call("echo", "run_query", R"({"sql": "DROP TABLE claims_latest"})").payload["error"],
            "Endast läsfrågor (SELECT/WITH) är tillåtna.");
  // The text begins with SELECT, so a check of the first word alone would let it through; the
  // second statement after the semicolon has to be refused too.
  EXPECT_TRUE(call("echo", "run_query", R"({"sql": "SELECT 1; DROP TABLE claims_latest"})").payload.contains("error"));
  // A clinic_id among the model's arguments must have no effect: the echoed request carries the
  // clinic of the context. This call has to stay after the two refusals, since its request number
  // of 1 is what shows that neither of them was sent.
  const Json echoed = call("echo", "run_query", R"({"sql": "SELECT 1", "clinic_id": "someoneElse"})").payload;
  ASSERT_TRUE(echoed.contains("rader")) << echoed.dump();
  EXPECT_EQ(echoed["rader"][0]["request_id"], 1) << "the first request the gateway saw";
  EXPECT_EQ(echoed["rader"][0]["clinic_id"], "echo");
}

// Adds a gateway and a storage environment to the emulator's database, all made anew for each
// test, so that the compliance repository can run against real clients.
class ReportAgentContextFactoryTest : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A fatal assertion only returns from the function it is in, so a failed base SetUp has to be
    // noticed here before going on.
    if (HasFatalFailure()) return;
    QString whyNot;
    peer = McpGatewayPeer::start(&whyNot);
    if (!peer) { FAIL() << "the gateway peer did not start: " << whyNot.toStdString(); }
  }

  // Call this after SetUp, as it reads the peer's address at once and copies it into the lambda.
  // The database and storage pointers are borrowed from the fixture, which outlives the factories
  // local to the test bodies.
  AnalyticsReportAgentContextFactory::Options options() {
    AnalyticsReportAgentContextFactory::Options o;
    o.makeClient = [url = peer->jsonUrl()] { return std::make_unique<McpBigQueryClient>(McpGatewayPeer::clientOptions(url)); };
    o.complianceRepo.database = db.get();
    o.complianceRepo.storage = storage.client.get();
    return o;
  }

  std::unique_ptr<McpGatewayPeer> peer;
  StorageTestEnv storage;
};

TEST_F(ReportAgentContextFactoryTest, MakesItsClientAndRepositoryOnFirstUseAndSharesThem) {
  // The promise is started but not finished, so every evaluation that awaits it stays suspended
  // until the test opens the gate. That is how two calls are made to overlap without relying on
  // timing.
  auto gate = std::make_shared<QPromise<bool>>();
  gate->start();
  int tolbekAsked = 0;
  // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame, so
  // the object that is called must exist for as long as the body reads them.
  auto waitForGate = [gate, &tolbekAsked]() -> Task<bool> {
    ++tolbekAsked;
    QFuture<bool> future = gate->future();
    const bool tolbek = co_await future;
    co_return tolbek;
  };
  AnalyticsReportAgentContextFactory factory(waitForGate, [] { return LocalJobsStats{}; }, options());
  const ReportAgentContext context = factory.create(QStringLiteral("claims-empty"), [] {
    return std::optional(dashboard(AnalyticsOverview{}, AnalyticsClaimsSummary{10, 9, 1}));
  });
  // Neither making the factory nor making a context creates anything; only a tool call does.
  EXPECT_FALSE(factory.hasClient());
  EXPECT_EQ(factory.complianceRepo(), nullptr);

  std::optional<ReportToolResult> first, second;
  // Starts a call without waiting for it. The lambda captures nothing: the task and the target are
  // parameters and so live in the coroutine's frame, which goes on after the returned Task is
  // dropped. The target must outlive the call, so both results are declared before it.
  auto collect = [](Task<ReportToolResult> task, std::optional<ReportToolResult>* into) -> Task<void> {
    *into = co_await std::move(task);
  };
  collect(dispatchReportTool(QStringLiteral("get_compliance_summary"), Json::object(), context), &first);
  // The first call has already run up to the gate by now, so the repository exists although no
  // result does.
  const ComplianceRepo* repo = factory.complianceRepo();
  ASSERT_NE(repo, nullptr);
  collect(dispatchReportTool(QStringLiteral("get_compliance_summary"), Json::object(), context), &second);
  EXPECT_EQ(factory.complianceRepo(), repo) << "one repository for overlapping calls";
  // Only the repository is shared; each evaluation asks for the setting itself.
  EXPECT_EQ(tolbekAsked, 2);
  // The result has to be added before finish(), as a finished promise takes no more results, and
  // finish() is what lets the awaiting calls resume.
  gate->addResult(false);
  gate->finish();
  ASSERT_TRUE(spinUntil([&] { return first && second; }));
  for (const ReportToolResult* result : {&*first, &*second}) {
    EXPECT_TRUE(result->payload.contains("poäng")) << result->payload.dump();
  }
  EXPECT_TRUE(factory.hasClient()) << "the repository queries through the factory's client";

  // The context is still held and used after this. A late tool call must end in an error payload,
  // not in an exception or a call that hangs.
  factory.dispose();
  const ReportToolResult afterDispose =
      runTask(dispatchReportTool(QStringLiteral("run_query"), Json::parse(R"({"sql": "SELECT 1"})"), context));
  EXPECT_TRUE(afterDispose.payload.contains("error")) << "the client is closed";
}

TEST_F(ReportAgentContextFactoryTest, AFailingEvaluationIsAnErrorPayload) {
  AnalyticsReportAgentContextFactory factory(
      []() -> Task<bool> {
        throw std::runtime_error("no settings");
        // Not reached, but it makes the lambda a coroutine. Without it the lambda would be a plain
        // function that throws when called, and not a task that fails when awaited.
        co_return false;
      },
      [] { return LocalJobsStats{}; }, options());
  const ReportAgentContext context = factory.create(QStringLiteral("claims-empty"), [] { return std::nullopt; });
  const ReportToolResult result =
      runTask(dispatchReportTool(QStringLiteral("get_compliance_summary"), Json::object(), context));
  // The same fixed text as for an absent report; the exception's own "no settings" does not reach
  // the model.
  EXPECT_EQ(result.payload.dump(), "{\"error\":\"kunde inte utvärdera regelefterlevnad just nu\"}");
  factory.dispose();
}

TEST(ReportAgentContextFactory, ClaimsCacheFromTheDashboardSummary) {
  const std::optional<ClaimsCacheStats> stats =
      AnalyticsReportAgentContextFactory::claimsCacheFor(dashboard(std::nullopt, AnalyticsClaimsSummary{50, 44, 6}));
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->submitted, 50);
  EXPECT_EQ(stats->approved, 44);
  EXPECT_EQ(stats->errors, 6);
  // Without a claims summary there is no cache at all, which is not the same as a cache of zeros.
  EXPECT_FALSE(AnalyticsReportAgentContextFactory::claimsCacheFor(dashboard(AnalyticsOverview{})).has_value());
  EXPECT_FALSE(AnalyticsReportAgentContextFactory::claimsCacheFor(std::nullopt).has_value());
}

TEST(ReportAgentContextFactory, APageWithoutQuestionsMakesNothingOnTheWayOut) {
  AnalyticsReportAgentContextFactory factory([]() -> Task<bool> { co_return false; }, [] { return LocalJobsStats{}; });
  const ReportAgentContext context = factory.create(QStringLiteral("c1"), [] { return std::nullopt; });
  EXPECT_EQ(context.clinicId, QStringLiteral("c1"));
  // Disposing must cope with a client and a repository that were not made, and must not make them
  // just to close them.
  factory.dispose();
  EXPECT_FALSE(factory.hasClient());
  EXPECT_EQ(factory.complianceRepo(), nullptr);
}

}  // namespace report_agent_tools_test
