// The outline of a rounded rectangle as one path that starts where the top edge leaves the
// top-left corner and runs clockwise, so that dashes measured along it begin at the same place
// whichever view draws them. The radius is clamped to half the shorter side.
#pragma once

#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <algorithm>

class QPainter;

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

// One dash as lengths along an outline: [start, end).
struct OutlineDash {
  double start = 0;
  double end = 0;
  bool operator==(const OutlineDash&) const = default;
};

// Dashes `dash` long that start every `period` along an outline of `length` from its start; the
// last one is cut at the end.
QList<OutlineDash> outlineDashes(double length, double dash, double period);

// Strokes `outline` as those dashes with `pen` (flat caps, round joins, antialiased, no fill); each
// dash follows the outline through its corners.
void strokeOutlineDashes(QPainter& painter, const QPainterPath& outline, QPen pen, double dash, double period);
