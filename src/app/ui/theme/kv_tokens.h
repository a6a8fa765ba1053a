// The design tokens: the named colours that the component kit and the screens read directly.
// Exactly two sets exist, one per theme brightness.
#pragma once

#include <QColor>

class QWidget;

struct KvTokens {
  QColor pageBackground;
  QColor text;
  QColor mutedText;
  QColor surface;
  QColor raisedSurface;
  QColor line;
  QColor accent;
  QColor accentTint;
  QColor sage;
  QColor amber;
  QColor blue;
  bool isDark = false;

  static const KvTokens& light();
  static const KvTokens& dark();

  // The set of the theme that applies to `context` (its nearest installed theme): the light set
  // for a light colour scheme, else the dark set.
  static const KvTokens& of(const QWidget* context);
};
