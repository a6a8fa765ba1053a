// The outline of a rounded rectangle as one path that starts where the top edge leaves the
// top-left corner and runs clockwise, so that dashes measured along it begin at the same place
// whichever view draws them. The radius is clamped to half the shorter side.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <algorithm>

inline QPainterPath roundedOutlineClockwise(const QRectF& r, double radius) {
  radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  const double d = 2 * radius;
  QPainterPath path;
  path.moveTo(r.left() + radius, r.top());
  path.lineTo(r.right() - radius, r.top());
  path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
  path.lineTo(r.right(), r.bottom() - radius);
  path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
  path.lineTo(r.left() + radius, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
  path.lineTo(r.left(), r.top() + radius);
  path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
  return path;
}
