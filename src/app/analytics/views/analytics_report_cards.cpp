/*
 * Builds the report cards as widget trees and paints the small pieces they hold: the stat figures,
 * the claims rows and the split bar. A card's constructor only stores its data; the first Polish
 * event calls build() with the window's catalogue, and that creates the child widgets, so the
 * accessors for them return null or an empty list until then. The ranked cards share one build()
 * and differ in the content() they supply. Both claims cards get their figures from
 * analyticsClaimsSegments(), so they agree on counts, order and colours. The painted widgets
 * compute their geometry from the current size at each paint and mirror it in a right-to-left
 * layout.
 */
#include "analytics/views/analytics_report_cards.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analytics/analytics_metric_key.h"
#include "analytics/views/analytics_bar_views.h"
#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "base/text/number_fmt.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_text.h"
#include "ui/widgets/view_helpers.h"

namespace {

constexpr QRgb kSent = 0xFF2A4360;
constexpr QRgb kApproved = 0xFF7A8C6A;
constexpr QRgb kPending = 0xFFD68B3E;
constexpr QRgb kRejected = 0xFFC8533A;

// The header the two claims cards share.
AnalyticsCardHeader* claimsHeader(const AppLocalizations& l10n) {
  // The last field is the header's tap flag, which the ranked cards set from their callback; the
  // claims cards have no tap action.
  return new AnalyticsCardHeader({l10n.analytics_reportClaimsTitle(), l10n.analytics_reportClaimsSubtitle(), false});
}

// Makes one bar per item in the order of the list, without sorting or filtering, so any ranking
// must already be in the data. An empty list gives no bars.
template <typename Item, typename Build>
QList<AnalyticsRankedBarItem> ranked(const std::vector<Item>& items, Build build) {
  QList<AnalyticsRankedBarItem> out;
  out.reserve(qsizetype(items.size()));
  for (const Item& item : items) out.append(build(item));
  return out;
}

}  // namespace

QList<AnalyticsClaimsSegment> analyticsClaimsSegments(const AppLocalizations& l10n,
                                                      const AnalyticsClaimsSummary& summary) {
  // Pending is derived, not stored: 10 submitted, 6 validated and 1 with errors leave 3. The clamp
  // covers summaries whose parts exceed the submitted count: 5 − 4 − 3 would be −2 and becomes 0.
  const qint64 pending =
      std::max<qint64>(0, summary.submittedCount - summary.validatedCount - summary.errorCount);
  return {
      {l10n.analytics_reportClaimsSent(), summary.submittedCount, QColor::fromRgba(kSent)},
      {l10n.analytics_reportClaimsApproved(), summary.validatedCount, QColor::fromRgba(kApproved)},
      {l10n.analytics_reportClaimsPending(), pending, QColor::fromRgba(kPending)},
      {l10n.analytics_reportClaimsRejected(), summary.errorCount, QColor::fromRgba(kRejected)},
  };
}

// The match is exact and case-sensitive. A status the catalogue has no label for still shows, as
// its raw text.
QString analyticsBookingStatusLabel(const AppLocalizations& l10n, const QString& status) {
  if (status == u"CONFIRMED") return l10n.analytics_reportStatusConfirmed();
  if (status == u"TENTATIVE") return l10n.analytics_reportStatusTentative();
  if (status == u"CANCELLED") return l10n.analytics_reportStatusCancelled();
  return status;
}

// Waits for Polish because build() is pure virtual, and so can't run from this base's constructor,
// and because the catalogue is looked up through the widget's window. The texts are fixed from
// then on: a later change of language doesn't rebuild the card.
bool AnalyticsLocalizedCard::event(QEvent* event) {
  if (event->type() == QEvent::Polish && !_built) {
    // Set before build() runs, so a Polish event that arrives during or after it can't add a
    // second set of children.
    _built = true;
    build(l10n::catalogueFor(this));
  }
  return QWidget::event(event);
}

// ---- daily revenue ----

