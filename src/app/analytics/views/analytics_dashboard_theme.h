// The analytics palette: the colours of every analytics view, one fixed set per theme brightness.
// Views read it when they paint, so a change of theme reaches them with the next paint.
#pragma once

#include <QColor>

class QWidget;

struct AnalyticsDashboardTheme {
  QColor background;       // page, app bar and bottom-sheet background
  QColor ink;              // primary text
  QColor muted;            // secondary text, empty-value dashes
  QColor surface;          // cards
  QColor subtle;           // hover and subtle fills (the raised surface)
  QColor border;           // card borders, dashed outlines (the line colour)
  QColor accent;           // line charts, icons, progress
  QColor accentTint;       // translucent accent fill behind charts
  QColor positive;         // positive green (sage)
  QColor warning;          // warning amber
  QColor warningTint;      // background of the unavailable banner
  QColor warningBorder;    // border of the unavailable banner
  QColor warningIconFill;  // icon box of the unavailable banner
  QColor warningInk;       // warning text and icons
  QColor navy;             // secondary accent (the blue)
  bool isDark = false;

  static const AnalyticsDashboardTheme& light();
  static const AnalyticsDashboardTheme& dark();
  // The set of the theme that applies to `context`: light for a light colour scheme, else dark.
  static const AnalyticsDashboardTheme& of(const QWidget* context);
};
