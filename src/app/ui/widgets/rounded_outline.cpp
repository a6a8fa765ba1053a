/*
 * Turns a path into dashes by length measured along it and strokes each dash as its own short
 * polyline.
 */
#include "ui/widgets/rounded_outline.h"

#include <QPainter>

QList<OutlineDash> outlineDashes(double length, double dash, double period) {
  QList<OutlineDash> all;
  // A period of zero or less would never carry the loop to the end.
  if (period <= 0) return all;
  // Length 20, dash 4 and period 6 give starts 0, 6, 12 and 18; the last dash is cut to [18, 20).
  for (double start = 0; start < length; start += period) all.append(OutlineDash{start, std::min(start + dash, length)});
  return all;
}

void strokeOutlineDashes(QPainter& painter, const QPainterPath& outline, QPen pen, double dash, double period) {
  const double length = outline.length();
  if (length <= 0) return;
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Sampled every half pixel, so that a dash bends with the corner it crosses.
  constexpr double kStep = 0.5;
  const auto at = [&](double l) { return outline.pointAtPercent(outline.percentAtLength(l)); };
  for (const OutlineDash& d : outlineDashes(length, dash, period)) {
    QPainterPath piece(at(d.start));
    for (double l = d.start + kStep; l < d.end; l += kStep) piece.lineTo(at(l));
    piece.lineTo(at(d.end));
    painter.drawPath(piece);
  }
  painter.restore();
}
