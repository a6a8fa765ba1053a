/*
 * Builds the JSON maps that answer the report agent's tools, and turns query rows into a chart.
 * The builders are static and keep no state; the overview and compliance ones answer missing input
 * through error(), so the caller gets a map either way. buildChartSpecFromRows splits by chart
 * type, and each path reads the first row, so the rows must not be empty. chartCreatedPayload then
 * tells the model how large the finished chart is.
 */
#include "analytics/agent/report_agent_payload_repo.h"

#include <cmath>

#include "base/errors/format_error.h"
#include "base/text/text_fmt.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kTableColumns = 6;
constexpr int kTableRows = 10;
constexpr int kCellLength = 28;
constexpr int kLabelLength = 14;
constexpr int kPieRows = 8;
constexpr int kSeriesRows = 24;
constexpr int kFailingTitles = 6;

QString toQ(const std::string& text) { return QString::fromStdString(text); }
std::string toStd(const QString& text) { return text.toStdString(); }

// The value's text: a text as it is, empty when null or missing, anything else as JSON.
QString textForm(const Json* value) {
  if (value == nullptr || value->is_null()) return QString();
  // A string must not reach dump(), which would wrap it in quotes and escape characters in it. The
  // number 42 dumps as plain 42.
  if (value->is_string()) return toQ(value->get<std::string>());
  return toQ(value->dump());
}

const Json* cell(const McpRow& row, const std::string& column) {
  if (!row.is_object()) return nullptr;
  const auto it = row.find(column);
  return it == row.end() ? nullptr : &*it;
}

// ordered_json iterates in insertion order, so the first name is the row's first key. The choice
// of label column rests on this.
std::vector<std::string> columnsOf(const McpRow& row) {
  std::vector<std::string> columns;
  if (!row.is_object()) return columns;
  for (const auto& [key, value] : row.items()) columns.push_back(key);
  return columns;
}

// "2025-03-07…" → "03-07".
std::optional<QString> monthAndDay(const QString& text) {
  if (text.size() < 10) return std::nullopt;
  // Only digits and dashes are checked, not the calendar: "2025-13-40" would give "13-40".
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text.at(i) < u'0' || text.at(i) > u'9') return std::nullopt;
  if (text.at(4) != u'-' || text.at(7) != u'-') return std::nullopt;
  return text.mid(5, 5);
}

// The first row fixes the columns of the whole table: a later row that lacks one gets an empty
// cell, and keys found only in later rows are left out.
AiChartSpec tableChart(const McpRows& rows, const QString& title) {
  AiChartSpec chart;
  chart.chartType = QStringLiteral("table");
  chart.title = title;
  std::vector<std::string> columns = columnsOf(rows.first());
  // Without the size test, resize would pad a narrow table with empty column names.
  if (columns.size() > size_t(kTableColumns)) columns.resize(kTableColumns);
  QStringList headings;
  for (const std::string& column : columns) headings.append(toQ(column));
  std::vector<QStringList> cells;
  for (qsizetype i = 0; i < rows.size() && i < kTableRows; ++i) {
    QStringList line;
    for (const std::string& column : columns)
      line.append(text_fmt::ellipsizeToLength(textForm(cell(rows.at(i), column)), kCellLength));
    cells.push_back(line);
  }
  chart.columns = headings;
  chart.rows = std::move(cells);
  return chart;
}

}  // namespace

Json ReportAgentPayloadRepo::error(const QString& text) {
  Json payload = Json::object();
  payload["error"] = toStd(text);
  return payload;
}

Json ReportAgentPayloadRepo::overviewPayload(const std::optional<AnalyticsDashboardData>& data) {
  if (!data || !data->overview()) return error(QStringLiteral("ingen översiktsdata — uppdatera rapporten först"));
  const AnalyticsOverview& o = *data->overview();
  Json payload = Json::object();
  payload["fönster_dagar"] = o.windowDays == 0 ? qint64(30) : o.windowDays;
  payload["aktiva_patienter"] = o.activePatients;
  payload["nya_patienter"] = o.newPatientsThisPeriod;
  payload["bokningar"] = o.bookingsThisPeriod;
  payload["bokningar_nästa_7d"] = o.bookingsNext7d;
  payload["avbokningar"] = o.cancelledThisPeriod;
  payload["fakturor"] = o.invoicesThisPeriod;
  payload["debiterat_sek"] = qint64(std::llround(o.billedThisPeriod));
  payload["inbetalt_sek"] = qint64(std::llround(o.collectedThisPeriod));
  // Without a claims summary the three keys are left out rather than written as zeros.
  if (const std::optional<AnalyticsClaimsSummary>& claims = data->claimsSummary()) {
    payload["fk_skickade"] = claims->submittedCount;
    payload["fk_godkända"] = claims->validatedCount;
    payload["fk_fel"] = claims->errorCount;
  }
  return payload;
}

