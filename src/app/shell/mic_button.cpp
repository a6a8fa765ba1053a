/*
 * Draws the two round record controls and the layered shadow they share with the recorder pill.
 * State arrives from the owner as a Props value; painting derives the colour, icon and rings from
 * it, and a click runs the stored onTap if one is set. The microphone button's looping animation
 * supplies a phase from 0 to 1 and asks for repaints, and syncRings has to follow a change of
 * props so that the loop matches isPulsing. Both widgets ask for a square larger than their disc,
 * which leaves room for the shadow.
 */
#include "shell/mic_button.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/theme/app_theme.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/material_symbols.h"

namespace live_views {

void paintShadow(QPainter& p, const QPainterPath& shape, const QColor& color, double dy, double blur) {
  // Layers of the shape, each a little wider and fainter, approximate a blurred shadow.
  constexpr int kSteps = 6;
  p.save();
  p.setPen(Qt::NoPen);
  // The stroke straddles the outline, so a width of 2 * grow reaches grow pixels outwards, and
  // uniting it with the shape fills the middle. With blur 20 the layers reach from 10 down to
  // about 1.7 pixels. Their alpha is equal; the shadow darkens inwards because more layers overlap
  // there. A colour of alpha 0.33 gives 0.055 a layer and about 0.29 where all six lie.
  for (int k = kSteps; k >= 1; --k) {
    const double grow = blur / 2 * k / kSteps;
    QColor c = color;
    c.setAlphaF(color.alphaF() / kSteps);
    QPainterPathStroker stroker;
    stroker.setWidth(2 * grow);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath layer = shape.united(stroker.createStroke(shape)).translated(0, dy);
    p.setBrush(c);
    p.drawPath(layer);
  }
  p.restore();
}

}  // namespace live_views

MicButton::MicButton(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(_props.name);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_props.onTap) _props.onTap();
  });
  _ctl.setStartValue(0.0);
  _ctl.setEndValue(1.0);
  _ctl.setDuration(2000);
  _ctl.setLoopCount(-1);
  connect(&_ctl, &QVariantAnimation::valueChanged, this, [this] { update(); });
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  syncRings();
}

void MicButton::setProps(Props props) {
  // Compared before the move below overwrites the old size.
  const bool resize = props.size != _props.size;
  _props = std::move(props);
  setAccessibleName(_props.name);
  syncRings();
  if (resize) updateGeometry();
  update();
}

void MicButton::syncRings() {
  if (isPulsing()) {
    // A loop already running is left alone, so new props during a recording keep the rings' phase.
    if (_ctl.state() != QAbstractAnimation::Running) _ctl.start();
  } else {
    _ctl.stop();
  }
}

QColor MicButton::colorFor(bool recording, bool paused, bool dark) {
  // Paused is tested first and wins over both the theme and the recording flag.
  if (paused) return QColor::fromRgba(kAmber);
  if (dark && !recording) return QColor::fromRgba(kDarkIdle);
  return QColor::fromRgba(kRecordRed);
}

QString MicButton::iconFor(bool recording, bool paused) {
  return recording && !paused ? QStringLiteral("pause") : QStringLiteral("mic");
}

QSize MicButton::sizeHint() const {
  // 16 pixels on each side of the disc: the default size of 92 asks for 124.
  const int side = int(std::ceil(_props.size + 32));
  return {side, side};
}

void MicButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The focus ring goes round the button's square as a circle.
  setProperty(keyboard_focus::kCornerRadiusProperty, std::min(width(), height()) / 2.0);
}

void MicButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = colorFor(_props.recording, _props.paused, AppTheme::of(this).isDark());
  const QPointF centre = QRectF(rect()).center();
  const double r = _props.size / 2;
  if (isPulsing()) {
    const double v = _ctl.currentValue().isValid() ? _ctl.currentValue().toDouble() : 0.0;
    for (double offset : {0.0, 0.4}) {
      // The second ring runs 0.4 of a cycle ahead and wraps: at v = 0.7 the phases are 0.7 and
      // 0.1. A ring starts at 0.95 of the disc's radius, hidden behind the disc painted later, and
      // fades to nothing as it nears 1.4 times the radius.
      const double m = std::fmod(v + offset, 1.0);
      QColor ring = color;
      ring.setAlphaF((1 - m) * 0.5);
      p.setPen(QPen(ring, 2));
      p.setBrush(Qt::NoBrush);
      const double scaled = r * (0.95 + 0.45 * m);
      p.drawEllipse(centre, scaled, scaled);
    }
  }
  QPainterPath circle;
  circle.addEllipse(centre, r, r);
  QColor first = color;
  first.setAlphaF(0.33);
  live_views::paintShadow(p, circle, first, 8, 20);
  live_views::paintShadow(p, circle, QColor(0, 0, 0, 38), 4, 10);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(circle);
  const double icon = 0.45 * _props.size;
  material_symbols::paint(p, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon),
                          iconFor(_props.recording, _props.paused), Qt::white);
}

StopButton::StopButton(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(_props.name);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_props.onTap) _props.onTap();
  });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StopButton::sizeHint() const {
  // Room around the circle for its shadow, as the microphone button has.
  const int side = int(std::ceil(_props.size + 2 * kShadowRoom));
  return {side, side};
}

void StopButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  const double r = _props.size / 2;
  const QPointF centre = QRectF(rect()).center();
  QPainterPath circle;
  circle.addEllipse(centre, r, r);
  live_views::paintShadow(p, circle, QColor(0, 0, 0, 64), 8, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(scheme.onSurface);
  p.drawPath(circle);
  const double icon = 0.42 * _props.size;
  material_symbols::paint(p, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon), QStringLiteral("stop"),
                          scheme.surface);
}

bool StopButton::hitButton(const QPoint& pos) const {
  // Limits presses to the disc, leaving out the shadow room. At the default size the widget is 108
  // wide, so the point (10, 10) lies about 62 from the centre, beyond the radius of 38, and
  // misses.
  const QPointF d = QPointF(pos) - QRectF(rect()).center();
  return std::hypot(d.x(), d.y()) <= _props.size / 2;
}