AnalyticsRevenueDailyCard::Stat::Stat(QString label, QString value, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _value(std::move(value)) {
  // Ignoring the width hint lets the row's equal stretch decide the width; otherwise a long amount
  // would take room from its neighbours.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

// sizeHint() and paintEvent() both take their fonts from these two methods, so the fixed height
// matches the text that is drawn.
QFont AnalyticsRevenueDailyCard::Stat::labelFont() const { return kv_paint::font(this, 10.5, 700, 0.6); }
QFont AnalyticsRevenueDailyCard::Stat::valueFont() const { return kv_paint::font(this, 17, 800); }

QSize AnalyticsRevenueDailyCard::Stat::sizeHint() const {
  const QFontMetricsF label(labelFont());
  const QFontMetricsF value(valueFont());
  // The label is measured in capitals because that is how it is painted.
  const double width = std::max(label.horizontalAdvance(_label.toUpper()), value.horizontalAdvance(_value));
  return {int(std::ceil(width)), int(std::ceil(label.height() + 4 + value.height()))};
}

// A minimum width of 0 allows the figure to become narrower than its text, which paintEvent() then
// cuts with an ellipsis.
QSize AnalyticsRevenueDailyCard::Stat::minimumSizeHint() const { return {0, sizeHint().height()}; }

void AnalyticsRevenueDailyCard::Stat::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  const QFont label = labelFont();
  const QFontMetricsF labelMetrics(label);
  const int align = int(Qt::AlignLeading | Qt::AlignTop | Qt::TextSingleLine);
  p.setFont(label);
  p.setPen(t.muted);
  p.drawText(QRectF(0, 0, width(), labelMetrics.height()), align,
             labelMetrics.elidedText(_label.toUpper(), Qt::ElideRight, width()));
  const QFont value = valueFont();
  p.setFont(value);
  p.setPen(t.ink);
  // The rectangle runs past the bottom edge, since it starts below the label yet has the full
  // height. With top alignment only its top edge places the text.
  p.drawText(QRectF(0, labelMetrics.height() + 4, width(), height()), align,
             QFontMetricsF(value).elidedText(_value, Qt::ElideRight, width()));
}

AnalyticsRevenueDailyCard::AnalyticsRevenueDailyCard(std::vector<AnalyticsRevenueDailyPoint> points, QWidget* parent)
    : AnalyticsLocalizedCard(parent), _points(std::move(points)) {}

// One pass gathers the bar values and the three figures. Billed amounts of 100, 300 and 200 give a
// total of 600, an average of 200 and a top of 300. The average divides by the number of points,
// so a day without a point doesn't lower it.
void AnalyticsRevenueDailyCard::build(const AppLocalizations& l10n) {
  QList<double> values;
  values.reserve(qsizetype(_points.size()));
  double total = 0;
  double top = 0;
  for (const AnalyticsRevenueDailyPoint& point : _points) {
    values.append(point.billed);
    total += point.billed;
    top = std::max(top, point.billed);
  }
  // With no points the average is 0 rather than 0 / 0, which would be NaN.
  const double average = values.isEmpty() ? 0.0 : total / double(values.size());

  auto* inner = new QWidget();
  QVBoxLayout* column = bareColumn(inner, 0);
  column->addWidget(new AnalyticsCardHeader({l10n.analytics_seriesDailyRevenue(), l10n.analytics_seriesSubtitleAmounts(), false}));
  _bars = new AnalyticsDailyBars(values, QColor::fromRgba(kColor));
  column->addWidget(_bars);
  column->addSpacing(14);
  column->addWidget(new AnalyticsDashedDivider());
  column->addSpacing(14);
  auto* stats = new QHBoxLayout();
  stats->setSpacing(12);
  const std::pair<QString, double> figures[] = {
      {l10n.analytics_reportStatTotal(), total},
      {l10n.analytics_reportStatAvgPerDay(), average},
      {l10n.analytics_reportStatTop(), top},
  };
  for (const auto& [label, value] : figures) {
    auto* stat = new Stat(label, number_fmt::amountNumberLabel(value, l10n.localeName()));
    // Equal stretch gives each figure a third of what the gaps leave: 324 px less two gaps of 12
    // is 300, so 100 each.
    stats->addWidget(stat, 1);
    _stats.append(stat);
  }
  // The figures have no parent until here; attaching the row to the column hands them to the
  // widget that the column lays out.
  column->addLayout(stats);

  QVBoxLayout* outer = bareColumn(this, 0);
  outer->addWidget(new AnalyticsSurfaceCard(inner, {}));
}

// ---- ranked cards ----

AnalyticsRankedCard::AnalyticsRankedCard(QColor color, std::function<void()> onTap, QWidget* parent)
    : AnalyticsLocalizedCard(parent), _color(std::move(color)), _onTap(std::move(onTap)) {}

// Asks the subclass for its texts and bars through content(), then assembles the same layout for
// every ranking. The callback decides both the header's flag and whether the surface gets a tap
// action, so the two can't disagree.
void AnalyticsRankedCard::build(const AppLocalizations& l10n) {
  Content c = content(l10n);
  auto* inner = new QWidget();
  QVBoxLayout* column = bareColumn(inner, 0);
  _header = new AnalyticsCardHeader({std::move(c.title), std::move(c.subtitle), bool(_onTap)});
  column->addWidget(_header);
  _bars = new AnalyticsRankedBars(std::move(c.items), _color);
  column->addWidget(_bars);
  // Takes up the spare height when the card is stretched, for instance beside a taller one, so the
  // bars stay under the header.
  column->addStretch(1);
  std::function<void()> tap;
  if (_onTap) {
    tap = [this] {
      // Runs a local copy because the callback may lead to this card being deleted, which would
      // destroy _onTap in the middle of its own call. Nothing after the call may touch the card.
      const std::function<void()> onTap = _onTap;
      onTap();
    };
  }
  _surface = new AnalyticsSurfaceCard(inner, {QMargins(20, 20, 20, 20), std::move(tap)});
  QVBoxLayout* outer = bareColumn(this, 0);
  outer->addWidget(_surface);
}

AnalyticsTopArticlesCard::AnalyticsTopArticlesCard(std::vector<AnalyticsRevenueArticleItem> items,
                                                   std::function<void()> onTap, QWidget* parent)
    : AnalyticsRankedCard(AnalyticsMetricAccent::of(AnalyticsMetricKey::revenue).solid, std::move(onTap), parent),
      _items(std::move(items)) {}

// The articles carry an amount and no quantity: each bar is the article's amount excluding VAT.
AnalyticsRankedCard::Content AnalyticsTopArticlesCard::content(const AppLocalizations& l10n) const {
  return {l10n.analytics_metricTopArticles(), l10n.analytics_reportUnitsSold(),
          ranked(_items, [&l10n](const AnalyticsRevenueArticleItem& item) {
            // Capturing the catalogue by reference holds because ranked() calls the lambda before
            // content() returns; it must not be stored.
            return analytics_ranked::fromArticle(item, l10n.localeName());
          })};
}

// The empty callback makes this card untappable.
AnalyticsBookingStatusCard::AnalyticsBookingStatusCard(std::vector<AnalyticsBookingStatusItem> items, QWidget* parent)
    : AnalyticsRankedCard(AnalyticsMetricAccent::of(AnalyticsMetricKey::bookings30).solid, {}, parent),
      _items(std::move(items)) {}

AnalyticsRankedCard::Content AnalyticsBookingStatusCard::content(const AppLocalizations& l10n) const {
  return {l10n.analytics_reportBookingStatus(), std::nullopt,
          ranked(_items, [&l10n](const AnalyticsBookingStatusItem& item) {
            // The same number sets the bar's value and its label, but the label is in the compact
            // form and may show less detail.
            const auto count = double(item.count);
            return AnalyticsRankedBarItem{analyticsBookingStatusLabel(l10n, item.status), count,
                                          number_fmt::compactNumberLabel(count, l10n.localeName())};
          })};
}

AnalyticsBookingsByCaregiverCard::AnalyticsBookingsByCaregiverCard(std::vector<AnalyticsBookingCaregiverItem> items,
                                                                   QWidget* parent)
    : AnalyticsRankedCard(AnalyticsMetricAccent::of(AnalyticsMetricKey::bookingsByCaregiver).solid, {}, parent),
      _items(std::move(items)) {}

AnalyticsRankedCard::Content AnalyticsBookingsByCaregiverCard::content(const AppLocalizations& l10n) const {
  return {l10n.analytics_reportBookingsPerPractitioner(), std::nullopt,
          ranked(_items, [&l10n](const AnalyticsBookingCaregiverItem& item) {
            return analytics_ranked::fromCaregiver(item, l10n.localeName());
          })};
}

AnalyticsSalesByUserCard::AnalyticsSalesByUserCard(std::vector<AnalyticsSalesByUserItem> items,
                                                   std::function<void()> onTap, QWidget* parent)
    : AnalyticsRankedCard(AnalyticsMetricAccent::of(AnalyticsMetricKey::sales).solid, std::move(onTap), parent),
      _items(std::move(items)) {}

AnalyticsRankedCard::Content AnalyticsSalesByUserCard::content(const AppLocalizations& l10n) const {
  return {l10n.analytics_metricSalesPerPractitioner(), l10n.analytics_reportSekThirtyDays(),
          ranked(_items, [&l10n](const AnalyticsSalesByUserItem& item) {
            return analytics_ranked::fromSales(item, l10n.localeName());
          })};
}

// ---- claims ----

AnalyticsClaimsRow::AnalyticsClaimsRow(AnalyticsClaimsSegment segment, Style style, QWidget* parent)
    : QWidget(parent), _segment(std::move(segment)), _style(style) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Only the height is kept from the hint. It depends on the square and the two fonts, not on the
  // count's text, whose locale comes from the window.
  setFixedHeight(sizeHint().height());
}

