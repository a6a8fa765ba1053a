// Small helpers that many views share.
#pragma once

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
