/*
 * Turns a dashboard record into ten key-figure cards and places them in a grid of two or four
 * columns. buildAnalyticsKpiCards formats the figures and trends; the grid makes one card from
 * each entry when it is polished, and adds the metric's series for the spark bars. From then on
 * the grid positions the cards itself, without a Qt layout, whenever its size or narrow state
 * changes. A tap travels from the inner KvCard through the card's callback to the grid, which
 * reports the metric's key.
 */
#include "analytics/views/analytics_kpi_cards.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analytics/analytics_metric_details.h"
#include "analytics/views/analytics_bar_views.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "base/text/number_fmt.h"
#include "ui/kv/kv_card.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/material_symbols.h"

namespace {

// Stands for a figure that is not known, so that it cannot be mistaken for a zero.
const QString kAbsent = QStringLiteral("—");

// The change in percent: 120 after 100 gives 20, 80 after 100 gives -20. A previous value of zero
// would mean a division by zero. A current value of zero gives no result either, so the card shows
// no badge instead of -100%.
std::optional<double> change(double current, double previous) {
  if (current == 0 || previous == 0) return std::nullopt;
  return (current - previous) / previous * 100;
}

// Falls back to English when no catalogue applies to the view, so callers always get a reference.
// The fallback is made once and kept for the life of the program.
const AppLocalizations& catalogueOf(const QWidget* view) {
  static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QStringLiteral("en"));
  const AppLocalizations* l10n = AppLocalizations::of(view);
  return l10n ? *l10n : *english;
}

// The metric's icon in a rounded square of its fill tint.
class IconBox : public QWidget {
 public:
  IconBox(QString icon, AnalyticsMetricAccent accent, int side, QWidget* parent = nullptr)
      : QWidget(parent), _icon(analyticsIconGlyphName(icon)), _accent(std::move(accent)) {
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_accent.lightTint);
    p.drawRoundedRect(QRectF(rect()), 9, 9);
    // The glyph takes 56% of the side and is centred: a box of 50 gets a glyph of 28 with 11
    // around it.
    const double icon = width() * 0.56;
    material_symbols::paint(p, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), _icon, _accent.solid);
  }

 private:
  QString _icon;
  AnalyticsMetricAccent _accent;
};


}  // namespace

AnalyticsElidedLine::AnalyticsElidedLine(QString text, QFont font, bool muted, QWidget* parent, int maxLines)
    : QWidget(parent), _text(std::move(text)), _muted(muted), _maxLines(std::max(1, maxLines)) {
  setFont(font);
  // Ignoring the width hint lets a layout make the view narrower than its text, so a long label
  // wraps or is elided instead of widening its card.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // Room for every permitted line is reserved even when the text needs fewer, so cards with short
  // and long labels come out equally high.
  setFixedHeight(int(std::ceil(QFontMetricsF(font).height() * _maxLines)));
  if (_maxLines > 1) setToolTip(_text);
}

// The width of the whole text on one line. The added pixel makes up for the fraction cut off by
// the conversion to int.
QSize AnalyticsElidedLine::sizeHint() const {
  return {int(QFontMetricsF(font()).horizontalAdvance(_text)) + 1, height()};
}

// Fills lines word by word, at most _maxLines - 1 of them, and puts whatever remains on a last
// line, elided if too wide. With two lines and room for "Average per", the text "Average per
// invoice" becomes "Average per" and "invoice". With one line the loop never runs and the whole
// text goes to the elided line. Empty text gives no lines.
QStringList AnalyticsElidedLine::linesFor(int width) const {
  const QFontMetricsF metrics(font());
  QStringList lines;
  QString rest = _text.simplified();
  while (!rest.isEmpty() && lines.size() < _maxLines - 1) {
    // What remains already fits, so it becomes the last line below.
    if (metrics.horizontalAdvance(rest) <= width) break;
    // The longest run of whole words that fits; a single word too long for the line is elided.
    const QStringList words = rest.split(QLatin1Char(' '));
    QString line = words.front();
    qsizetype used = 1;
    while (used < words.size() && metrics.horizontalAdvance(line + QLatin1Char(' ') + words[used]) <= width)
      line += QLatin1Char(' ') + words[used++];
    // The first word alone is too wide. Breaking before it is added leaves it at the front of the
    // rest, where the elision shortens it together with the words after it.
    if (used == 1 && metrics.horizontalAdvance(line) > width) break;
    lines << line;
    rest = words.mid(used).join(QLatin1Char(' '));
  }
  if (!rest.isEmpty()) lines << metrics.elidedText(rest, Qt::ElideRight, width);
  return lines;
}

void AnalyticsElidedLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  p.setPen(_muted ? t.muted : t.ink);
  const double lineHeight = QFontMetricsF(font()).height();
  const QStringList lines = linesFor(width());
  // A single line sits in the middle of the view, as it always has; wrapped lines from the top.
  if (lines.size() == 1 && _maxLines == 1) {
    p.drawText(rect(), int(Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine), lines.front());
    return;
  }
  // Centres the block of lines in the fixed height: in a view of 40 with lines of 20, a single
  // line starts at 10 and two lines start at 0.
  const double top = (height() - lineHeight * lines.size()) / 2;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QRectF box(0, top + i * lineHeight, width(), lineHeight);
    p.drawText(box, int(Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine), lines[i]);
  }
}

// Builds the cards in the order in which the grid shows them. The overview and the claims summary
// are separate parts of the record, so either may be missing while the other's figures are shown.
QList<AnalyticsKpiCardData> buildAnalyticsKpiCards(const AnalyticsDashboardData& data, const AppLocalizations& l10n) {
  using K = AnalyticsMetricKey;
  const std::optional<AnalyticsOverview>& o = data.overview();
  const QString& locale = l10n.localeName();
  // Takes a pointer to the field, so the check for a missing overview is written once instead of
  // at every card. Counts and amounts differ in field type and in formatter, hence the two
  // helpers.
  const auto count = [&o, &locale](qint64 AnalyticsOverview::*field) {
    return o ? number_fmt::compactNumberLabel(double((*o).*field), locale) : kAbsent;
  };
  const auto amount = [&o, &locale](double AnalyticsOverview::*field) {
    return o ? number_fmt::amountNumberLabel((*o).*field, locale) : kAbsent;
  };
  // Only these three figures have a value for the previous period to compare with; the other cards
  // carry no trend.
  std::optional<double> bookingsTrend, billedTrend, collectedTrend;
  if (o) {
    bookingsTrend = change(double(o->bookingsThisPeriod), double(o->bookingsPrevPeriod));
    billedTrend = change(o->billedThisPeriod, o->billedPrevPeriod);
    collectedTrend = change(o->collectedThisPeriod, o->collectedPrevPeriod);
  }
  const std::optional<AnalyticsClaimsSummary>& claims = data.claimsSummary();
  return {
      {l10n.analytics_metricActivePatients(), count(&AnalyticsOverview::activePatients),
       QStringLiteral("people_alt_rounded"), K::patients, std::nullopt},
      {l10n.analytics_metricNewPatients(), count(&AnalyticsOverview::newPatientsThisPeriod),
       QStringLiteral("person_add_rounded"), K::newPatients, std::nullopt},
      {l10n.analytics_metricBookings30(), count(&AnalyticsOverview::bookingsThisPeriod),
       QStringLiteral("calendar_month_rounded"), K::bookings30, bookingsTrend},
      {l10n.analytics_metricBookingsNext7(), count(&AnalyticsOverview::bookingsNext7d),
       QStringLiteral("event_available_rounded"), K::bookingsNext7, std::nullopt},
      {l10n.analytics_metricCancellations(), count(&AnalyticsOverview::cancelledThisPeriod),
       QStringLiteral("event_busy_rounded"), K::cancellations, std::nullopt},
      {l10n.analytics_metricInvoices30(), count(&AnalyticsOverview::invoicesThisPeriod),
       QStringLiteral("receipt_long_rounded"), K::invoices, std::nullopt},
      {l10n.analytics_metricBilled30(), amount(&AnalyticsOverview::billedThisPeriod), QStringLiteral("payments_rounded"),
       K::billed, billedTrend},
      {l10n.analytics_metricCollected30(), amount(&AnalyticsOverview::collectedThisPeriod),
       QStringLiteral("account_balance_wallet_rounded"), K::collected, collectedTrend},
      {l10n.analytics_metricAvgPerInvoice(), amount(&AnalyticsOverview::avgInvoiceValue),
       QStringLiteral("trending_up_rounded"), K::averageInvoice, std::nullopt},
      {l10n.analytics_metricClaimsApproved(),
       claims ? number_fmt::compactNumberLabel(double(claims->validatedCount), locale) : kAbsent,
       QStringLiteral("verified_rounded"), K::claims, std::nullopt},
  };
}