QString AnalyticsClaimsRow::countText() const { return number_fmt::compactNumberLabel(double(_segment.count), l10n::catalogueFor(this).localeName()); }

QFont AnalyticsClaimsRow::labelFont() const { return kv_paint::font(this, 13, 500); }

QFont AnalyticsClaimsRow::countFont() const {
  if (_style == Style::list) return KVText::mono(12.5, std::nullopt, 700).font(font());
  return kv_paint::font(this, 13, 700);
}

QSize AnalyticsClaimsRow::sizeHint() const {
  const QFontMetricsF label(labelFont());
  const QFontMetricsF count(countFont());
  // The gaps of 8 and 10 are repeated in paintEvent() and must change together. A label 60 wide
  // and a count 20 wide give 10 + 8 + 60 + 10 + 20 = 108.
  const double width = kSquare + 8 + label.horizontalAdvance(_segment.label) + 10 + count.horizontalAdvance(countText());
  const double height = std::max({double(kSquare), label.height(), count.height()});
  return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize AnalyticsClaimsRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void AnalyticsClaimsRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  const Qt::LayoutDirection dir = layoutDirection();
  // Positions below are written for left to right and mirrored here. In a row 200 wide, the square
  // at x = 0 moves to x = 190 in a right-to-left layout. Rectangles are first widened to whole
  // pixels.
  const auto visual = [&](const QRectF& r) { return QRectF(QStyle::visualRect(dir, rect(), r.toAlignedRect())); };

  p.setPen(Qt::NoPen);
  p.setBrush(_segment.color);
  p.drawRoundedRect(visual(QRectF(0, (height() - kSquare) / 2.0, kSquare, kSquare)), 3, 3);

  const QString count = countText();
  const QFont cf = countFont();
  // Rounded up with a pixel to spare, so that rounding doesn't clip the last digit.
  const double countWidth = std::ceil(QFontMetricsF(cf).horizontalAdvance(count)) + 1;
  p.setFont(cf);
  p.setPen(_style == Style::list ? t.muted : t.ink);
  p.drawText(visual(QRectF(width() - countWidth, 0, countWidth, height())),
             int(Qt::AlignVCenter | Qt::AlignTrailing | Qt::TextSingleLine), count);

  const QFont lf = labelFont();
  const double labelLeft = kSquare + 8;
  // The count takes its width first and the label gets the rest: 120 − 21 − 10 − 18 = 71. In a
  // very narrow row this stops at 0 instead of going negative.
  const double labelWidth = std::max(0.0, width() - countWidth - 10 - labelLeft);
  p.setFont(lf);
  p.setPen(_style == Style::list ? t.ink : t.muted);
  p.drawText(visual(QRectF(labelLeft, 0, labelWidth, height())),
             int(Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine),
             QFontMetricsF(lf).elidedText(_segment.label, Qt::ElideRight, labelWidth));
}

