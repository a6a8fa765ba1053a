// The built-in audit checklist that every user has and nobody can change: the journal
// requirements that the Swedish social insurance agency checks after a visit it reimburses.
#pragma once

#include "audits/visit_audit_records.h"

// A new, equal value on every call.
VisitAuditProfile builtinFkAuditProfile();
