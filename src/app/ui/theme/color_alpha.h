// A colour with another alpha, as the painters and style sheets of many views need it.
#pragma once

#include <QColor>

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
