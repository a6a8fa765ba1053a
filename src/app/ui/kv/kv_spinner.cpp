/*
 * Draws a half circle into an image once and then only turns that image. An endless animation
 * supplies the angle, its ticks ask for repaints, and paintEvent rotates the painter by the
 * current angle before it draws the cached arc. The animation is started on show and stopped on
 * hide. The cache checks colour and pixel ratio by itself, but not size or stroke, so a change of
 * those must go through setProps, which drops the image.
 */
#include "ui/kv/kv_spinner.h"

#include <QPainter>

KvSpinner::KvSpinner(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setFixedSize(_props.size, _props.size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _turn.setDuration(kTurnMs);
  _turn.setLoopCount(-1);
  _turn.setStartValue(0.0);
  _turn.setEndValue(360.0);
  connect(&_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant&) { update(); });
}

void KvSpinner::setProps(Props props) {
  _props = std::move(props);
  setFixedSize(_props.size, _props.size);
  _arc = QImage();  // drawn anew at the next paint
  update();
}

void KvSpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_turn.state() != QAbstractAnimation::Running) _turn.start();
}

void KvSpinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _turn.stop();
}

const QImage& KvSpinner::arc(const QColor& color, qreal dpr) {
  if (!_arc.isNull() && _arcColor == color && _arc.devicePixelRatio() == dpr) return _arc;
  const int size = _props.size;
  // Sized in device pixels: 30 at a ratio of 2 gives 60 × 60, while the painter below still works
  // in 30 × 30 units.
  QImage image(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, _props.strokeWidth);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // A pen straddles its path, so half the stroke is kept free: size 30 and stroke 3 give a 27 × 27
  // box at 1.5.
  const double inset = _props.strokeWidth / 2;
  // From the top, clockwise, half a turn (Qt counts angles anticlockwise from three o'clock).
  p.drawArc(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), 90 * 16, -180 * 16);
  p.end();
  _arc = image;
  _arcColor = color;
  ++_arcRenders;
  return _arc;
}

void KvSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage& image = arc(_props.color.resolve(this), devicePixelRatioF());
  const double half = _props.size / 2.0;
  // The painter rotates about its origin, so the centre is moved there and back.
  painter.translate(half, half);
  painter.rotate(_turn.currentValue().toDouble());
  painter.translate(-half, -half);
  painter.drawImage(QPointF(0, 0), image);
}
