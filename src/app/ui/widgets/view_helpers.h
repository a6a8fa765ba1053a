// Small helpers that many views share.
#pragma once

#include <QColor>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

// Runs a view's callback, if it has one, on a copy: the callback may replace the properties that hold
// it, or close the view.
inline void runCallback(const std::function<void()>& action) {
  if (!action) return;
  const std::function<void()> copy = action;
  copy();
}

// A column without margins on `host`, with the given spacing.
inline QVBoxLayout* bareColumn(QWidget* host, int spacing) {
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

// A colour in a style sheet, with its alpha: "rgba(r, g, b, a)" and "#aarrggbb".
inline QString cssRgba(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
inline QString cssArgb(const QColor& c) { return c.name(QColor::HexArgb); }
