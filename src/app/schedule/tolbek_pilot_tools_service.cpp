/*
 * Runs each pilot action as a coroutine that awaits the administrator functions and folds the
 * answer, or the exception caught, into an outcome. The helpers succeeded and failed build the
 * texts, so the actions differ mainly in their calls and wording. Seeding chains three steps:
 * provisioning, which may fail, then the context refresh, which must succeed, then the seed
 * itself. It uses _repo again after its first await, so the service has to live until the returned
 * task has finished.
 */
#include "schedule/tolbek_pilot_tools_service.h"

#include <exception>
#include <utility>

#include "accounts/tolbek_records.h"
#include "base/errors/backend_failure.h"
#include "base/errors/repo_failure.h"
#include "schedule/journal_log.h"

namespace {

// The openings of a failure's two texts: detail names the backend function, message is the shorter
// wording that is also logged.
struct Prefixes {
  QString detail;
  QString message;
};

const Prefixes kProvision{QStringLiteral("provisionClinicAnalytics failed: "), QStringLiteral("Provision failed: ")};
const Prefixes kRefresh{QStringLiteral("refreshTolbekPilotContext failed: "), QStringLiteral("Context refresh failed: ")};
const Prefixes kSeed{QStringLiteral("seedTolbekPilotData failed: "), QStringLiteral("Pilot seed failed: ")};

TolbekPilotToolOutcome succeeded(const QString& completed, const AdminFunctionResult& result, const QString& message) {
  return {.success = true, .detail = completed + u'\n' + result.prettyJson(), .message = message};
}

// The failure in flight as an outcome: a backend failure with its code, message and details, any
// other error with its text.
TolbekPilotToolOutcome failed(const Prefixes& prefixes, const std::exception_ptr& error) {
  // Rethrowing recovers the error's type from the pointer, so one helper serves the handlers of
  // the three actions. A BackendFailure with code "internal" and message "boom" under kSeed gives
  // the message "Pilot seed failed: internal boom".
  try {
    std::rethrow_exception(error);
  } catch (const BackendFailure& e) {
    // The backend's message is optional; without one the code stands alone before an empty text.
    const QString codeAndMessage = e.code() + u' ' + e.backendMessage().value_or(QString());
    return {.success = false,
            .detail = prefixes.detail + codeAndMessage + u'\n' + tolbek_records::textOf(e.details()),
            .message = prefixes.message + codeAndMessage};
  } catch (...) {
    const QString text = exceptionText(error);
    return {.success = false, .detail = prefixes.detail + text, .message = prefixes.message + text};
  }
}

void logFailure(const char* action, const TolbekPilotToolOutcome& outcome) {
  // The snack message holds the code and the backend's message, no patient data.
  qCWarning(lcJournal).noquote() << QString::fromLatin1(action) + QStringLiteral(" failed: ") + outcome.message;
}

}  // namespace

TolbekPilotToolsService::TolbekPilotToolsService(AdminFunctionsRepo repo) : _repo(std::move(repo)) {}

Task<std::optional<TolbekPilotToolOutcome>> TolbekPilotToolsService::provisionAnalytics() {
  std::optional<TolbekPilotToolOutcome> outcome;
  try {
    Task<std::optional<AdminFunctionResult>> calling = _repo.provisionAnalyticsForCurrentClinic();
    const std::optional<AdminFunctionResult> result = co_await std::move(calling);
    // None from the repository is passed on as none and not as a failure, so nothing is logged for
    // it.
    if (!result) co_return std::nullopt;
    outcome = succeeded(QStringLiteral("provisionClinicAnalytics completed."), *result,
                        QStringLiteral("Analytics provisioning completed."));
  } catch (...) {
    // The exception is captured inside the handler because std::current_exception gives an empty
    // pointer once the handler has ended.
    outcome = failed(kProvision, std::current_exception());
    logFailure("Pilot analytics provisioning", *outcome);
  }
  co_return outcome;
}

Task<std::optional<TolbekPilotToolOutcome>> TolbekPilotToolsService::refreshTolbekContext() {
  std::optional<TolbekPilotToolOutcome> outcome;
  try {
    Task<std::optional<AdminFunctionResult>> calling = _repo.refreshTolbekPilotContextForCurrentClinic();
    const std::optional<AdminFunctionResult> result = co_await std::move(calling);
    if (!result) co_return std::nullopt;
    outcome = succeeded(QStringLiteral("refreshTolbekPilotContext completed."), *result,
                        QStringLiteral("Tolbek pilot context refreshed."));
  } catch (...) {
    outcome = failed(kRefresh, std::current_exception());
    logFailure("Pilot context refresh", *outcome);
  }
  co_return outcome;
}

Task<std::optional<TolbekPilotToolOutcome>> TolbekPilotToolsService::seedTolbekPilotData(bool dryRun, bool force,
                                                                                      int seedVersion) {
  // The provisioning's outcome is neither shown nor a reason to stop.
  Task<std::optional<TolbekPilotToolOutcome>> provisioning = provisionAnalytics();
  // This await can stand outside the try block because provisionAnalytics catches the failure of
  // its call and logs it itself. None is ignored here too; the refresh below makes its own check.
  const std::optional<TolbekPilotToolOutcome> provisioned = co_await std::move(provisioning);
  (void)provisioned;
  std::optional<TolbekPilotToolOutcome> outcome;
  try {
    // The repository is called directly, not through refreshTolbekContext, which would turn a
    // failure into an ordinary outcome. Here the exception has to skip the seed and reach the
    // handler below, where it is reported under the seed's prefixes.
    Task<std::optional<AdminFunctionResult>> refreshing = _repo.refreshTolbekPilotContextForCurrentClinic();
    const std::optional<AdminFunctionResult> refreshed = co_await std::move(refreshing);
    if (!refreshed) co_return std::nullopt;
    // The counts go by position as bookings, invoices, patients, with the two flags between the
    // first and second. They are all plain ints, so exchanging two of them would still compile and
    // seed the wrong amounts.
    Task<std::optional<AdminFunctionResult>> seeding = _repo.seedTolbekPilotDataForCurrentClinic(
        kSeedBookings, dryRun, force, kSeedInvoices, kSeedPatients, seedVersion, AdminFunctionsRepo::kSeedTimeout);
    const std::optional<AdminFunctionResult> seeded = co_await std::move(seeding);
    if (!seeded) co_return std::nullopt;
    // A dry run makes the same three calls; in this method the flag is passed to the backend and
    // otherwise changes only the wording.
    outcome = succeeded(dryRun ? QStringLiteral("Dry-run completed.") : QStringLiteral("Pilot seed completed."), *seeded,
                        dryRun ? QStringLiteral("Dry-run completed successfully.")
                               : QStringLiteral("Tolbek pilot data created successfully."));
  } catch (...) {
    outcome = failed(kSeed, std::current_exception());
    logFailure("Pilot seed", *outcome);
  }
  co_return outcome;
}
