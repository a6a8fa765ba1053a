// The painters of the analytics views: the line and pie charts of AI answers, the spark bars of the
// KPI and report cards, the daily bars of drill-downs and report cards, and the dashed outline of
// the new-report tile. Each owns only what it is given; its geometry is exposed so that what it
// draws can be checked without pixels. Sizes are logical pixels.
#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <vector>

#include "ui/widgets/rounded_outline.h"

class QPainter;

// The values a chart is given, shared so that a repaint can tell the same list from a new one.
using AnalyticsChartValues = std::shared_ptr<const std::vector<double>>;

AnalyticsChartValues makeAnalyticsChartValues(std::vector<double> values);

class LineChartPainter {
 public:
  static constexpr double kTopInset = 12;
  static constexpr double kLineWidth = 2.4;
  static constexpr double kDotRadius = 4;
  static constexpr double kDotCoreRadius = 2.5;

  LineChartPainter(AnalyticsChartValues values, QColor color) : _values(std::move(values)), _color(std::move(color)) {}

  // The chart's points, empty when nothing is drawn (no values, or none above 0).
  QList<QPointF> points(const QSizeF& size) const;
  void paint(QPainter& painter, const QSizeF& size) const;
  bool shouldRepaint(const LineChartPainter& old) const { return old._values != _values || old._color != _color; }

 private:
  AnalyticsChartValues _values;
  QColor _color;
};

class PieChartPainter {
 public:
  static constexpr double kRimInset = 6;
  static constexpr double kSeparatorWidth = 1.5;
  static const QList<QColor>& palette();

  // One slice: angles in radians, clockwise on screen, 0 at three o'clock.
  struct Slice {
    double startAngle = 0;
    double sweepAngle = 0;
    QColor color;
  };
  struct Geometry {
    QPointF centre;
    double radius = 0;
    QList<Slice> slices;  // empty when nothing is drawn
  };

  explicit PieChartPainter(AnalyticsChartValues values) : _values(std::move(values)) {}

  // Slices in the order of the values. A negative value counts as 0, in the sum too, so that the
  // slices never overlap.
  Geometry geometry(const QSizeF& size) const;
  void paint(QPainter& painter, const QSizeF& size) const;
  bool shouldRepaint(const PieChartPainter& old) const { return old._values != _values; }

 private:
  AnalyticsChartValues _values;
};

// One bar of the bar painters.
struct AnalyticsChartBar {
  QRectF rect;
  double opacity = 1.0;  // spark bars only
  bool solid = true;     // daily bars: the last bar is solid, the others shaded
};

class SparkBarsPainter {
 public:
  static constexpr double kGap = 3;
  static constexpr double kMaxRadius = 3;
  static constexpr double kTopInset = 4;
  static constexpr double kMinHeight = 3;

  SparkBarsPainter(AnalyticsChartValues values, QColor color, bool rising)
      : _values(std::move(values)), _color(std::move(color)), _rising(rising) {}

  // The bars, empty when nothing is drawn.
  QList<AnalyticsChartBar> bars(const QSizeF& size) const;
  double cornerRadius(const QSizeF& size) const;
  void paint(QPainter& painter, const QSizeF& size) const;
  bool shouldRepaint(const SparkBarsPainter& old) const {
    return old._values != _values || old._color != _color || old._rising != _rising;
  }

 private:
  AnalyticsChartValues _values;
  QColor _color;
  bool _rising;
};

class DailyBarsPainter {
 public:
  static constexpr double kGap = 2;
  static constexpr double kRadius = 1.5;
  static constexpr double kTopInset = 14;
  static constexpr double kMinHeight = 3;
  static constexpr double kShadeBottomOpacity = 0.55;
  static constexpr double kShadeTopOpacity = 0.85;

  DailyBarsPainter(AnalyticsChartValues values, QColor color) : _values(std::move(values)), _color(std::move(color)) {}

  // The bars, empty when nothing is drawn.
  QList<AnalyticsChartBar> bars(const QSizeF& size) const;
  void paint(QPainter& painter, const QSizeF& size) const;
  bool shouldRepaint(const DailyBarsPainter& old) const { return old._values != _values || old._color != _color; }

 private:
  AnalyticsChartValues _values;
  QColor _color;
};

class DashedRRectPainter {
 public:
  static constexpr double kRadius = 16;
  static constexpr double kStrokeWidth = 1.5;
  static constexpr double kDash = 6;
  static constexpr double kGap = 5;

  // One dash as lengths along the outline.
  using Dash = OutlineDash;

  explicit DashedRRectPainter(QColor color) : _color(std::move(color)) {}

  // The rounded rectangle over the whole area; it starts where the top edge leaves the top-left
  // corner and runs clockwise.
  static QPainterPath outline(const QSizeF& size);
  // The dashes along an outline of `length`, the last one cut at its end.
  static QList<Dash> dashes(double length);
  void paint(QPainter& painter, const QSizeF& size) const;
  bool shouldRepaint(const DashedRRectPainter& old) const { return old._color != _color; }

 private:
  QColor _color;
};
