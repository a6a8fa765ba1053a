/*
 * Paints one icon at a fixed square size, optionally rotated about its centre, resolving its
 * colour at each paint.
 */
#include "ui/settings_kit/settings_glyph.h"

#include <QPainter>

SettingsGlyph::SettingsGlyph(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setFixedSize(sizeHint());
  // Presses pass through to the view beneath, so a glyph inside a row does not swallow its taps.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsGlyph::setProps(Props props) {
  _props = std::move(props);
  setFixedSize(sizeHint());
  update();
}

void SettingsGlyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_props.turns != 0) {
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.rotate(_props.turns * 360);
    painter.translate(-centre);
  }
  material_symbols::paint(painter, QRectF(rect()), _props.icon, _props.color.resolve(this), layoutDirection());
}
