// Runs one tool call of the report agent by name. Never fails: a refused or failed call answers
// the model with {"error": text} so that it can try again or answer with what it has. Queries
// run only through the context's runner, for the context's clinic: the model can name neither
// the clinic nor anything but a read query (the gateway client refuses other statements before
// anything is sent).
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include "analytics/agent/report_agent_context.h"
#include "base/async/task.h"

// get_clinic_overview, run_query, create_chart or get_compliance_summary.
Task<ReportToolResult> dispatchReportTool(QString name, nlohmann::ordered_json arguments, ReportAgentContext context);

// "sql" trimmed; "sql saknas" when empty; else the rows (row limit 200) compacted for the model.
Task<ReportToolResult> _runQuery(nlohmann::ordered_json arguments, ReportAgentContext context);
// "title" and "sql" required; the rows (row limit 400) as a chart of "chart_type" (default "bar").
Task<ReportToolResult> _createChart(nlohmann::ordered_json arguments, ReportAgentContext context);
Task<ReportToolResult> _complianceSummary(ReportAgentContext context);
