/*
 * Builds and paints the views of a chart answer: bar strip, line, pie with legend, big figure and
 * table. Each constructor copies what it needs out of the chart description and leaves the view
 * empty when the needed data is missing; the single figure falls back to 0 instead. Layout is
 * worked out by small methods from the current width, and painting calls the same methods as
 * sizing or inspection, so the two agree. Line and pie plotting is left to the chart painters,
 * while theme colours and fonts are fetched when painting.
 */
#include "analytics/views/analytics_chart_views.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "analytics/views/analytics_dashboard_theme.h"
#include "base/text/number_fmt.h"
#include "ui/kv/kv_color.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

constexpr double kSmallText = 11;
constexpr double kLegendText = 12;
constexpr double kTableText = 13;

// A rectangle with its top corners rounded by `top` and its bottom corners by `bottom`.
QPainterPath roundedBar(const QRectF& r, double top, double bottom) {
  // Each radius is held to half the width and half the height so that opposite corners cannot
  // cross: a bar 10 wide and 3 high asked for 6 gets 1.5.
  top = std::min({top, r.width() / 2, r.height() / 2});
  bottom = std::min({bottom, r.width() / 2, r.height() / 2});
  QPainterPath path;
  path.moveTo(r.left() + top, r.top());
  path.lineTo(r.right() - top, r.top());
  // The control point is the square corner itself, which gives a quadratic curve close to, but not
  // exactly, a circular arc.
  path.quadTo(r.right(), r.top(), r.right(), r.top() + top);
  path.lineTo(r.right(), r.bottom() - bottom);
  path.quadTo(r.right(), r.bottom(), r.right() - bottom, r.bottom());
  path.lineTo(r.left() + bottom, r.bottom());
  path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bottom);
  path.lineTo(r.left(), r.top() + top);
  path.quadTo(r.left(), r.top(), r.left() + top, r.top());
  path.closeSubpath();
  return path;
}

// Makes a new shared list at each call, so a painter comparing pointers sees it as changed even
// when the numbers are equal.
AnalyticsChartValues valuesOf(const QList<double>& list) {
  return makeAnalyticsChartValues(std::vector<double>(list.begin(), list.end()));
}

QStringList labelsOf(const AiChartSpec& chart) { return chart.labels.value_or(QStringList()); }

// Clears the style's default margins and spacing; any gap a chart wants must then be added
// explicitly, as the pie does above its legend.
void dropMargins(QBoxLayout* layout) {
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

}  // namespace

// The pie's own colours, so that a legend entry and its slice match by index.
const QList<QColor>& analyticsChartPalette() { return PieChartPainter::palette(); }

std::optional<QList<double>> analyticsChartSeries(const AiChartSpec& chart) {
  // Only the first dataset is looked at, even if a later one has data. A returned list is never
  // empty, so callers need only test whether there is one.
  if (!chart.datasets || chart.datasets->empty() || chart.datasets->front().data.empty()) return std::nullopt;
  const std::vector<double>& data = chart.datasets->front().data;
  return QList<double>(data.begin(), data.end());
}

// ---- bar strip ----

AnalyticsMiniBars::AnalyticsMiniBars(QList<double> values, QStringList labels, QColor color, QWidget* parent)
    : QWidget(parent), _values(std::move(values)), _labels(std::move(labels)), _color(std::move(color)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
}

QList<AnalyticsMiniBars::Column> AnalyticsMiniBars::columns(double width) const {
  QList<Column> out;
  const qsizetype n = _values.size();
  // Must come before the search for the largest value, whose result cannot be dereferenced for an
  // empty list.
  if (n == 0 || width <= 0) return out;
  const double largest = *std::max_element(_values.begin(), _values.end());
  double gap = kGap;
  double barWidth = (width - double(n - 1) * gap) / double(n);
  // Bars under 2 wide give up the fixed gap for a third of each value's share of the width. With
  // 30 values across 90 the gap becomes 1 and the bars (90 - 29) / 30, about 2.03. Bars thus keep
  // over two thirds of the width and never reach zero.
  if (barWidth < 2) {
    gap = n > 1 ? width / double(n) / 3 : 0;
    barWidth = (width - double(n - 1) * gap) / double(n);
  }
  out.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    // When no value is above 0 the bars all take the minimum height rather than vanishing, which
    // also avoids dividing by 0. A negative value among positive ones gets the minimum too.
    const double h = largest > 0 ? std::max(kMinBar, _values[i] / largest * kBarArea) : kMinBar;
    const double x = double(i) * (barWidth + gap);
    Column c;
    // Bars stand on a common baseline at kBarArea; the labels take the height left under it after
    // the gap.
    c.bar = QRectF(x, kBarArea - h, barWidth, h);
    c.labelRect = QRectF(x, kBarArea + kLabelGap, barWidth, kHeight - kBarArea - kLabelGap);
    // Reading past the end gives an empty string, so a list of labels shorter than the values is
    // fine; surplus labels are ignored.
    c.label = _labels.value(i);
    out.append(c);
  }
  return out;
}

