// The audit settings as the on-device pipeline reads them: whether every visit is audited after its
// note is written, and the checklist to audit against. `VisitAuditStore::instance` is the
// process-wide store; the settings screen's store installs itself with `setInstance`.
//
// Until the per-user audit settings are kept on this device, the built-in store answers that
// visits are not audited and offers the built-in checklist.
#pragma once

#include "audits/visit_audit_records.h"
#include "base/async/task.h"

class VisitAuditStore {
 public:
  virtual ~VisitAuditStore() = default;

  static VisitAuditStore& instance();
  // Installs the process-wide store; none goes back to the built-in one.
  static void setInstance(VisitAuditStore* store);

  // Loads the signed-in user's settings once per user.
  virtual Task<void> ensureLoaded() = 0;
  // Whether every visit is audited after its note is written.
  virtual bool autoAudit() const = 0;
  // The selected checklist, else the built-in one.
  virtual VisitAuditProfile activeProfile() const = 0;
};

// Nothing to load; visits are not audited; the built-in checklist.
class AuditingDisabledVisitAuditStore final : public VisitAuditStore {
 public:
  Task<void> ensureLoaded() override { co_return; }
  bool autoAudit() const override { return false; }
  VisitAuditProfile activeProfile() const override;
};
