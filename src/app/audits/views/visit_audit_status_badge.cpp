/*
 * Picks the colour, icon and fill for an audit status without keeping state; green and amber are
 * the same in any theme, while the other colours come from the scheme.
 */
#include "audits/views/visit_audit_status_badge.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/symbol_icons.h"

namespace {

constexpr QRgb kGreen = 0xFF4CAF50;
constexpr QRgb kAmber = 0xFFFFC107;
constexpr SymbolIcon kError{0xE000};        // error
constexpr SymbolIcon kCancel{0xE5C9};       // cancel
constexpr SymbolIcon kMinusCircle{0xF08F};  // do_not_disturb_on
constexpr SymbolIcon kHelp{0xE887};         // help

}  // namespace

VisitAuditStatusBadge visitAuditStatusBadge(const AppColorScheme& scheme, VisitAuditRuleStatus status) {
  // A scheme may leave this colour unset; the plain text colour then stands in.
  const QColor muted = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
  switch (status) {
    case VisitAuditRuleStatus::pass:
      return {QColor::fromRgba(kGreen), kCheckCircle, true};
    case VisitAuditRuleStatus::warn:
      return {QColor::fromRgba(kAmber), kError, false};
    case VisitAuditRuleStatus::fail:
      return {scheme.error, kCancel, false};
    case VisitAuditRuleStatus::notApplicable:
      return {muted, kMinusCircle, false};
    case VisitAuditRuleStatus::unknown:
      // Leaves the switch for the question mark below, which also catches a value outside the
      // enumeration.
      break;
  }
  return {muted, kHelp, false};
}