Json ReportAgentPayloadRepo::complianceSummaryPayload(const std::optional<ComplianceReport>& report) {
  if (!report) return error(QStringLiteral("kunde inte utvärdera regelefterlevnad just nu"));
  Json failing = Json::array();
  for (const ComplianceCheckResult& r : report->results()) {
    // The status test comes before the cap, so the cap counts failing items only. With 9 failures
    // the list holds 6 titles, while the count below still says 9.
    if (r.status != ComplianceStatus::fail) continue;
    if (failing.size() >= size_t(kFailingTitles)) break;
    failing.push_back(toStd(r.item.title));
  }
  Json payload = Json::object();
  payload["poäng"] = report->score();
  payload["godkända"] = report->countOf(ComplianceStatus::pass);
  payload["varningar"] = report->countOf(ComplianceStatus::warn);
  payload["underkända"] = report->countOf(ComplianceStatus::fail);
  payload["brister"] = std::move(failing);
  return payload;
}

Json ReportAgentPayloadRepo::chartCreatedPayload(const AiChartSpec& chart, const QString& title) {
  qint64 points = 0;
  // Counts what the chart holds, not what the query returned: a pie built from 30 rows reports 8.
  // An empty dataset list falls through to the table rows.
  if (chart.datasets && !chart.datasets->empty()) {
    points = qint64(chart.datasets->front().data.size());
  } else if (chart.rows) {
    points = qint64(chart.rows->size());
  } else {
    points = chart.value ? 1 : 0;
  }
  Json payload = Json::object();
  payload["ok"] = true;
  payload["diagram"] = toStd(title);
  payload["typ"] = toStd(chart.chartType);
  payload["punkter"] = points;
  return payload;
}

std::optional<double> ReportAgentPayloadRepo::_firstNumeric(const McpRow& row) {
  if (!row.is_object()) return std::nullopt;
  // Digits sent as text and booleans do not count: {"a": "7", "b": true, "c": 3} gives 3.
  for (const auto& [key, value] : row.items())
    if (value.is_number()) return value.get<double>();
  return std::nullopt;
}

AiChartSpec ReportAgentPayloadRepo::buildChartSpecFromRows(const QString& chartType, const McpRows& rows,
                                                           const QString& title, const std::optional<QString>& unit) {
  if (chartType == QStringLiteral("metric")) {
    AiChartSpec chart;
    chart.chartType = chartType;
    chart.title = title;
    // With no number in the first row the metric shows the row count, so 12 rows of plain text
    // give 12.
    chart.value = _firstNumeric(rows.first()).value_or(double(rows.size()));
    chart.unit = unit;
    return chart;
  }
  const bool series = chartType == QStringLiteral("pie") || chartType == QStringLiteral("bar") ||
                      chartType == QStringLiteral("line");
  if (!series) return tableChart(rows, title);

  const McpRow& first = rows.first();
  const std::vector<std::string> columns = columnsOf(first);
  if (columns.empty()) throw TypeError(QStringLiteral("the first row has no columns"));
  const std::string& labelColumn = columns.front();
  // Falls back to the label column when no later column is a number in the first row, so a single
  // numeric column gives both labels and values. The search starts at 1, which keeps a numeric
  // first column as the label: {"year": 2024, "n": 5} plots 5 under "2024".
  std::string valueColumn = labelColumn;
  for (size_t i = 1; i < columns.size(); ++i) {
    if (first.at(columns[i]).is_number()) {
      valueColumn = columns[i];
      break;
    }
  }

  const qsizetype keep = chartType == QStringLiteral("pie") ? kPieRows : kSeriesRows;
  // Keeps the end of the result, so rows sorted by rising date show the latest days. A pie of 30
  // rows starts at index 22; with 5 rows qMax turns -3 into 0.
  const qsizetype from = qMax<qsizetype>(0, rows.size() - keep);
  QStringList labels;
  std::vector<double> values;
  for (qsizetype i = from; i < rows.size(); ++i) {
    const QString label = textForm(cell(rows.at(i), labelColumn));
    labels.append(monthAndDay(label).value_or(text_fmt::ellipsizeToLength(label, kLabelLength)));
    const Json* value = cell(rows.at(i), valueColumn);
    // A missing or non-numeric value plots as 0 instead of being skipped, which keeps values and
    // labels equally long.
    values.push_back(value != nullptr && value->is_number() ? value->get<double>() : 0.0);
  }

  AiChartSpec chart;
  chart.chartType = chartType;
  chart.title = title;
  chart.labels = labels;
  chart.datasets = std::vector<AiChartDataset>{AiChartDataset{unit.value_or(title), std::move(values)}};
  chart.unit = unit;
  return chart;
}
