// Colour helpers shared by the chart's views.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include "ui/theme/app_theme.h"

// The colour with its alpha set to `alpha` (0..1).
inline QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// The colour with its alpha multiplied by `factor`.
inline QColor withScaledAlpha(QColor color, double factor) {
  color.setAlphaF(static_cast<float>(color.alphaF() * factor));
  return color;
}

// Secondary text: the scheme's variant colour where it has one.
inline QColor mutedText(const AppColorScheme& s) { return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface; }

inline void setTextColor(QWidget* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}
