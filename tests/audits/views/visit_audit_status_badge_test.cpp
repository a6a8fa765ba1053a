// The verdict badges: the theme's error colour for a failure and its muted text colour for the
// statuses without a verdict, falling back to the on-surface colour where the scheme has no muted one.
#include <gtest/gtest.h>

#include "audits/views/visit_audit_status_badge.h"
#include "ui/theme/app_theme.h"

TEST(VisitAuditStatusBadge, FollowsTheSchemeWhereTheStatusHasNoFixedColour) {
  AppColorScheme scheme;
  scheme.error = QColor(0xB3, 0x26, 0x1E);
  scheme.onSurface = QColor(0x1A, 0x16, 0x12);
  scheme.onSurfaceVariant = QColor(0x6B, 0x62, 0x5A);
  EXPECT_TRUE(visitAuditStatusBadge(scheme, VisitAuditRuleStatus::pass).filled);
  EXPECT_FALSE(visitAuditStatusBadge(scheme, VisitAuditRuleStatus::warn).filled);
  EXPECT_EQ(visitAuditStatusBadge(scheme, VisitAuditRuleStatus::fail).color, scheme.error);
  EXPECT_EQ(visitAuditStatusBadge(scheme, VisitAuditRuleStatus::notApplicable).color, scheme.onSurfaceVariant);
  EXPECT_NE(visitAuditStatusBadge(scheme, VisitAuditRuleStatus::notApplicable).icon,
            visitAuditStatusBadge(scheme, VisitAuditRuleStatus::unknown).icon);

  scheme.onSurfaceVariant = QColor();
  EXPECT_EQ(visitAuditStatusBadge(scheme, VisitAuditRuleStatus::unknown).color, scheme.onSurface);
}
