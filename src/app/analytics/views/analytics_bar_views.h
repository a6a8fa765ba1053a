// The bar views that the KPI cards, the drill-down sheet and the report cards share: the spark
// bars of a daily series, the 30-day daily bars with their day captions, and a ranking drawn as
// rows of label, figure and bar. Bars run from left to right in every layout direction (a time
// axis does not turn around in Arabic), and so do the day captions; the ranking's texts follow
// the layout direction.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "analytics/analytics_metric_details.h"
#include "analytics/views/analytics_chart_painters.h"

// A daily series as spark bars over the full width at the given height; a centred, muted "—"
// without values. `rising` shades the bars from faint at the left to full at the right; without
// it only the last bar is drawn in the full colour.
class AnalyticsSparkBars : public QWidget {
  Q_OBJECT
 public:
  AnalyticsSparkBars(QList<double> values, QColor color, int height, bool rising, QWidget* parent = nullptr);

  bool showsDash() const { return _values->empty(); }
  const SparkBarsPainter& painter() const { return _painter; }

  QSize sizeHint() const override { return {120, _height}; }
  QSize minimumSizeHint() const override { return {0, _height}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AnalyticsChartValues _values;
  SparkBarsPainter _painter;
  int _height;
};

// A 30-day series as bars 96 px high, with "30 d ago", "15 d" and "Today" under them; a centred,
// muted "—" in the 96 px box without values. The captions stay whatever the number of values.
class AnalyticsDailyBars : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBarsHeight = 96;
  static constexpr int kCaptionGap = 8;
  static constexpr double kCaptionText = 11;

  AnalyticsDailyBars(QList<double> values, QColor color, QWidget* parent = nullptr);

  bool showsDash() const { return _values->empty(); }
  const DailyBarsPainter& painter() const { return _painter; }
  // The area of the bars (the top 96 px of the view).
  QRectF barsArea() const { return QRectF(0, 0, width(), kBarsHeight); }
  // The three captions from left to right: "30 d ago", "15 d", "Today"; none without values.
  QStringList captions() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont captionFont(bool bold) const;

  AnalyticsChartValues _values;
  DailyBarsPainter _painter;
};

// One row of a ranking: the label ("—" when empty; one line, cut with an ellipsis) and the figure
// in the monospaced style, over an 8 px track in the raised-surface colour holding a bar of
// `fraction` (kept within 0 … 1) of its width from its left edge.
class RankedBarRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTrackHeight = 8;
  static constexpr int kTrackGap = 6;
  static constexpr double kLabelText = 13;
  static constexpr double kValueText = 12;

  RankedBarRow(AnalyticsRankedBarItem item, QColor color, double fraction, QWidget* parent = nullptr);

  const AnalyticsRankedBarItem& item() const { return _item; }
  QString shownLabel() const;
  double fraction() const { return _fraction; }
  QRectF trackRect() const;
  // The bar inside the track; empty for a fraction of 0.
  QRectF barRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont labelFont() const;
  QFont valueFont() const;
  double textHeight() const;

  AnalyticsRankedBarItem _item;
  QColor _color;
  double _fraction;
};

// The items as ranked rows in the given order, each bar as long as its value's share of the
// largest value (none when the largest is 0 or below); nothing at all without items.
class AnalyticsRankedBars : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowGap = 12;

  AnalyticsRankedBars(QList<AnalyticsRankedBarItem> items, QColor color, QWidget* parent = nullptr);

  QList<RankedBarRow*> rows() const { return _rows; }

 private:
  QList<RankedBarRow*> _rows;
};

// A surface card with a header (title, subtitle, no chevron) over the daily bars of the values.
class AnalyticsDailyBarsSurfaceCard : public QWidget {
  Q_OBJECT
 public:
  AnalyticsDailyBarsSurfaceCard(QString title, std::optional<QString> subtitle, QColor color, QList<double> values,
                                QWidget* parent = nullptr);

  AnalyticsDailyBars* bars() const { return _bars; }

 private:
  AnalyticsDailyBars* _bars;
};
