// The compliance repository: gathers everything the compliance engine needs for one clinic
// (clinics/{clinicId}, the clinic id being the signed-in user's id), evaluates it and stores the
// clinic's attestations. One evaluation reads four sources at the same time (patients, journal
// delivery when the clinic uses Tolbek, claim statistics through the analytics gateway, the stored
// attestations), adds the local job statistics and the dashboard's 30-day claim figures that the
// caller passes, and scores them. A source that cannot be read makes its checks unknown; only a
// failing Tolbek test fails the evaluation. Nothing is cached between evaluations, and two
// evaluations may overlap.
//
// The gateway client: a given one is used and never closed (its giver owns it); without one the
// repository makes its own on first use and dispose() closes that one.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "audits/compliance_engine.h"
#include "audits/compliance_model.h"
#include "audits/compliance_repo_attestations.h"
#include "audits/compliance_repo_claims.h"
#include "audits/compliance_repo_fields.h"
#include "audits/compliance_repo_input_fetchers.h"
#include "audits/compliance_stats.h"
#include "base/async/task.h"

class FsDatabase;
class McpBigQueryClient;
class StorageClient;
class UserSettingsService;

// Construction seams of ComplianceRepo; an empty member takes its default.
struct ComplianceRepoOptions {
  FsDatabase* database = nullptr;                  // default: FsDatabase::instance()
  StorageClient* storage = nullptr;                // default: StorageClient::instance()
  ComplianceRepoFields::ClientFactory makeClient;  // default: a client with the gateway's defaults
};

class ComplianceRepo : public ComplianceRepoAttestations,
                       public ComplianceRepoClaims,
                       public ComplianceRepoInputFetchers {
 public:
  using TolbekIntegrationTest = std::function<Task<bool>()>;
  using LocalJobsStatsSource = std::function<LocalJobsStats()>;

  using Options = ComplianceRepoOptions;

  ComplianceRepo(std::shared_ptr<McpBigQueryClient> client, TolbekIntegrationTest isTolbekIntegration,
                 LocalJobsStatsSource localJobsStats, ComplianceEngine engine = ComplianceEngine(),
                 Options options = {});
  ComplianceRepo(const ComplianceRepo&) = delete;
  ComplianceRepo& operator=(const ComplianceRepo&) = delete;

  // Awaits the Tolbek test (its failure fails the call), then reads the four sources together and
  // scores them at AppClock's now.
  Task<ComplianceReport> evaluate(QString clinicId, std::optional<ClaimsCacheStats> claimsCache);
  // Closes the own gateway client, if one was made; a query in flight through it fails.
  void dispose();

  // Whether the signed-in user's journal integration is "Tolbek" (after the settings are loaded);
  // false when nobody is signed in.
  static Task<bool> _isTolbekIntegration();
  static Task<bool> _isTolbekIntegration(UserSettingsService& settings);

 private:
  std::shared_ptr<ComplianceRepoFields> _shared;
  TolbekIntegrationTest _isTolbek;
  LocalJobsStatsSource _localJobsStats;
};
