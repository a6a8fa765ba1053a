/*
 * Supplies the default auditor, which ignores the engine and fails each audit with a StateError.
 */
#include "audits/visit_auditor.h"

#include "base/errors/state_error.h"

VisitAuditor::Factory VisitAuditor::defaultFactory() {
  return [](GemmaEngine&) -> std::unique_ptr<VisitAuditor> { return std::make_unique<UnavailableVisitAuditor>(); };
}

Task<VisitAuditResult> UnavailableVisitAuditor::audit(Progress, VisitAuditProfile, StopCheck, QString, QString) {
  throw StateError(QStringLiteral("Visit auditing is not available"));
  // Never reached, but it makes this a coroutine, so the error surfaces through the task.
  co_return VisitAuditResult{};
}
