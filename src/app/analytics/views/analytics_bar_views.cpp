/*
 * Turns lists of numbers into painted bars. The constructors fix the data for good: they convert
 * it to chart values, build the painter from them and take the view's height from its size hint.
 * At paint time a view without values shows a dash, and otherwise a shared painter gets the area
 * to fill. For a ranking, the container finds the largest value and gives the rows their shares of
 * it. A row then derives its text, track and bar positions from the same font metrics that gave
 * its height, so painting and size hint must change together.
 */
#include "analytics/views/analytics_bar_views.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/kv_text.h"

namespace {

AnalyticsChartValues chartValues(const QList<double>& values) {
  return makeAnalyticsChartValues(std::vector<double>(values.begin(), values.end()));
}

// Takes the box as an argument because the spark bars centre the dash in the whole view and the
// daily bars in their bars area. Font and colour come from the view at paint time.
void paintDash(QWidget* view, QPainter& p, const QRectF& box) {
  p.setFont(kv_paint::font(view, 16, 600));
  p.setPen(AnalyticsDashboardTheme::of(view).muted);
  p.drawText(box, Qt::AlignCenter, QStringLiteral("—"));
}

}  // namespace

// ---- spark bars ----

AnalyticsSparkBars::AnalyticsSparkBars(QList<double> values, QColor color, int height, bool rising, QWidget* parent)
    : QWidget(parent), _values(chartValues(values)), _painter(_values, std::move(color), rising), _height(height) {
  // The painter was built from `_values`, so that member must stay declared before `_painter` in
  // the class: members are initialised in declaration order.
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AnalyticsSparkBars::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (showsDash()) {
    paintDash(this, p, rect());
    return;
  }
  _painter.paint(p, QSizeF(size()));
}

// ---- daily bars ----

AnalyticsDailyBars::AnalyticsDailyBars(QList<double> values, QColor color, QWidget* parent)
    : QWidget(parent), _values(chartValues(values)), _painter(_values, std::move(color)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Fixed once, from a hint that depends on whether there are values: 96 px without them,
  // otherwise room for the captions too. A caption 13.2 px high gives 96 + 8 + 14 = 118.
  setFixedHeight(sizeHint().height());
}

QStringList AnalyticsDailyBars::captions() const {
  if (showsDash()) return {};
  const AppLocalizations* l10n = AppLocalizations::of(this);
  // Without a catalogue the bars are still drawn, only without captions; their space stays
  // reserved, as the size hint does not ask for the texts.
  if (!l10n) return {};
  return {l10n->analytics_kpiThirtyDaysAgo(), l10n->analytics_kpiFifteenDays(), l10n->analytics_kpiToday()};
}

QFont AnalyticsDailyBars::captionFont(bool bold) const { return kv_paint::font(this, kCaptionText, bold ? 700 : 500); }

QSize AnalyticsDailyBars::sizeHint() const {
  if (showsDash()) return {240, kBarsHeight};
  // Measures the bold face because the last caption is drawn in it.
  return {240, kBarsHeight + kCaptionGap + int(std::ceil(QFontMetricsF(captionFont(true)).height()))};
}

QSize AnalyticsDailyBars::minimumSizeHint() const { return {0, sizeHint().height()}; }

void AnalyticsDailyBars::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (showsDash()) {
    paintDash(this, p, barsArea());
    return;
  }
  // The bars area starts at the view's origin, so its size is enough and the painter needs no
  // translation.
  _painter.paint(p, barsArea().size());

  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  const QStringList texts = captions();
  // `captions` gives three texts or none; the loop below indexes all three.
  if (texts.size() != 3) return;
  // Left, middle and right as the bars run, also from right to left.
  for (int i = 0; i < 3; ++i) {
    const bool today = i == 2;
    const QFont font = captionFont(today);
    const QFontMetricsF m(font);
    const double w = m.horizontalAdvance(texts[i]);
    // In a view 300 px wide, captions 40 px wide would start at 0, 130 and 260.
    const double x = i == 0 ? 0.0 : i == 1 ? (width() - w) / 2 : width() - w;
    p.setFont(font);
    p.setPen(today ? t.ink : t.muted);
    // Drawing at a point places the baseline there, so the ascent is added to the top of the
    // caption line.
    p.drawText(QPointF(x, kBarsHeight + kCaptionGap + m.ascent()), texts[i]);
  }
}

// ---- ranked bars ----