// Maps an icon name from the card data to the name of the glyph to draw. The eight characters of
// "_rounded" are dropped, so "payments_rounded" becomes "payments"; "people_alt_rounded" becomes
// "people_alt" and then "group".
QString analyticsIconGlyphName(const QString& icon) {
  QString name = icon;
  if (name.endsWith(QLatin1String("_rounded"))) name.chop(8);
  if (name == QLatin1String("people_alt")) return QStringLiteral("group");
  return name;
}

// ---- trend badge ----

AnalyticsTrendBadge::AnalyticsTrendBadge(double percent, QWidget* parent) : QWidget(parent), _percent(percent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString AnalyticsTrendBadge::text() const {
  // Handled separately because QString::number would write it in lower case, as "nan".
  if (std::isnan(_percent)) return QStringLiteral("NaN%");
  // One decimal: 20 gives "+20.0%" and -12.34 gives "-12.3%". Only the plus has to be added, as
  // the number brings its own minus.
  const QString figure = QString::number(_percent, 'f', 1) + QLatin1Char('%');
  return _percent > 0 ? QLatin1Char('+') + figure : figure;
}

// Whatever is not above zero counts as falling, NaN included, because every comparison with NaN is
// false. arrow() uses the same test, so colour and arrow agree.
QColor AnalyticsTrendBadge::color() const { return QColor::fromRgba(_percent > 0 ? kRising : kFalling); }

QString AnalyticsTrendBadge::arrow() const {
  return _percent > 0 ? QStringLiteral("trending_up") : QStringLiteral("trending_down");
}

QFont AnalyticsTrendBadge::textFont() const { return kv_paint::font(this, kTextSize, 700); }

// The 3 is the gap between arrow and figure and has to match the one in paintEvent; otherwise the
// text box would no longer fit the figure.
QSize AnalyticsTrendBadge::sizeHint() const {
  const QFontMetricsF m(textFont());
  return {int(std::ceil(kArrowSize + 3 + m.horizontalAdvance(text()))), int(std::ceil(std::max(kArrowSize, m.height())))};
}

void AnalyticsTrendBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The arrow before the figure: at the left, or at the right from right to left.
  const QRectF arrowBox = QStyle::visualRect(layoutDirection(), rect(),
                                             QRect(0, int((height() - kArrowSize) / 2), int(kArrowSize), int(kArrowSize)));
  material_symbols::paint(p, arrowBox, arrow(), color());
  const QRect textBox = QStyle::visualRect(layoutDirection(), rect(),
                                           QRect(int(kArrowSize) + 3, 0, width() - int(kArrowSize) - 3, height()));
  p.setFont(textFont());
  p.setPen(color());
  // The figure reads from left to right in every language ("+20.0%").
  p.setLayoutDirection(Qt::LeftToRight);
  p.drawText(textBox, int(Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine), text());
}

// ---- card ----

