// Colour helpers shared by the chart's views.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include "ui/theme/app_theme.h"
#include "ui/theme/color_alpha.h"

// Secondary text: the scheme's variant colour where it has one.
inline QColor mutedText(const AppColorScheme& s) { return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface; }

inline void setTextColor(QWidget* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}