void AnalyticsMiniBars::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  if (showsDash()) {
    p.setFont(kv_paint::font(this, 16, 600));
    p.setPen(t.muted);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("—"));
    return;
  }
  const QFont font = kv_paint::font(this, kSmallText, 500);
  const QFontMetricsF m(font);
  p.setFont(font);
  for (const Column& c : columns(width())) {
    // Shaded from this bar's own top to its own bottom, so a short bar fades as fully as a tall
    // one.
    QLinearGradient shade(0, c.bar.top(), 0, c.bar.bottom());
    shade.setColorAt(0, _color);
    shade.setColorAt(1, kvWithOpacity(_color, 0.6));
    p.fillPath(roundedBar(c.bar, kTopRadius, kBottomRadius), shade);
    if (c.label.isEmpty()) continue;
    p.setPen(t.muted);
    p.drawText(c.labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               m.elidedText(c.label, Qt::ElideRight, c.labelRect.width()));
  }
}

// ---- bar chart ----

AiBarChart::AiBarChart(const AiChartSpec& chart, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  dropMargins(column);
  const std::optional<QList<double>> series = analyticsChartSeries(chart);
  if (!series) return;
  QStringList labels = chart.labels ? *chart.labels : QStringList();
  // Missing labels become one empty string per value; a list that was given goes on unchanged,
  // whatever its length.
  if (!chart.labels) {
    for (qsizetype i = 0; i < series->size(); ++i) labels.append(QString());
  }
  _bars = new AnalyticsMiniBars(*series, labels, QColor::fromRgba(kAnalyticsBarColor), this);
  column->addWidget(_bars);
}

// ---- line chart ----

AiLineChart::AiLineChart(const AiChartSpec& chart, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (const std::optional<QList<double>> series = analyticsChartSeries(chart)) _values = valuesOf(*series);
  const QStringList labels = labelsOf(chart);
  // Only the ends of the axis are named: Jan, Feb, Mar shows Jan and Mar. A single label goes to
  // the left and is not repeated on the right.
  if (!labels.isEmpty()) {
    _left = labels.first();
    if (labels.size() >= 2) _right = labels.last();
  }
  // Has to follow the values and labels, since the hint depends on both: an empty chart gets
  // height 0, and the label row counts only if there is text.
  setFixedHeight(sizeHint().height());
}

int AiLineChart::labelRowHeight() const {
  // 0 means there is no row, and paintEvent uses it as that test.
  if (_left.isEmpty() && _right.isEmpty()) return 0;
  return kLabelGap + qCeil(QFontMetricsF(kv_paint::font(this, kSmallText, 500)).height());
}

QSize AiLineChart::sizeHint() const { return {320, isEmpty() ? 0 : kPanelHeight + labelRowHeight()}; }
QSize AiLineChart::minimumSizeHint() const { return {0, sizeHint().height()}; }

QRectF AiLineChart::panelRect() const { return {0, 0, double(width()), double(kPanelHeight)}; }
QRectF AiLineChart::plotRect() const { return panelRect().adjusted(kInset, kInset, -kInset, -kInset); }

QList<QPointF> AiLineChart::points() const {
  if (isEmpty()) return {};
  const QRectF plot = plotRect();
  // The colour plays no part in the geometry, so an invalid one will do.
  QList<QPointF> pts = LineChartPainter(_values, QColor()).points(plot.size());
  // The painter works from the plot's corner; this shift puts the points in widget coordinates, as
  // the translation does when painting.
  for (QPointF& pt : pts) pt += plot.topLeft();
  return pts;
}

