#include "audits/visit_audit_store.h"

#include "audits/builtin_fk_audit_profile.h"

namespace {
VisitAuditStore* installed = nullptr;
}  // namespace

VisitAuditStore& VisitAuditStore::instance() {
  static AuditingDisabledVisitAuditStore* builtIn = new AuditingDisabledVisitAuditStore();
  return installed ? *installed : *builtIn;
}

void VisitAuditStore::setInstance(VisitAuditStore* store) { installed = store; }

VisitAuditProfile AuditingDisabledVisitAuditStore::activeProfile() const { return builtinFkAuditProfile(); }
