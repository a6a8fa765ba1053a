/*
 * Turns a shared list of numbers and a size into chart shapes, then paints them. The paint method
 * of each chart first calls its own geometry method (points, geometry or bars) and stops when the
 * result is empty, so what is drawn and what can be inspected come from one calculation. Nothing
 * is cached between calls, so a new size simply gives new geometry. Line and bar charts scale to
 * the largest value, the pie to the sum of its values. The dashed outline has no values and hands
 * its path and dash lengths to the shared outline helper.
 */
#include "analytics/views/analytics_chart_painters.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/widgets/rounded_outline.h"
#include "ui/theme/color_alpha.h"

namespace {

// The largest value, starting from 0.
double maximumOf(const AnalyticsChartValues& values) {
  // A null list, an empty list and a list without positive values give 0 alike; the callers take
  // that as nothing to draw and so never divide by it.
  double maximum = 0;
  if (values) {
    for (double v : *values) maximum = std::max(maximum, v);
  }
  return maximum;
}

// Null counts as empty, so a caller that stops at 0 never dereferences a null list.
qsizetype countOf(const AnalyticsChartValues& values) { return values ? qsizetype(values->size()) : 0; }


double toDegrees(double radians) { return radians * 180 / std::numbers::pi; }

}  // namespace

// The shouldRepaint methods compare pointers, not numbers: two calls with equal values count as a
// change, so keep the returned pointer while the data stays the same.
AnalyticsChartValues makeAnalyticsChartValues(std::vector<double> values) {
  return std::make_shared<const std::vector<double>>(std::move(values));
}

// ---- line chart ----

QList<QPointF> LineChartPainter::points(const QSizeF& size) const {
  const qsizetype n = countOf(_values);
  const double maximum = maximumOf(_values);
  QList<QPointF> points;
  if (n == 0 || maximum <= 0) return points;
  const double w = size.width();
  const double h = size.height();
  points.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    // A lone value sits in the middle, because n - 1 would be a zero divisor. Five values over a
    // width of 100 land at 0, 25, 50, 75 and 100.
    const double x = n == 1 ? w / 2 : double(i) / double(n - 1) * w;
    // Screen y grows downwards, so 0 lies on the bottom edge and the largest value kTopInset below
    // the top. With h = 112, the values 5 and 10 give y = 62 and y = 12.
    points.append(QPointF(x, h - (*_values)[std::size_t(i)] / maximum * (h - kTopInset)));
  }
  return points;
}