AnalyticsClaimsListCard::AnalyticsClaimsListCard(AnalyticsClaimsSummary summary, QWidget* parent)
    : AnalyticsLocalizedCard(parent), _summary(summary) {}

void AnalyticsClaimsListCard::build(const AppLocalizations& l10n) {
  auto* inner = new QWidget();
  QVBoxLayout* column = bareColumn(inner, 10);
  column->addWidget(claimsHeader(l10n));
  for (const AnalyticsClaimsSegment& segment : analyticsClaimsSegments(l10n, _summary)) {
    auto* row = new AnalyticsClaimsRow(segment, AnalyticsClaimsRow::Style::list);
    column->addWidget(row);
    _rows.append(row);
  }
  // Keeps the rows together at the top when the card is taller than they need.
  column->addStretch(1);
  _card = new KvCard(inner, {QMargins(20, 20, 20, 20), {}, false});
  QVBoxLayout* outer = bareColumn(this, 0);
  outer->addWidget(_card);
}

AnalyticsClaimsSplitBar::AnalyticsClaimsSplitBar(QList<AnalyticsClaimsSegment> segments, QWidget* parent)
    : QWidget(parent), _segments(std::move(segments)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Worked out from the current width at each call, so a resize needs no update. Counts of 10, 6, 3
// and 1 sum to 20, and a 200 px bar gives parts of 100, 60, 30 and 10.
QList<AnalyticsClaimsSplitBar::Part> AnalyticsClaimsSplitBar::parts() const {
  double sum = 0;
  for (const AnalyticsClaimsSegment& s : _segments) sum += double(std::max<qint64>(0, s.count));
  QList<Part> out;
  // Leaves before the division below when there is nothing to share out; paintEvent() then shows
  // the bare track.
  if (sum <= 0) return out;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  double start = 0;
  for (const AnalyticsClaimsSegment& s : _segments) {
    // Negative counts are skipped here and count as 0 in the sum, so the widths still add up to
    // the full bar.
    if (s.count <= 0) continue;
    const double w = double(s.count) / sum * width();
    // start is the distance from the leading edge. In a 200 px right-to-left bar, a first part 100
    // wide gets left = 200 − 0 − 100 = 100 and the next one lies to its left.
    const double left = rtl ? width() - start - w : start;
    out.append({QRectF(left, 0, w, kHeight), s.color});
    start += w;
  }
  return out;
}

void AnalyticsClaimsSplitBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  const double radius = kHeight / 2.0;
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), radius, radius);
  p.fillPath(track, t.subtle);
  // The parts share the track's rounded ends.
  p.setClipPath(track);
  for (const Part& part : parts()) p.fillRect(part.rect, part.color);
}