RankedBarRow::RankedBarRow(AnalyticsRankedBarItem item, QColor color, double fraction, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _color(std::move(color)), _fraction(std::clamp(fraction, 0.0, 1.0)) {
  // `std::clamp` lets NaN through, since its comparisons are false for it; a NaN here would spread
  // to the bar's width.
  if (std::isnan(fraction)) _fraction = 0;
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

QString RankedBarRow::shownLabel() const { return _item.label.isEmpty() ? QStringLiteral("—") : _item.label; }

QFont RankedBarRow::labelFont() const { return kv_paint::font(this, kLabelText, 500); }

QFont RankedBarRow::valueFont() const { return KVText::mono(kValueText).font(font()); }

double RankedBarRow::textHeight() const {
  return std::max(QFontMetricsF(labelFont()).height(), QFontMetricsF(valueFont()).height());
}

QRectF RankedBarRow::trackRect() const {
  // Rounding the text height up puts the track on a whole pixel. `sizeHint` adds up the same
  // parts, so the track ends at the row's bottom edge: text 17.4 px high gives a track from 24 to
  // 32 in a row of 32.
  return QRectF(0, std::ceil(textHeight()) + kTrackGap, width(), kTrackHeight);
}

QRectF RankedBarRow::barRect() const {
  const QRectF track = trackRect();
  const double w = track.width() * _fraction;
  if (w <= 0) return {};
  return QRectF(track.left(), track.top(), w, track.height());
}

QSize RankedBarRow::sizeHint() const { return {200, int(std::ceil(textHeight())) + kTrackGap + kTrackHeight}; }

QSize RankedBarRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void RankedBarRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  const bool rtl = layoutDirection() == Qt::RightToLeft;

  // Label and figure on one baseline: the figure at the trailing edge, the label in what is left.
  const QFontMetricsF lm(labelFont());
  const QFontMetricsF vm(valueFont());
  const double baseline = std::max(lm.ascent(), vm.ascent());
  const double valueWidth = vm.horizontalAdvance(_item.valueLabel);
  // Keeps 12 px between label and figure: a row of 200 with a figure of 50 leaves 138 for the
  // label. A figure wider than the row leaves 0, not a negative width.
  const double labelWidth = std::max(0.0, width() - valueWidth - 12);
  const QString label = lm.elidedText(shownLabel(), Qt::ElideRight, labelWidth);
  p.setFont(labelFont());
  p.setPen(t.ink);
  p.drawText(QPointF(rtl ? width() - lm.horizontalAdvance(label) : 0, baseline), label);
  p.setFont(valueFont());
  p.setPen(t.muted);
  p.drawText(QPointF(rtl ? 0 : width() - valueWidth, baseline), _item.valueLabel);

  const QRectF track = trackRect();
  const double radius = kTrackHeight / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(t.subtle);
  p.drawRoundedRect(track, radius, radius);
  const QRectF bar = barRect();
  if (!bar.isEmpty()) {
    p.setBrush(_color);
    // Limits the horizontal radius on short bars: one 3 px wide gets 1.5 instead of 4.
    p.drawRoundedRect(bar, std::min(radius, bar.width() / 2), radius);
  }
}

AnalyticsRankedBars::AnalyticsRankedBars(QList<AnalyticsRankedBarItem> items, QColor color, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kRowGap);
  // Starting at 0 means that values of 0 or below cannot become the scale, which also avoids a
  // division by zero. Values 40, 10 and -5 give 1, 0.25 and -0.125, and the row clamps the last to
  // 0.
  double largest = 0;
  for (const AnalyticsRankedBarItem& item : items) largest = std::max(largest, item.value);
  for (const AnalyticsRankedBarItem& item : items) {
    const double fraction = largest > 0 ? item.value / largest : 0.0;
    auto* row = new RankedBarRow(item, color, fraction, this);
    column->addWidget(row);
    _rows.append(row);
  }
  if (items.isEmpty()) setFixedHeight(0);
}

// ---- daily bars card ----

AnalyticsDailyBarsSurfaceCard::AnalyticsDailyBarsSurfaceCard(QString title, std::optional<QString> subtitle,
                                                             QColor color, QList<double> values, QWidget* parent)
    : QWidget(parent) {
  // Made without a parent: the card puts it into its own layout, which makes the card its owner.
  auto* inner = new QWidget();
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new AnalyticsCardHeader({std::move(title), std::move(subtitle), false}));
  _bars = new AnalyticsDailyBars(std::move(values), std::move(color));
  column->addWidget(_bars);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new AnalyticsSurfaceCard(inner, {}));
}