void LineChartPainter::paint(QPainter& painter, const QSizeF& size) const {
  const QList<QPointF> pts = points(size);
  if (pts.isEmpty()) return;
  const double h = size.height();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  // The area starts and ends on the bottom edge, under the first and last points; with one point
  // it has no width and only the dot shows.
  QPainterPath fill(QPointF(pts.first().x(), h));
  for (const QPointF& p : pts) fill.lineTo(p);
  fill.lineTo(pts.last().x(), h);
  fill.closeSubpath();
  QLinearGradient shade(0, 0, 0, h);
  shade.setColorAt(0, withAlpha(_color, 0.25));
  shade.setColorAt(1, withAlpha(_color, 0));
  painter.fillPath(fill, shade);

  QPainterPath line(pts.first());
  for (qsizetype i = 1; i < pts.size(); ++i) line.lineTo(pts[i]);
  QPen pen(_color, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.strokePath(line, pen);

  painter.setPen(Qt::NoPen);
  // Dots come last so that they cover the line; the white core leaves a ring 4 - 2.5 = 1.5 wide.
  for (const QPointF& p : pts) {
    painter.setBrush(_color);
    painter.drawEllipse(p, kDotRadius, kDotRadius);
    painter.setBrush(Qt::white);
    painter.drawEllipse(p, kDotCoreRadius, kDotCoreRadius);
  }
  painter.restore();
}

// ---- pie chart ----

const QList<QColor>& PieChartPainter::palette() {
  static const QList<QColor> colors{
      QColor::fromRgba(0xFFC8533A), QColor::fromRgba(0xFF8A5CB8), QColor::fromRgba(0xFF3F6AA8),
      QColor::fromRgba(0xFF3A8FA8), QColor::fromRgba(0xFFD68B3E), QColor::fromRgba(0xFF5E8A52),
      QColor::fromRgba(0xFF2A4360), QColor::fromRgba(0xFFB84A3A),
  };
  return colors;
}

PieChartPainter::Geometry PieChartPainter::geometry(const QSizeF& size) const {
  Geometry g;
  g.centre = QPointF(size.width() / 2, size.height() / 2);
  g.radius = std::min(size.width(), size.height()) / 2 - kRimInset;
  double sum = 0;
  if (_values) {
    for (double v : *_values) sum += std::max(v, 0.0);
  }
  // Written as a negation so that a NaN sum stops here too. A null list leaves the sum at 0, which
  // makes the dereference below valid.
  if (!(sum > 0)) return g;
  const QList<QColor>& colors = palette();
  // Twelve o'clock, since 0 is three o'clock and angles grow clockwise.
  double start = -std::numbers::pi / 2;
  for (std::size_t i = 0; i < _values->size(); ++i) {
    // The values 1 and 3 sweep a quarter and three quarters of the turn. A zero or negative value
    // still adds a slice with no sweep, so slice i stays value i and keeps its colour.
    const double sweep = std::max((*_values)[i], 0.0) / sum * 2 * std::numbers::pi;
    g.slices.append(Slice{start, sweep, colors[qsizetype(i % std::size_t(colors.size()))]});
    start += sweep;
  }
  return g;
}

void PieChartPainter::paint(QPainter& painter, const QSizeF& size) const {
  const Geometry g = geometry(size);
  if (g.slices.isEmpty() || g.radius <= 0) return;
  const QRectF box(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPen separator(withAlpha(Qt::white, 0.7), kSeparatorWidth);
  for (const Slice& slice : g.slices) {
    // The toolkit counts angles counter-clockwise with y up: screen angles change sign.
    QPainterPath wedge(g.centre);
    wedge.arcTo(box, -toDegrees(slice.startAngle), -toDegrees(slice.sweepAngle));
    wedge.closeSubpath();
    painter.fillPath(wedge, slice.color);
    // Only the starting edge is drawn, as the next slice's start is this one's end. The sine and
    // cosine take the screen angle unchanged because y already points down here.
    const QPointF rim(g.centre.x() + g.radius * std::cos(slice.startAngle),
                      g.centre.y() + g.radius * std::sin(slice.startAngle));
    painter.setPen(separator);
    painter.drawLine(g.centre, rim);
  }
  painter.restore();
}

// ---- spark bars ----

double SparkBarsPainter::cornerRadius(const QSizeF& size) const {
  const qsizetype n = countOf(_values);
  if (n == 0) return 0;
  const double barWidth = (size.width() - double(n - 1) * kGap) / double(n);
  // Half the width at most, so narrow bars get round ends: 10 bars across 57 are 3 wide and get a
  // radius of 1.5.
  return std::min(barWidth / 2, kMaxRadius);
}

QList<AnalyticsChartBar> SparkBarsPainter::bars(const QSizeF& size) const {
  QList<AnalyticsChartBar> bars;
  const qsizetype n = countOf(_values);
  const double maximum = maximumOf(_values);
  if (n == 0 || maximum <= 0) return bars;
  const double barWidth = (size.width() - double(n - 1) * kGap) / double(n);
  // The gaps alone can use up the width: 30 bars need 29 * 3 = 87 before any bar has room.
  if (barWidth <= 0) return bars;
  const double h = size.height();
  bars.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    // The minimum keeps a zero or negative value visible as a stub on the bottom edge.
    const double height = std::max((*_values)[std::size_t(i)] / maximum * (h - kTopInset), kMinHeight);
    // Four rising bars get 0.4, 0.55, 0.7 and 0.85: the divisor is n, so the last one stays below
    // 1. Otherwise only the last bar is opaque.
    const double opacity = _rising ? 0.4 + 0.6 * double(i) / double(n) : (i == n - 1 ? 1.0 : 0.55);
    bars.append(AnalyticsChartBar{QRectF(double(i) * (barWidth + kGap), h - height, barWidth, height), opacity, true});
  }
  return bars;
}

void SparkBarsPainter::paint(QPainter& painter, const QSizeF& size) const {
  const QList<AnalyticsChartBar> all = bars(size);
  if (all.isEmpty()) return;
  const double radius = cornerRadius(size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const AnalyticsChartBar& bar : all) {
    painter.setBrush(withAlpha(_color, bar.opacity));
    painter.drawRoundedRect(bar.rect, radius, radius);
  }
  painter.restore();
}

// ---- daily bars ----

QList<AnalyticsChartBar> DailyBarsPainter::bars(const QSizeF& size) const {
  QList<AnalyticsChartBar> bars;
  const qsizetype n = countOf(_values);
  const double maximum = maximumOf(_values);
  if (n == 0 || maximum <= 0) return bars;
  const double barWidth = (size.width() - double(n - 1) * kGap) / double(n);
  const double h = size.height();
  bars.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    const double height = std::max((*_values)[std::size_t(i)] / maximum * (h - kTopInset), kMinHeight);
    bars.append(AnalyticsChartBar{QRectF(double(i) * (barWidth + kGap), h - height, barWidth, height), 1.0, i == n - 1});
  }
  return bars;
}

void DailyBarsPainter::paint(QPainter& painter, const QSizeF& size) const {
  const QList<AnalyticsChartBar> all = bars(size);
  if (all.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const AnalyticsChartBar& bar : all) {
    if (bar.solid) {
      painter.setBrush(_color);
    } else {
      // The gradient spans this bar's own height, so short and tall bars both run through the
      // whole range of opacity.
      QLinearGradient shade(0, bar.rect.bottom(), 0, bar.rect.top());
      shade.setColorAt(0, withAlpha(_color, kShadeBottomOpacity));
      shade.setColorAt(1, withAlpha(_color, kShadeTopOpacity));
      painter.setBrush(shade);
    }
    painter.drawRoundedRect(bar.rect, kRadius, kRadius);
  }
  painter.restore();
}

// ---- dashed outline ----

QPainterPath DashedRRectPainter::outline(const QSizeF& size) {
  return roundedOutlineClockwise(QRectF(QPointF(0, 0), size), kRadius);
}

QList<DashedRRectPainter::Dash> DashedRRectPainter::dashes(double length) {
  // The last argument is the dash plus its gap, 6 + 5 = 11. paint() passes the same pair; change
  // both together, or this list stops describing the drawing.
  return outlineDashes(length, kDash, kDash + kGap);
}

void DashedRRectPainter::paint(QPainter& painter, const QSizeF& size) const {
  if (size.isEmpty()) return;
  strokeOutlineDashes(painter, outline(size), QPen(_color, kStrokeWidth), kDash, kDash + kGap);
}
