/*
 * Picks the tool that matches the model's call, runs it and turns whatever it throws into an error
 * payload. dispatchReportTool wraps runTool in the one try block here, so the tools themselves may
 * throw freely. Each tool reads its arguments leniently, awaits the callbacks of the context it
 * was given and shapes the answer through ReportAgentPayloadRepo or compactRowsForModel. Arguments
 * and context are passed by value because a coroutine's reference parameters could dangle once it
 * suspends.
 */
#include "analytics/agent/report_tool_dispatch.h"

#include "analytics/agent/report_agent_payload_repo.h"
#include "analytics/analytics_log.h"
#include "base/async/stream.h"
#include "base/errors/format_error.h"
#include "cloud/analytics_gateway/mcp_exception.h"
#include "cloud/analytics_gateway/mcp_rows_for_model.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kChartRowLimit = 400;

// The argument's text: empty when absent or null, a text as it is, anything else as JSON.
QString argumentText(const Json& arguments, const char* key) {
  if (!arguments.is_object()) return QString();
  const auto it = arguments.find(key);
  if (it == arguments.end() || it->is_null()) return QString();
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

// What kind of failure a tool call ended in, for the log. The failure's text stays out of the log:
// a gateway's message can echo the model's SQL, and that can hold a name from the question.
QString toolFailureKind(const std::exception_ptr& error) {
  try {
    // Handlers are tried in order, so the specific kinds stand before std::exception, which would
    // otherwise take any of them derived from it.
    std::rethrow_exception(error);
  } catch (const McpException& e) {
    return e.code() ? QStringLiteral("gateway error %1").arg(*e.code()) : QStringLiteral("gateway error");
  } catch (const TypeError&) {
    return QStringLiteral("type error");
  } catch (const FormatError&) {
    return QStringLiteral("format error");
  } catch (const std::exception&) {
    return QStringLiteral("failure");
  } catch (...) {
    return QStringLiteral("unknown failure");
  }
}

ReportToolResult payloadOnly(Json payload) { return ReportToolResult{std::move(payload), std::nullopt}; }

Task<ReportToolResult> runTool(QString name, Json arguments, ReportAgentContext context) {
  if (name == QStringLiteral("get_clinic_overview")) {
    const std::optional<AnalyticsDashboardData> data =
        context.dashboardData ? context.dashboardData() : std::optional<AnalyticsDashboardData>();
    co_return payloadOnly(ReportAgentPayloadRepo::overviewPayload(data));
  }
  if (name == QStringLiteral("run_query")) {
    Task<ReportToolResult> running = _runQuery(std::move(arguments), std::move(context));
    ReportToolResult result = co_await std::move(running);
    co_return result;
  }
  if (name == QStringLiteral("create_chart")) {
    Task<ReportToolResult> charting = _createChart(std::move(arguments), std::move(context));
    ReportToolResult result = co_await std::move(charting);
    co_return result;
  }
  if (name == QStringLiteral("get_compliance_summary")) {
    Task<ReportToolResult> summarising = _complianceSummary(std::move(context));
    ReportToolResult result = co_await std::move(summarising);
    co_return result;
  }
  // An unknown name is answered like a refused call, with the name in the text, so the model can
  // see what it asked for.
  co_return payloadOnly(ReportAgentPayloadRepo::error(QStringLiteral("okänt verktyg: ") + name));
}

}  // namespace

Task<ReportToolResult> dispatchReportTool(QString name, Json arguments, ReportAgentContext context) {
  QString failure;
  QString kind;
  try {
    // The name is copied, not moved, because the log line below still needs it. The await must
    // stay inside the try block: a failure inside the tool surfaces there.
    Task<ReportToolResult> running = runTool(name, std::move(arguments), std::move(context));
    ReportToolResult result = co_await std::move(running);
    co_return result;
  } catch (const McpException& e) {
    // A gateway failure carries its own message for the model; other failures go through
    // describeError. The model gets the full text, the log only its kind and length.
    failure = e.mcpMessage();
    kind = toolFailureKind(std::current_exception());
  } catch (...) {
    failure = describeError(std::current_exception());
    kind = toolFailureKind(std::current_exception());
  }
  qCDebug(lcAnalytics).noquote()
      << QStringLiteral("report tool %1 failed: %2, message of %3 characters").arg(name, kind).arg(failure.size());
  co_return payloadOnly(ReportAgentPayloadRepo::error(failure));
}

Task<ReportToolResult> _runQuery(Json arguments, ReportAgentContext context) {
  const QString sql = argumentText(arguments, "sql").trimmed();
  // Text of blanks alone counts as missing after the trim, so no query is sent for it.
  if (sql.isEmpty()) co_return payloadOnly(ReportAgentPayloadRepo::error(QStringLiteral("sql saknas")));
  Task<McpRows> querying = context.runQuery(sql, context.clinicId, ReportAgentContext::kDefaultRowLimit);
  const McpRows rows = co_await std::move(querying);
  co_return payloadOnly(compactRowsForModel(rows));
}

Task<ReportToolResult> _createChart(Json arguments, ReportAgentContext context) {
  const QString sql = argumentText(arguments, "sql").trimmed();
  const QString title = argumentText(arguments, "title").trimmed();
  QString chartType = argumentText(arguments, "chart_type");
  // The default covers only an absent or null type: an empty text stays empty and ends as a table.
  // The contains test must come before the brackets, which on a mutable JSON object would insert a
  // null under the missing key.
  if (!arguments.is_object() || !arguments.contains("chart_type") || arguments["chart_type"].is_null())
    chartType = QStringLiteral("bar");
  if (sql.isEmpty() || title.isEmpty())
    co_return payloadOnly(ReportAgentPayloadRepo::error(QStringLiteral("title och sql krävs")));

  Task<McpRows> querying = context.runQuery(sql, context.clinicId, kChartRowLimit);
  const McpRows rows = co_await std::move(querying);
  // The chart builder reads the first row without checking, so an empty result has to stop here.
  if (rows.isEmpty()) co_return payloadOnly(ReportAgentPayloadRepo::error(QStringLiteral("frågan gav inga rader")));

  std::optional<QString> unit;
  const auto unitValue = arguments.find("unit");
  // Unlike sql and title, a unit that is not text is refused instead of being converted: a unit of
  // 5 throws TypeError, which dispatchReportTool turns into an error payload. This happens after
  // the query has run.
  if (unitValue != arguments.end() && !unitValue->is_null()) {
    if (!unitValue->is_string())
      throw TypeError(QStringLiteral("unit is a %1, not text").arg(QString::fromLatin1(unitValue->type_name())));
    unit = QString::fromStdString(unitValue->get<std::string>());
  }
  AiChartSpec chart = ReportAgentPayloadRepo::buildChartSpecFromRows(chartType, rows, title, unit);
  Json payload = ReportAgentPayloadRepo::chartCreatedPayload(chart, title);
  co_return ReportToolResult{std::move(payload), std::move(chart)};
}

Task<ReportToolResult> _complianceSummary(ReportAgentContext context) {
  std::optional<ComplianceReport> report;
  // Without the callback the report stays empty and yields the same error payload as a failed
  // evaluation.
  if (context.complianceReport) {
    Task<std::optional<ComplianceReport>> evaluating = context.complianceReport();
    report = co_await std::move(evaluating);
  }
  co_return payloadOnly(ReportAgentPayloadRepo::complianceSummaryPayload(report));
}