KpiCard::KpiCard(AnalyticsKpiCardData data, QList<double> series, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _data(std::move(data)) {
  // The constructor's parameter has been moved from by now, so the body reads _data.
  const AnalyticsMetricAccent accent = AnalyticsMetricAccent::of(_data.key);
  auto* inner = new QWidget();
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* top = new QHBoxLayout();
  top->setSpacing(10);
  top->addWidget(new IconBox(_data.icon, accent, kIconBox));
  // The label takes a second line before it is shortened: a narrow card still names its figure.
  top->addWidget(new AnalyticsElidedLine(_data.label, kv_paint::font(this, 13, 500), true, nullptr, 2), 1);
  // A trend of exactly zero gets no badge, since the badge would show it as falling.
  if (_data.trendPercent && *_data.trendPercent != 0) {
    _badge = new AnalyticsTrendBadge(*_data.trendPercent);
    top->addWidget(_badge);
  }
  column->addLayout(top);
  column->addWidget(new AnalyticsElidedLine(_data.value, kv_paint::font(this, kValueSize, 700), false));

  // Without a series an empty widget of the same height takes the place of the bars, so the card
  // is as high as its neighbours.
  if (series.isEmpty()) {
    _sparkSlot = new QWidget();
    _sparkSlot->setFixedHeight(kSparkHeight);
  } else {
    _spark = new AnalyticsSparkBars(std::move(series), accent.solid, kSparkHeight, false);
    _sparkSlot = _spark;
  }
  column->addWidget(_sparkSlot);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _card = new KvCard(inner, {QMargins(18, 18, 18, 18), std::move(onTap), false});
  outer->addWidget(_card);
}

// ---- grid ----

AnalyticsKpiGrid::AnalyticsKpiGrid(AnalyticsDashboardData data, std::function<void(AnalyticsMetricKey)> onOpenMetric,
                                   QWidget* parent)
    : QWidget(parent), _data(std::move(data)), _onOpenMetric(std::move(onOpenMetric)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts ask heightForWidth only when the size policy says so. The grid needs that because its
  // height depends on the number of rows.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  auto* watch = new KvNarrowWatch(this);
  // The signal reports only changes, so the initial state is read here.
  _narrow = watch->isNarrow();
  connect(watch, &KvNarrowWatch::narrowChanged, this, [this](bool narrow) {
    _narrow = narrow;
    layoutCards();
  });
}

bool AnalyticsKpiGrid::event(QEvent* e) {
  // The cards wait for the polish event, which Qt sends before the widget is first shown. By then
  // the grid normally has its place in the page, and the language is looked up from there. The
  // check for existing cards keeps a repeated polish from adding a second set.
  if (e->type() == QEvent::Polish && _cards.isEmpty()) buildCards();
  return QWidget::event(e);
}

void AnalyticsKpiGrid::buildCards() {
  const AppLocalizations& l10n = catalogueOf(this);
  for (const AnalyticsKpiCardData& data : buildAnalyticsKpiCards(_data, l10n)) {
    const std::optional<AnalyticsMetricSpec> metric = buildAnalyticsMetricSpec(data.key, _data, l10n);
    const AnalyticsMetricKey key = data.key;
    // Capturing the grid is sound because the cards are its children and are destroyed with it.
    auto onTap = [this, key] {
      if (_onOpenMetric) _onOpenMetric(key);
    };
    // A metric without a spec gives an empty series, which the card turns into blank space of the
    // bars' height.
    auto* card = new KpiCard(data, metric ? metric->series : QList<double>(), onTap, this);
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    card->show();
    _cards.append(card);
  }
  layoutCards();
}

int AnalyticsKpiGrid::columns() const { return _narrow ? 2 : 4; }

// The tallest card sets the height of every row, so all cards in the grid are equally high.
int AnalyticsKpiGrid::rowHeight() const {
  int h = 0;
  for (const KpiCard* card : _cards) h = std::max(h, card->sizeHint().height());
  return h;
}

// The width is not used, since the column count comes from the narrow state. The division rounds
// up: ten cards make (10 + 3) / 4 = 3 rows in four columns and (10 + 1) / 2 = 5 in two. Gaps lie
// only between rows, so three rows have two.
int AnalyticsKpiGrid::heightForWidth(int) const {
  if (_cards.isEmpty()) return 0;
  const int rows = int((_cards.size() + columns() - 1) / columns());
  return rows * rowHeight() + (rows - 1) * kGap;
}

QSize AnalyticsKpiGrid::sizeHint() const { return {960, heightForWidth(960)}; }

void AnalyticsKpiGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutCards();
}

void AnalyticsKpiGrid::layoutCards() {
  if (_cards.isEmpty()) return;
  const int n = columns();
  const double cardWidth = (width() - (n - 1) * double(kGap)) / n;
  const int h = rowHeight();
  for (qsizetype i = 0; i < _cards.size(); ++i) {
    const int row = int(i / n);
    const int col = int(i % n);
    // Both edges are rounded from the exact position, so rounding errors do not add up across a
    // row. With a width of 1001, four columns and a gap of 10, a card is 242.75 wide: the columns
    // run 0 to 243, 253 to 496, 506 to 748 and 758 to 1001, which ends exactly at the grid's edge.
    const int left = int(std::lround(col * (cardWidth + kGap)));
    const int right = int(std::lround(col * (cardWidth + kGap) + cardWidth));
    const QRect cell(left, row * (h + kGap), right - left, h);
    // The cells are computed from left to right and mirrored here for right-to-left languages,
    // where the first card belongs at the right.
    _cards[i]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), cell));
  }
  // A change between two and four columns alters the number of rows, so the surrounding layout is
  // told to ask for the height again.
  updateGeometry();
}
