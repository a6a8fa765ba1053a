// What the report agent's tools see of one clinic, and what one tool call answers.
#pragma once

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "analytics/ai_chart_answer.h"
#include "analytics/analytics_dashboard_data.h"
#include "audits/compliance_model.h"
#include "base/async/task.h"
#include "cloud/analytics_gateway/mcp_big_query_client.h"

// The answer of one tool call: the payload goes to the model JSON-encoded; the chart is set only
// by a successful create_chart.
struct ReportToolResult {
  nlohmann::ordered_json payload;
  std::optional<AiChartSpec> chart;
};

struct ReportAgentContext {
  static constexpr int kDefaultRowLimit = 200;

  // Runs one read-only query through the gateway (sql, clinicId, rowLimit).
  using QueryRunner = std::function<Task<McpRows>(QString sql, QString clinicId, int rowLimit)>;

  QString clinicId;
  QueryRunner runQuery;
  // The figures the analytics page shows at this moment; none before the first load.
  std::function<std::optional<AnalyticsDashboardData>()> dashboardData;
  // The clinic's compliance evaluation; none when it fails.
  std::function<Task<std::optional<ComplianceReport>>()> complianceReport;
};