void AiLineChart::paintEvent(QPaintEvent*) {
  if (isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  kv_paint::paintBox(p, panelRect(), kRadius, t.accentTint, Qt::transparent, 0);
  const QRectF plot = plotRect();
  p.save();
  p.translate(plot.topLeft());
  LineChartPainter(_values, t.accent).paint(p, plot.size());
  // Undoes the translation before the labels, which are placed in widget coordinates and would
  // otherwise move by the inset.
  p.restore();

  if (labelRowHeight() == 0) return;
  const QFont font = kv_paint::font(this, kSmallText, 500);
  const QFontMetricsF m(font);
  p.setFont(font);
  p.setPen(t.muted);
  // Each label is elided to its own half, so long ones cannot run into each other.
  const double half = width() / 2.0;
  const QRectF row(0, kPanelHeight + kLabelGap, width(), m.height());
  // The ends of the axis, left and right whatever the layout direction.
  p.drawText(QRectF(row.left(), row.top(), half, row.height()),
             Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             m.elidedText(_left, Qt::ElideRight, half));
  if (!_right.isEmpty()) {
    p.drawText(QRectF(half, row.top(), half, row.height()),
               Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               m.elidedText(_right, Qt::ElideRight, half));
  }
}

// ---- pie chart ----

namespace {

// The square canvas for the slices. It shares the value list with AiPieChart and has a fixed size,
// so only the legend reacts to the width.
class PieView : public QWidget {
 public:
  PieView(AnalyticsChartValues values, QWidget* parent) : QWidget(parent), _values(std::move(values)) {
    setFixedSize(AiPieChart::kPieSide, AiPieChart::kPieSide);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PieChartPainter(_values).paint(p, QSizeF(size()));
  }

 private:
  AnalyticsChartValues _values;
};

// The legend: a swatch and a text per entry, in rows that wrap, from the start side.
class LegendView : public QWidget {
 public:
  static constexpr int kSpacing = 14;
  static constexpr int kRunSpacing = 8;
  static constexpr int kSwatchGap = 6;

  LegendView(QStringList texts, QWidget* parent) : QWidget(parent), _texts(std::move(texts)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  bool hasHeightForWidth() const override { return true; }
  // Sizing runs the same arrangement as painting, so the height reserved fits the rows that are
  // drawn.
  int heightForWidth(int width) const override { return arrange(width).height; }
  // 240 stands in until the widget has a width; the number of rows, and so the height, depends on
  // it.
  QSize sizeHint() const override { return {240, heightForWidth(width() > 0 ? width() : 240)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 240)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(legendFont());
    p.setPen(AnalyticsDashboardTheme::of(this).ink);
    const QList<QColor>& palette = analyticsChartPalette();
    const Layout layout = arrange(width());
    for (qsizetype i = 0; i < _texts.size(); ++i) {
      // Mirroring happens twice: here the entry within the widget, and below the swatch and text
      // within the entry. From right to left the swatch therefore ends up at the entry's right
      // end.
      const QRect entry = QStyle::visualRect(layoutDirection(), rect(), layout.entries[i]);
      const QRect swatch(0, (entry.height() - AiPieChart::kSwatch) / 2, AiPieChart::kSwatch, AiPieChart::kSwatch);
      const QRect text(AiPieChart::kSwatch + kSwatchGap, 0, entry.width() - AiPieChart::kSwatch - kSwatchGap, entry.height());
      const QRect local(QPoint(0, 0), entry.size());
      kv_paint::paintBox(p, QStyle::visualRect(layoutDirection(), local, swatch).translated(entry.topLeft()), 2,
                         palette[i % palette.size()], Qt::transparent, 0);
      p.drawText(QStyle::visualRect(layoutDirection(), local, text).translated(entry.topLeft()),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _texts[i]);
    }
  }

 private:
  struct Layout {
    QList<QRect> entries;  // left to right; mirrored when painted from right to left
    int height = 0;
  };
  QFont legendFont() const { return kv_paint::font(this, kLegendText, 500); }
  Layout arrange(int width) const {
    Layout out;
    const QFontMetricsF m(legendFont());
    // At least 14, so that a small font does not squeeze the row.
    const int rowHeight = qCeil(std::max<double>(m.height(), 14));
    int x = 0;
    int y = 0;
    for (const QString& text : _texts) {
      const int w = AiPieChart::kSwatch + kSwatchGap + qCeil(m.horizontalAdvance(text)) + 1;
      // The test on x keeps an entry wider than the widget on its row instead of leaving an empty
      // row before it. At width 100 with rows 16 high, entries of 60 and 50 wrap: the second would
      // start at 60 + 14 = 74 and end at 124, so it moves to y = 24 and the height becomes 40.
      if (x > 0 && x + w > width) {
        x = 0;
        y += rowHeight + kRunSpacing;
      }
      // An overlong entry is cut to the available width, but never below 1, so the rectangle stays
      // valid at width 0.
      out.entries.append(QRect(x, y, std::min(w, std::max(width, 1)), rowHeight));
      x += w + kSpacing;
    }
    out.height = _texts.isEmpty() ? 0 : y + rowHeight;
    return out;
  }

  QStringList _texts;
};

}  // namespace

AiPieChart::AiPieChart(const AiChartSpec& chart, QWidget* parent) : QWidget(parent), _labels(labelsOf(chart)) {
  auto* column = new QVBoxLayout(this);
  dropMargins(column);
  const std::optional<QList<double>> series = analyticsChartSeries(chart);
  if (!series) return;
  // Must be set before legendTexts() is called below, which reads it and returns nothing without
  // it.
  _values = valuesOf(*series);
  _pie = new PieView(_values, this);
  column->addWidget(_pie, 0, Qt::AlignHCenter);
  const QStringList texts = legendTexts();
  if (texts.isEmpty()) return;
  // Added only once there is a legend, so a pie without labels has no blank strip under it.
  column->addSpacing(14);
  column->addWidget(new LegendView(texts, this));
}

QStringList AiPieChart::legendTexts() const {
  QStringList texts;
  if (!_values) return texts;
  double total = 0;
  for (double v : *_values) total += std::max(v, 0.0);
  // An entry needs both a value and a label; slices beyond the last label are drawn but not
  // listed.
  const qsizetype n = std::min<qsizetype>(qsizetype(_values->size()), _labels.size());
  for (qsizetype i = 0; i < n; ++i) {
    // With nothing above 0 there are no shares to state, so the labels stand alone and the
    // division below is skipped.
    if (!(total > 0)) {
      texts.append(_labels[i]);
      continue;
    }
    // Negative values count as 0, as they do in the slices. Each share is rounded by itself, so
    // the total may miss 100: three equal values show 33% each.
    const double share = std::max((*_values)[std::size_t(i)], 0.0) / total * 100;
    texts.append(_labels[i] + QStringLiteral(" (") + QString::number(std::llround(share)) + QStringLiteral("%)"));
  }
  return texts;
}

// ---- metric ----

AiMetricDisplay::AiMetricDisplay(const AiChartSpec& chart, QWidget* parent)
    : QWidget(parent), _value(number_fmt::amountNumberLabel(chart.value.value_or(0), l10n::catalogueFor(parent).localeName())), _unit(chart.unit.value_or(QString())) {
  // The text was formatted above, using the parent's locale; a chart without a value is formatted
  // as 0.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Sizing and painting both take their fonts from this pair, so a change here keeps the measured
// and drawn heights in step.
QFont AiMetricDisplay::valueFont() const { return kv_paint::font(this, 48, 800, -1); }
QFont AiMetricDisplay::unitFont() const { return kv_paint::font(this, 14, 500); }

QSize AiMetricDisplay::sizeHint() const {
  // 28 of space above and below the figure; a unit adds its line and a gap of 4. paintEvent
  // repeats that 4, so the two must change together.
  double h = 28 + QFontMetricsF(valueFont()).height() + 28;
  if (!_unit.isEmpty()) h += 4 + QFontMetricsF(unitFont()).height();
  return {280, qCeil(h)};
}

void AiMetricDisplay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  kv_paint::paintBox(p, rect(), 16, t.accentTint, Qt::transparent, 0);
  const QFontMetricsF vm(valueFont());
  const QFontMetricsF um(unitFont());
  const double content = vm.height() + (_unit.isEmpty() ? 0 : 4 + um.height());
  // Figure and unit are centred as one block, so extra height is split evenly above and below; at
  // the preferred height this comes to about 28.
  const double top = (height() - content) / 2;
  p.setFont(valueFont());
  p.setPen(t.accent);
  p.drawText(QRectF(0, top, width(), vm.height()), Qt::AlignCenter | Qt::TextSingleLine, _value);
  if (_unit.isEmpty()) return;
  p.setFont(unitFont());
  p.setPen(t.muted);
  // The unit keeps 8 free on each side and is elided to fit, unlike the figure above it.
  p.drawText(QRectF(8, top + vm.height() + 4, width() - 16, um.height()), Qt::AlignCenter | Qt::TextSingleLine,
             um.elidedText(_unit, Qt::ElideRight, width() - 16));
}

// ---- table ----

AiTableDisplay::AiTableDisplay(const AiChartSpec& chart, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without columns the rows are dropped as well, since a row has meaning only against the column
  // list.
  if (!chart.columns || chart.columns->isEmpty()) return;
  _columns = *chart.columns;
  for (const QStringList& row : chart.rows.value_or(std::vector<QStringList>())) {
    QStringList shown;
    // Brings each row to the number of columns: with three columns, a row holding only "a" becomes
    // "a" and two empty cells, and a fourth cell is dropped. Painting relies on this when it
    // spreads cells across the width.
    for (qsizetype i = 0; i < _columns.size(); ++i) shown.append(row.value(i));
    _rows.append(shown);
  }
}

QList<int> AiTableDisplay::rowHeights(int width) const {
  QList<int> heights;
  if (isEmpty()) return heights;
  // The text width of one cell; many columns in a narrow widget could make it negative, so it
  // stays at 1 or more.
  const double cellWidth = std::max(1.0, double(width) / _columns.size() - 2 * kCellPadding);
  const auto heightOf = [&](const QStringList& cells, const QFont& font) {
    const QFontMetricsF m(font);
    // Starting from one line of text keeps a row of empty cells as tall as a normal one.
    double tallest = m.height();
    for (const QString& cell : cells) {
      // The height of 10000 merely leaves room to wrap; the width is what decides the number of
      // lines.
      tallest = std::max(tallest, m.boundingRect(QRectF(0, 0, cellWidth, 10000), Qt::TextWordWrap, cell).height());
    }
    return qCeil(tallest) + 2 * kCellPadding;
  };
  // The header's height comes first, so entry r belongs to body row r - 1; paintEvent counts on
  // this order.
  heights.append(heightOf(_columns, kv_paint::font(this, kTableText, 700)));
  const QFont body = kv_paint::font(this, kTableText, 400);
  for (const QStringList& row : _rows) heights.append(heightOf(row, body));
  return heights;
}

int AiTableDisplay::heightForWidth(int width) const {
  int sum = 0;
  for (int h : rowHeights(width)) sum += h;
  return sum;
}

QSize AiTableDisplay::sizeHint() const { return {360, heightForWidth(width() > 0 ? width() : 360)}; }

void AiTableDisplay::paintEvent(QPaintEvent*) {
  if (isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  // Moved in by half a pixel so that the outline, 1 wide and centred on this edge, stays inside
  // the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath clip;
  clip.addRoundedRect(box, kRadius, kRadius);
  // Keeps the square row fills and cell borders from showing outside the rounded corners.
  p.setClipPath(clip);

  const QList<int> heights = rowHeights(width());
  const double cellWidth = box.width() / _columns.size();
  const QFont header = kv_paint::font(this, kTableText, 700);
  const QFont body = kv_paint::font(this, kTableText, 400);
  double y = box.top();
  for (qsizetype r = 0; r < heights.size(); ++r) {
    const bool isHeader = r == 0;
    // Row 0 is the header; after it, odd rows take the surface colour and even rows the subtle
    // one, so the first body row is plain.
    const QColor fill = isHeader ? t.accentTint : (r % 2 == 1 ? t.surface : t.subtle);
    const QRectF rowRect(box.left(), y, box.width(), heights[r]);
    p.fillRect(rowRect, fill);
    const QStringList& cells = isHeader ? _columns : _rows[r - 1];
    p.setFont(isHeader ? header : body);
    for (qsizetype c = 0; c < cells.size(); ++c) {
      // Columns run in reading order: from the right in a right-to-left layout.
      const qsizetype slot = layoutDirection() == Qt::RightToLeft ? cells.size() - 1 - c : c;
      // Only the position is mirrored; c still picks the text, so the data keeps its column order.
      const QRectF cell(box.left() + slot * cellWidth, y, cellWidth, heights[r]);
      p.setPen(QPen(t.border, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(cell);
      p.setPen(t.ink);
      // Aligned to the start side: the painter turns the alignment round from right to left.
      p.drawText(cell.adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, cells[c]);
    }
    y += heights[r];
  }
  // Clipping ends before the outline, because the clip runs along its centre line and would cut
  // away the outer half. Drawn last, the outline also covers the cell borders at the edge.
  p.setClipping(false);
  p.setPen(QPen(t.border, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, kRadius, kRadius);
}
