// The views of an answer's chart: the labelled bar strip, the line chart on its tinted panel, the
// pie with its legend, the single big figure and the table. Each holds what it is given and draws
// it; its geometry is exposed so that what it draws can be checked without pixels.
//
// Bars and lines keep their order from left to right in every layout direction (a time axis does
// not turn around in Arabic); the pie's legend and the table follow the layout direction.
#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "analytics/ai_chart_answer.h"
#include "analytics/views/analytics_chart_painters.h"

// The chart colours: eight, used in this order and then again from the start.
const QList<QColor>& analyticsChartPalette();
// The colour of the bars of every bar strip.
inline constexpr QRgb kAnalyticsBarColor = 0xFFC8533A;

// A strip of bars with a label under each, 84 px high over the full width.
class AnalyticsMiniBars : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 84;
  static constexpr double kBarArea = 64;  // the tallest bar
  static constexpr double kMinBar = 4;
  static constexpr double kGap = 6;
  static constexpr double kTopRadius = 4;
  static constexpr double kBottomRadius = 1;
  static constexpr double kLabelGap = 6;

  struct Column {
    QRectF bar;
    QRectF labelRect;
    QString label;  // empty when the label list is shorter
  };

  AnalyticsMiniBars(QList<double> values, QStringList labels, QColor color, QWidget* parent = nullptr);

  // The columns across `width`, from left to right. When the 6 px gaps would leave a bar narrower
  // than 2 px (a long series in a narrow card), the gaps shrink to a third of each column so that
  // every value keeps a bar.
  QList<Column> columns(double width) const;
  // What is shown without values: a centred dash.
  bool showsDash() const { return _values.isEmpty(); }

  QSize sizeHint() const override { return {240, kHeight}; }
  QSize minimumSizeHint() const override { return {0, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<double> _values;
  QStringList _labels;
  QColor _color;
};

// The first dataset's numbers of a chart; none when there is no dataset or it has no numbers.
std::optional<QList<double>> analyticsChartSeries(const AiChartSpec& chart);

// The bar strip of a "bar" chart, or nothing without a series.
class AiBarChart : public QWidget {
  Q_OBJECT
 public:
  explicit AiBarChart(const AiChartSpec& chart, QWidget* parent = nullptr);
  // The strip, none without a series.
  AnalyticsMiniBars* bars() const { return _bars; }

 private:
  AnalyticsMiniBars* _bars = nullptr;
};

// The line of a "line" chart on a 180 px tinted panel, the first label under its left end and,
// with two labels or more, the last under its right end.
class AiLineChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPanelHeight = 180;
  static constexpr int kInset = 16;
  static constexpr double kRadius = 16;
  static constexpr int kLabelGap = 8;

  explicit AiLineChart(const AiChartSpec& chart, QWidget* parent = nullptr);

  bool isEmpty() const { return !_values; }
  QRectF panelRect() const;
  // The painter's area inside the panel.
  QRectF plotRect() const;
  // The points drawn, in the view's coordinates.
  QList<QPointF> points() const;
  QString leftLabel() const { return _left; }
  QString rightLabel() const { return _right; }  // empty when not shown

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int labelRowHeight() const;

  AnalyticsChartValues _values;  // null without a series
  QString _left;
  QString _right;
};

// A 180 × 180 pie of a "pie" chart over a legend that wraps.
class AiPieChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPieSide = 180;
  static constexpr int kSwatch = 10;

  explicit AiPieChart(const AiChartSpec& chart, QWidget* parent = nullptr);

  bool isEmpty() const { return !_values; }
  // One text per position that has both a value and a label: "A (25%)", or the bare label when the
  // total is not above 0. A negative value counts as 0 in the total and shows 0 %.
  QStringList legendTexts() const;
  QWidget* pie() const { return _pie; }

 private:
  AnalyticsChartValues _values;
  QStringList _labels;
  QWidget* _pie = nullptr;
};

// The single figure of a "metric" chart in its compact form (0 without a value) over its unit.
class AiMetricDisplay : public QWidget {
  Q_OBJECT
 public:
  explicit AiMetricDisplay(const AiChartSpec& chart, QWidget* parent = nullptr);

  QString valueText() const { return _value; }
  QString unitText() const { return _unit; }  // empty when not shown

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont valueFont() const;
  QFont unitFont() const;

  QString _value;
  QString _unit;
};

// The table of a "table" chart: a tinted header row and rows in alternating fills, columns of
// equal width, every cell bordered; cells wrap their text.
class AiTableDisplay : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 12;
  static constexpr int kCellPadding = 10;

  explicit AiTableDisplay(const AiChartSpec& chart, QWidget* parent = nullptr);

  bool isEmpty() const { return _columns.isEmpty(); }
  QStringList columns() const { return _columns; }
  // The rows as shown: as many cells as columns, blank where a row is shorter.
  QList<QStringList> shownRows() const { return _rows; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, heightForWidth(240)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<int> rowHeights(int width) const;

  QStringList _columns;
  QList<QStringList> _rows;
};
