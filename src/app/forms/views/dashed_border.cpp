/*
 * Strokes a dashed rounded outline and wraps a child widget in it. DottedBorderBox keeps the child
 * clear of the line through its layout margins and hands its painting to a DashedBorderPainter,
 * whose contour lies half a stroke inside the box so that the line is not clipped at the widget's
 * edge.
 */
#include "forms/views/dashed_border.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/widgets/rounded_outline.h"

QPainterPath DashedBorderPainter::contour(const QSizeF& size) const {
  const double inset = _strokeWidth / 2;
  return roundedOutlineClockwise(QRectF(inset, inset, size.width() - 2 * inset, size.height() - 2 * inset), _radius);
}

void DashedBorderPainter::paint(QPainter& painter, const QSizeF& size) const {
  strokeOutlineDashes(painter, contour(size), QPen(_color, _strokeWidth), kDash, kDash + kGap);
}

DottedBorderBox::DottedBorderBox(QWidget* child, double radius, QColor color, double strokeWidth, QWidget* parent)
    : QWidget(parent), _painter(std::move(color), radius, strokeWidth), _radius(radius), _strokeWidth(strokeWidth) {
  auto* layout = new QVBoxLayout(this);
  // Rounded up to whole pixels so that the child does not overlap the stroke: a width of 1.5 gives
  // a margin of 2.
  const int margin = static_cast<int>(std::ceil(strokeWidth));
  layout->setContentsMargins(margin, margin, margin, margin);
  if (child) layout->addWidget(child);
}

void DottedBorderBox::setColor(const QColor& color) {
  DashedBorderPainter next(color, _radius, _strokeWidth);
  // Compared before _painter is overwritten, while the old colour is still known.
  const bool repaint = next.shouldRepaint(_painter);
  _painter = next;
  if (repaint) update();
}

void DottedBorderBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _painter.paint(p, size());
}
