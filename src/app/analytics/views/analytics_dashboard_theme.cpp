/*
 * Provides the two fixed analytics palettes and picks one by the colour scheme that applies to a
 * widget. Each palette is a function-local static, built on the first call and then shared by
 * reference, so a kept reference does not follow a later change of theme.
 */
#include "analytics/views/analytics_dashboard_theme.h"

#include "ui/theme/app_theme.h"

// The values fill the struct by position, so they must stay in the order of its fields; two
// swapped colours would still compile. They are written as 0xAARRGGBB: accentTint is the accent
// with alpha 0x1F, 31 of 255 or about 12% opaque.
const AnalyticsDashboardTheme& AnalyticsDashboardTheme::light() {
  static const AnalyticsDashboardTheme theme{
      QColor::fromRgba(0xFFFAF6F1),  // background
      QColor::fromRgba(0xFF1F1916),  // ink
      QColor::fromRgba(0xFF7A6F66),  // muted
      QColor::fromRgba(0xFFFDFBF7),  // surface
      QColor::fromRgba(0xFFF3EBE0),  // subtle
      QColor::fromRgba(0xFFE8DFD3),  // border
      QColor::fromRgba(0xFFC8533A),  // accent
      QColor::fromRgba(0x1FC8533A),  // accentTint
      QColor::fromRgba(0xFF7A8C6A),  // positive
      QColor::fromRgba(0xFFD68B3E),  // warning
      QColor::fromRgba(0x14D68B3E),  // warningTint
      QColor::fromRgba(0x4DD68B3E),  // warningBorder
      QColor::fromRgba(0x33D68B3E),  // warningIconFill
      QColor::fromRgba(0xFFA96617),  // warningInk
      QColor::fromRgba(0xFF2A4360),  // navy
      false,
  };
  return theme;
}

// The translucent tints use higher alphas than in the light set, for example 0x2D instead of 0x1F
// for accentTint.
const AnalyticsDashboardTheme& AnalyticsDashboardTheme::dark() {
  static const AnalyticsDashboardTheme theme{
      QColor::fromRgba(0xFF1A1612),  // background
      QColor::fromRgba(0xFFF3EBE0),  // ink
      QColor::fromRgba(0xFF8A7D72),  // muted
      QColor::fromRgba(0xFF231E19),  // surface
      QColor::fromRgba(0xFF2C251F),  // subtle
      QColor::fromRgba(0xFF3A312A),  // border
      QColor::fromRgba(0xFFE87A5E),  // accent
      QColor::fromRgba(0x2DE87A5E),  // accentTint
      QColor::fromRgba(0xFF9EB088),  // positive
      QColor::fromRgba(0xFFE8A55E),  // warning
      QColor::fromRgba(0x29E8A55E),  // warningTint
      QColor::fromRgba(0x66E8A55E),  // warningBorder
      QColor::fromRgba(0x40E8A55E),  // warningIconFill
      QColor::fromRgba(0xFFE8A55E),  // warningInk
      QColor::fromRgba(0xFFA8C4E0),  // navy
      true,
  };
  return theme;
}

const AnalyticsDashboardTheme& AnalyticsDashboardTheme::of(const QWidget* context) {
  return AppTheme::of(context).colorScheme.isDark() ? dark() : light();
}
