// The verdict badges: the theme's error colour for a failure and its muted text colour for the
// statuses without a verdict, falling back to the on-surface colour where the scheme has no muted one.
#include <gtest/gtest.h>

#include "audits/views/visit_audit_status_badge.h"
#include "ui/theme/app_theme.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace visit_audit_status_badge_test {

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

// In both themes: a filled green check, an amber exclamation, a cross in the theme's error colour,
// and a minus and a question mark in its muted colour, each a glyph of its own.
TEST(VisitAuditStatusBadge, EveryStatusHasItsColourAndIconInLightAndDark) {
  for (const AppTheme* theme : {&AppTheme::light(), &AppTheme::dark()}) {
    SCOPED_TRACE(theme->isDark() ? "dark" : "light");
    const AppColorScheme& scheme = theme->colorScheme;
    struct Case {
      VisitAuditRuleStatus status;
      QColor color;
      char32_t glyph;  // check_circle, error, cancel, do_not_disturb_on, help
      bool filled;
    };
    const Case cases[] = {
        {VisitAuditRuleStatus::pass, QColor(0x4C, 0xAF, 0x50), 0xE86C, true},
        {VisitAuditRuleStatus::warn, QColor(0xFF, 0xC1, 0x07), 0xE000, false},
        {VisitAuditRuleStatus::fail, scheme.error, 0xE5C9, false},
        {VisitAuditRuleStatus::notApplicable, scheme.onSurfaceVariant, 0xF08F, false},
        {VisitAuditRuleStatus::unknown, scheme.onSurfaceVariant, 0xE887, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(visitAuditRuleStatusName(c.status).toStdString());
      const VisitAuditStatusBadge badge = visitAuditStatusBadge(scheme, c.status);
      EXPECT_TRUE(c.color.isValid());
      EXPECT_EQ(badge.color, c.color);
      EXPECT_EQ(badge.icon.codePoint, c.glyph);
      EXPECT_EQ(badge.filled, c.filled);
    }
  }
  EXPECT_NE(AppTheme::light().colorScheme.onSurfaceVariant, AppTheme::dark().colorScheme.onSurfaceVariant);
}

}  // namespace visit_audit_status_badge_test
