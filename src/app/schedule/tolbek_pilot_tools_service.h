// The administrator's pilot tools for the journal system's test tenant: provision the clinic's
// analytics, refresh the backend's pilot context, and seed demo data. Each action calls the
// backend's administrator functions and turns the answer or the failure into an outcome for the
// settings screen (a detail text for its output box and a short snack message); nothing is
// thrown. Signed out, every action gives none without calling anything. English only.
#pragma once

#include <QString>
#include <optional>

#include "accounts/admin_functions_repo.h"
#include "base/async/task.h"

struct TolbekPilotToolOutcome {
  bool success = false;
  QString detail;
  QString message;
};

class TolbekPilotToolsService {
 public:
  static constexpr int kSeedPatients = 16;
  static constexpr int kSeedBookings = 32;
  static constexpr int kSeedInvoices = 10;

  explicit TolbekPilotToolsService(AdminFunctionsRepo repo = AdminFunctionsRepo());

  bool hasCurrentFirebaseClinic() const { return _repo.hasCurrentFirebaseClinic(); }

  Task<std::optional<TolbekPilotToolOutcome>> provisionAnalytics();
  Task<std::optional<TolbekPilotToolOutcome>> refreshTolbekContext();
  // Provisions (its outcome neither shown nor stopping the seed), refreshes the pilot context, then
  // seeds 16 patients, 32 bookings and 10 invoices within 540 s.
  Task<std::optional<TolbekPilotToolOutcome>> seedTolbekPilotData(bool dryRun, bool force, int seedVersion);

 private:
  AdminFunctionsRepo _repo;
};