AnalyticsClaimsSummaryCard::AnalyticsClaimsSummaryCard(AnalyticsClaimsSummary summary, QWidget* parent)
    : AnalyticsLocalizedCard(parent), _summary(summary) {}

void AnalyticsClaimsSummaryCard::build(const AppLocalizations& l10n) {
  // One list feeds both the bar and the legend, so each legend square has the colour of its part.
  // A segment with a count of 0 has no part in the bar but keeps its legend row.
  const QList<AnalyticsClaimsSegment> segments = analyticsClaimsSegments(l10n, _summary);
  auto* inner = new QWidget();
  QVBoxLayout* column = bareColumn(inner, 0);
  column->addWidget(claimsHeader(l10n));
  _bar = new AnalyticsClaimsSplitBar(segments);
  column->addWidget(_bar);
  column->addSpacing(16);
  auto* grid = new QGridLayout();
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(20);
  grid->setVerticalSpacing(10);
  // Equal stretch keeps the two columns the same width whatever their labels.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  for (qsizetype i = 0; i < segments.size(); ++i) {
    auto* row = new AnalyticsClaimsRow(segments[i], AnalyticsClaimsRow::Style::legend);
    // Fills row by row: indexes 0 and 1 go to the first row, 2 and 3 to the second, so Sent is
    // beside Approved and Pending beside Rejected.
    grid->addWidget(row, int(i / 2), int(i % 2));
    _legend.append(row);
  }
  column->addLayout(grid);
  column->addStretch(1);
  QVBoxLayout* outer = bareColumn(this, 0);
  outer->addWidget(new AnalyticsSurfaceCard(inner, {}));
}
