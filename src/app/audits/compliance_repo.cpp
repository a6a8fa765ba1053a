/*
 * Runs one compliance evaluation as a coroutine over the three base classes, which all work on one
 * shared fields object. The Tolbek test is awaited first because its answer decides whether
 * journal deliveries are read. The reads then overlap, and their results are gathered into one
 * inputs object that the engine scores together with the attestations. The static readers take the
 * fields as an argument, so a running evaluation does not depend on the repository object.
 */
#include "audits/compliance_repo.h"

#include "accounts/user_settings_service.h"
#include "base/time/app_clock.h"
#include "cloud/analytics_gateway/mcp_big_query_client.h"

namespace {

std::shared_ptr<ComplianceRepoFields> makeFields(std::shared_ptr<McpBigQueryClient> client, ComplianceEngine engine,
                                                 ComplianceRepo::Options options) {
  auto fields = std::make_shared<ComplianceRepoFields>();
  fields->database = options.database;
  fields->storage = options.storage;
  fields->engine = std::move(engine);
  fields->givenClient = std::move(client);
  fields->makeClient = std::move(options.makeClient);
  return fields;
}

Task<std::optional<JournalDeliveryStats>> noDelivery() { co_return std::nullopt; }

}  // namespace

// The attestations base must stay first in the class's base list: it is built from makeFields(),
// and the other two bases and _shared copy its pointer. Since each base has its own _fields, the
// plain name would be ambiguous here, which is why _shared exists.
ComplianceRepo::ComplianceRepo(std::shared_ptr<McpBigQueryClient> client, TolbekIntegrationTest isTolbekIntegration,
                               LocalJobsStatsSource localJobsStats, ComplianceEngine engine, Options options)
    : ComplianceRepoAttestations(makeFields(std::move(client), std::move(engine), std::move(options))),
      ComplianceRepoClaims(ComplianceRepoAttestations::_fields),
      ComplianceRepoInputFetchers(ComplianceRepoAttestations::_fields),
      _shared(ComplianceRepoAttestations::_fields),
      _isTolbek(std::move(isTolbekIntegration)),
      _localJobsStats(std::move(localJobsStats)) {}

Task<ComplianceReport> ComplianceRepo::evaluate(QString clinicId, std::optional<ClaimsCacheStats> claimsCache) {
  // Everything this evaluation needs is copied first: the repository may go while it runs.
  const std::shared_ptr<ComplianceRepoFields> fields = _shared;
  // The copy also keeps the callable alive while its task runs: a coroutine lambda's captures live
  // in the lambda object, not in the coroutine.
  const TolbekIntegrationTest isTolbek = _isTolbek;
  const LocalJobsStatsSource localJobsStats = _localJobsStats;

  Task<bool> testing = isTolbek();
  const bool tolbek = co_await std::move(testing);

  // Started together; each runs up to its first request before the next one starts.
  Task<std::optional<PatientComplianceStats>> patients = _fetchPatientStats(fields, clinicId);
  // A clinic without Tolbek and a failed read both give no delivery statistics;
  // inputs.tolbekIntegration is what tells the two apart.
  Task<std::optional<JournalDeliveryStats>> delivery =
      tolbek ? _fetchJournalDelivery(fields, clinicId) : noDelivery();
  Task<std::optional<ClaimsBqStats>> claims = _fetchClaimsBqStats(fields, clinicId);
  Task<QHash<QString, ComplianceAttestation>> attestations = _fetchAttestations(fields, clinicId);

  ComplianceInputs inputs;
  inputs.patients = co_await std::move(patients);
  inputs.journalDelivery = co_await std::move(delivery);
  inputs.claimsBq = co_await std::move(claims);
  const QHash<QString, ComplianceAttestation> attested = co_await std::move(attestations);
  // Called after the awaited reads, so the counts are those at the end of the evaluation. Without
  // a source, localJobs stays absent rather than zero.
  if (localJobsStats) inputs.localJobs = localJobsStats();
  inputs.claimsCache = claimsCache;
  inputs.tolbekIntegration = tolbek;
  co_return fields->engine.evaluate(inputs, attested, AppClock::now());
}

void ComplianceRepo::dispose() { _shared->dispose(); }

Task<bool> ComplianceRepo::_isTolbekIntegration() {
  Task<bool> asking = _isTolbekIntegration(UserSettingsService::instance());
  const bool tolbek = co_await std::move(asking);
  co_return tolbek;
}

Task<bool> ComplianceRepo::_isTolbekIntegration(UserSettingsService& settings) {
  Task<std::optional<UserSettingsData>> loading = settings.ensureLoaded();
  const std::optional<UserSettingsData> data = co_await std::move(loading);
  // The comparison is exact and case-sensitive, and absent settings count as not Tolbek.
  co_return data && data->journalIntegration == QStringLiteral("Tolbek");
}
