// The maps that the report agent's tools answer the model with (Swedish keys, in the order the
// model reads them), and the chart built from a query's rows.
#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "analytics/ai_chart_answer.h"
#include "analytics/analytics_dashboard_data.h"
#include "audits/compliance_model.h"
#include "cloud/analytics_gateway/mcp_big_query_client.h"

// The first element of a list; none when it is empty.
template <typename T>
std::optional<T> firstOrNull(const QList<T>& list) {
  if (list.isEmpty()) return std::nullopt;
  return list.first();
}

class ReportAgentPayloadRepo {
 public:
  using Json = nlohmann::ordered_json;

  // {"error": text}
  static Json error(const QString& text);
  // The period's key figures and, with a claims summary, its three counts; the error payload
  // "ingen översiktsdata — uppdatera rapporten först" without data or overview.
  static Json overviewPayload(const std::optional<AnalyticsDashboardData>& data);
  // Score, counts per status and the titles of the first 6 failing items; the error payload
  // "kunde inte utvärdera regelefterlevnad just nu" without a report.
  static Json complianceSummaryPayload(const std::optional<ComplianceReport>& report);
  // {"ok": true, "diagram": title, "typ": chart type, "punkter": the number of points}.
  static Json chartCreatedPayload(const AiChartSpec& chart, const QString& title);

  // The chart of `chartType` over `rows` (never empty): "metric" shows the first number of the
  // first row (else the row count); "pie", "bar" and "line" take the first column as labels and
  // the first numeric column as values over the last 8 (pie) or 24 rows; anything else is a
  // table of at most 6 columns and 10 rows. TypeError when the first row has no columns.
  static AiChartSpec buildChartSpecFromRows(const QString& chartType, const McpRows& rows, const QString& title,
                                            const std::optional<QString>& unit);
  // The first value of the row, in column order, that is a number.
  static std::optional<double> _firstNumeric(const McpRow& row);
};
