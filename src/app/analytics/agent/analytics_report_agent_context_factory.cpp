/*
 * Builds report agent contexts whose query and compliance callbacks work on one shared State. A
 * callback asks that State for the gateway client or the compliance repository, which is created
 * at that moment if it does not exist yet. Queries pass their rows and errors straight through,
 * while a failed compliance evaluation is logged and becomes an empty result. The callbacks hold
 * the State by shared pointer, so they do not depend on the factory object staying alive.
 */
#include "analytics/agent/analytics_report_agent_context_factory.h"

#include "analytics/analytics_log.h"
#include "base/async/stream.h"
#include "cloud/analytics_gateway/mcp_big_query_client.h"

// The constructor fills this aggregate by position, so the member order must match the list there.
struct AnalyticsReportAgentContextFactory::State {
  ComplianceRepo::TolbekIntegrationTest isTolbek;
  ComplianceRepo::LocalJobsStatsSource localJobsStats;
  Options options;
  std::shared_ptr<McpBigQueryClient> client;
  std::shared_ptr<ComplianceRepo> complianceRepo;

  std::shared_ptr<McpBigQueryClient> mcp() {
    if (!client) {
      client = options.makeClient ? std::shared_ptr<McpBigQueryClient>(options.makeClient())
                                  : std::make_shared<McpBigQueryClient>();
    }
    return client;
  }

  // Made and kept in one step, before anything is awaited, so overlapping calls share it.
  std::shared_ptr<ComplianceRepo> repo() {
    if (!complianceRepo) {
      // Calling mcp() here means that making the repository also makes the client, and that both
      // queries and compliance go through the same one.
      complianceRepo = std::make_shared<ComplianceRepo>(mcp(), isTolbek, localJobsStats, ComplianceEngine(),
                                                        options.complianceRepo);
    }
    return complianceRepo;
  }
};

namespace {

using State = std::shared_ptr<AnalyticsReportAgentContextFactory::State>;

Task<McpRows> runQueryThrough(State state, QString sql, QString clinicId, int rowLimit) {
  // The local pointer keeps the client alive while the query is suspended.
  const std::shared_ptr<McpBigQueryClient> client = state->mcp();
  Task<McpRows> querying = client->runQuery(std::move(sql), std::move(clinicId), rowLimit);
  McpRows rows = co_await std::move(querying);
  co_return rows;
}

Task<std::optional<ComplianceReport>> evaluateCompliance(State state, QString clinicId,
                                                         AnalyticsReportAgentContextFactory::DashboardDataSource data) {
  const std::shared_ptr<ComplianceRepo> repo = state->repo();
  try {
    // The dashboard is read when the evaluation starts, not when the context was created. An empty
    // data function counts as no data.
    const std::optional<ClaimsCacheStats> claims =
        AnalyticsReportAgentContextFactory::claimsCacheFor(data ? data() : std::nullopt);
    Task<ComplianceReport> evaluating = repo->evaluate(clinicId, claims);
    ComplianceReport report = co_await std::move(evaluating);
    co_return report;
  } catch (...) {
    qCDebug(lcAnalytics).noquote() << QStringLiteral("compliance evaluation for the report agent failed: ") +
                                          describeError(std::current_exception());
  }
  co_return std::nullopt;
}

}  // namespace

AnalyticsReportAgentContextFactory::AnalyticsReportAgentContextFactory(
    ComplianceRepo::TolbekIntegrationTest isTolbekIntegration, ComplianceRepo::LocalJobsStatsSource localJobsStats,
    Options options)
    : _state(std::make_shared<State>(State{std::move(isTolbekIntegration), std::move(localJobsStats),
                                           std::move(options), nullptr, nullptr})) {}

ReportAgentContext AnalyticsReportAgentContextFactory::create(QString clinicId, DashboardDataSource dashboardData) {
  ReportAgentContext context;
  context.clinicId = clinicId;
  // Captures the State instead of `this`. The clinic id comes from the caller of the query, not
  // from the context.
  context.runQuery = [state = _state](QString sql, QString queryClinicId, int rowLimit) {
    return runQueryThrough(state, std::move(sql), std::move(queryClinicId), rowLimit);
  };
  context.dashboardData = dashboardData;
  context.complianceReport = [state = _state, clinicId, dashboardData]() {
    return evaluateCompliance(state, clinicId, dashboardData);
  };
  return context;
}

void AnalyticsReportAgentContextFactory::dispose() {
  // The repository goes first because it uses the client. The null checks keep dispose() from
  // creating either one just to close it.
  if (_state->complianceRepo) _state->complianceRepo->dispose();
  if (_state->client) _state->client->dispose();
}

std::optional<ClaimsCacheStats> AnalyticsReportAgentContextFactory::claimsCacheFor(
    const std::optional<AnalyticsDashboardData>& data) {
  if (!data || !data->claimsSummary()) return std::nullopt;
  const AnalyticsClaimsSummary& summary = *data->claimsSummary();
  // Filled by position: submitted, validated, errors. Counts of 40, 36 and 4 become {40, 36, 4}.
  return ClaimsCacheStats{int(summary.submittedCount), int(summary.validatedCount), int(summary.errorCount)};
}

Task<bool> AnalyticsReportAgentContextFactory::_isTolbekIntegration() {
  Task<bool> asking = ComplianceRepo::_isTolbekIntegration();
  const bool tolbek = co_await std::move(asking);
  co_return tolbek;
}

std::shared_ptr<McpBigQueryClient> AnalyticsReportAgentContextFactory::_mcp() { return _state->mcp(); }

bool AnalyticsReportAgentContextFactory::hasClient() const { return _state->client != nullptr; }

const ComplianceRepo* AnalyticsReportAgentContextFactory::complianceRepo() const { return _state->complianceRepo.get(); }
