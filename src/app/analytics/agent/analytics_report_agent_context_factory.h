// Makes the report agent's contexts for the analytics page. The factory owns one analytics
// gateway client and one compliance repository, each made on first use and shared by every
// context it makes; dispose() (when the page goes) disposes the repository, then closes the
// client. Contexts read the page's figures through the function they are given, so they always
// see the current ones.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "analytics/agent/report_agent_context.h"
#include "audits/compliance_repo.h"
#include "jobs/local_jobs_stats.h"

// Construction seams of AnalyticsReportAgentContextFactory; an empty member takes its default.
struct AnalyticsReportAgentContextFactoryOptions {
  ComplianceRepoFields::ClientFactory makeClient;  // default: a client with the gateway's defaults
  ComplianceRepoOptions complianceRepo;            // the repository's database and storage
};

class AnalyticsReportAgentContextFactory {
 public:
  using DashboardDataSource = std::function<std::optional<AnalyticsDashboardData>()>;

  using Options = AnalyticsReportAgentContextFactoryOptions;

  explicit AnalyticsReportAgentContextFactory(
      ComplianceRepo::TolbekIntegrationTest isTolbekIntegration = &AnalyticsReportAgentContextFactory::_isTolbekIntegration,
      ComplianceRepo::LocalJobsStatsSource localJobsStats = &currentLocalJobsStats,
      Options options = {});
  AnalyticsReportAgentContextFactory(const AnalyticsReportAgentContextFactory&) = delete;
  AnalyticsReportAgentContextFactory& operator=(const AnalyticsReportAgentContextFactory&) = delete;

  ReportAgentContext create(QString clinicId, DashboardDataSource dashboardData);
  void dispose();

  // The dashboard's 30-day claim counts; none without data or without a claims summary.
  static std::optional<ClaimsCacheStats> claimsCacheFor(const std::optional<AnalyticsDashboardData>& data);
  // The local pipeline's jobs now.
  static Task<bool> _isTolbekIntegration();

  // The gateway client, made on first use.
  std::shared_ptr<McpBigQueryClient> _mcp();
  // What has been made so far (none before first use).
  bool hasClient() const;
  const ComplianceRepo* complianceRepo() const;

  // The client, the repository and the seams, shared with the contexts made here.
  struct State;

 private:
  std::shared_ptr<State> _state;
};
