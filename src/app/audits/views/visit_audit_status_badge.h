// The colour and icon of a verdict status, wherever audit results are shown: a green filled check
// for `pass`, an amber exclamation for `warn`, the theme's error colour and a cross for `fail`, and
// the muted text colour with a minus (`notApplicable`) or a question mark (`unknown`).
#pragma once

#include <QColor>

#include "audits/visit_audit_records.h"
#include "ui/theme/material_symbols.h"

struct AppColorScheme;

struct VisitAuditStatusBadge {
  QColor color;
  SymbolIcon icon;
  bool filled = false;  // drawn with the filled glyph, else the outlined one

  bool operator==(const VisitAuditStatusBadge&) const = default;
};

VisitAuditStatusBadge visitAuditStatusBadge(const AppColorScheme& scheme, VisitAuditRuleStatus status);
