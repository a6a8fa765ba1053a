// One glyph of the icon font in a fixed colour, filling a square of `size` pixels and mirrored
// from right to left where the glyph is. Views that follow the theme live use SettingsGlyph.
#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

#include "ui/theme/material_symbols.h"

class GlyphView : public QWidget {
 public:
  GlyphView(SymbolIcon icon, QColor color, int size, QWidget* parent = nullptr)
      : QWidget(parent), _icon(icon), _color(color) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    material_symbols::paint(p, QRectF(rect()), _icon, _color, layoutDirection());
  }

 private:
  SymbolIcon _icon;
  QColor _color;
};
