/*
 * Builds the drill-down of one key figure from the dashboard record. The builder fills a single
 * spec: the switch sets label, figure and icon for the key, and shared lambdas add the chart,
 * ranking or trend that several keys have in common. Figures pass through optionals, so a missing
 * overview ends as a dash while a zero is still printed as a number. Series and rankings keep the
 * order in which the record holds them.
 */
#include "analytics/analytics_metric_details.h"

#include <algorithm>

#include "base/text/number_fmt.h"
#include "ui/l10n/app_localizations.h"

namespace {

// The static keeps the string alive for the returned reference and builds it once, on first use.
const QString& absentFigure() {
  static const QString dash = QStringLiteral("—");
  return dash;
}

// Tests whether a figure is present, not whether it is non-zero: an optional holding 0 is
// formatted, only an empty one gives the dash. Used for counts, where amountLabel is used for
// money.
QString countLabel(std::optional<double> value, const QString& locale) {
  return value ? number_fmt::compactNumberLabel(*value, locale) : absentFigure();
}

QString amountLabel(std::optional<double> value, const QString& locale) {
  return value ? number_fmt::amountNumberLabel(*value, locale) : absentFigure();
}

// The change against the previous period in per cent; none without a base or without a figure.
std::optional<double> trend(double current, double previous) {
  // Keeps the division below from running with a zero base. A figure that fell to 0 also gives no
  // trend, not -100.
  if (previous == 0 || current == 0) return std::nullopt;
  // With 120 now and 100 before: (120 - 100) / 100 * 100 = 20; with 80 now it is -20.
  return (current - previous) / previous * 100;
}

// Takes the leading items without sorting, so the order of the input decides which ones appear.
// `build` turns one item into its row.
template <typename Item, typename Build>
QList<AnalyticsRankedBarItem> firstRanked(const std::vector<Item>& items, Build build) {
  QList<AnalyticsRankedBarItem> ranked;
  // The type is spelled out because the size is unsigned and the limit an int, which std::min
  // could not reconcile by itself. Six items give 4 rows, two items give 2, none gives an empty
  // list.
  const auto n = std::min<std::size_t>(items.size(), AnalyticsMetricSpec::kMaxRankedItems);
  for (std::size_t i = 0; i < n; ++i) ranked.append(build(items[i]));
  return ranked;
}

// Projects each point to one number through `value` and drops its date, so chart positions are the
// points' positions in the vector: days without an entry leave no gap.
template <typename Point, typename Value>
QList<double> seriesOf(const std::vector<Point>& points, Value value) {
  QList<double> series;
  series.reserve(qsizetype(points.size()));
  for (const Point& p : points) series.append(double(value(p)));
  return series;
}

}  // namespace

namespace analytics_ranked {

// The bar length and the printed figure come from the same count, so the two cannot disagree.
AnalyticsRankedBarItem fromCaregiver(const AnalyticsBookingCaregiverItem& item, const QString& locale) {
  const auto count = double(item.bookingsCount);
  return {item.label, count, number_fmt::compactNumberLabel(count, locale)};
}

AnalyticsRankedBarItem fromSales(const AnalyticsSalesByUserItem& item, const QString& locale) {
  return {item.label, item.value, number_fmt::amountNumberLabel(item.value, locale)};
}

// Tests for an empty label here because the payload reader falls back to the price code only when
// the label is null or absent; an empty string passes through it.
AnalyticsRankedBarItem fromArticle(const AnalyticsRevenueArticleItem& item, const QString& locale) {
  return {item.label.isEmpty() ? item.priceCode : item.label, item.amountExcludingVat,
          number_fmt::amountNumberLabel(item.amountExcludingVat, locale)};
}

}  // namespace analytics_ranked

std::optional<AnalyticsMetricSpec> buildAnalyticsMetricSpec(AnalyticsMetricKey key, const AnalyticsDashboardData& data,
                                                            const AppLocalizations& l10n) {
  using K = AnalyticsMetricKey;
  const std::optional<AnalyticsOverview>& o = data.overview();
  // A field of the overview as a real, none without an overview.
  const auto field = [&o](auto member) -> std::optional<double> {
    // Must come before the dereference below; the empty result later becomes the dash.
    if (!o) return std::nullopt;
    // The member pointer may name an integer count or a real amount; both become a double so that
    // one lambda serves every overview figure.
    return double((*o).*member);
  };

  const QString& locale = l10n.localeName();
  AnalyticsMetricSpec s;
  s.key = key;

  // The lambdas from here on write into `s` by reference and touch separate fields, so a case may
  // call them in any order but has to call them before `s` is returned.
  const auto bookingsSeries = [&] {
    s.series = seriesOf(data.bookingsDaily(), [](const AnalyticsDailyCountPoint& p) { return p.count; });
    s.seriesTitle = l10n.analytics_seriesBookingsPerDay();
    s.seriesSubtitle = l10n.analytics_seriesSubtitleCounts();
  };
  const auto revenueSeries = [&] {
    s.series = seriesOf(data.revenueDaily(), [](const AnalyticsRevenueDailyPoint& p) { return p.billed; });
    s.seriesTitle = l10n.analytics_seriesDailyRevenue();
    s.seriesSubtitle = l10n.analytics_seriesSubtitleAmounts();
  };
  const auto caregiverRanking = [&] {
    s.rankedItems = firstRanked(data.bookingsByCaregiver(), [&locale](const AnalyticsBookingCaregiverItem& item) {
      return analytics_ranked::fromCaregiver(item, locale);
    });
    s.rankedTitle = l10n.analytics_rankedPerPractitioner();
  };
  const auto articleRanking = [&] {
    s.rankedItems = firstRanked(data.revenueByArticle(), [&locale](const AnalyticsRevenueArticleItem& item) {
      return analytics_ranked::fromArticle(item, locale);
    });
    s.rankedTitle = l10n.analytics_metricTopArticles();
  };
  // Trend of the billed amount, shared by the two keys that show that amount. Without an overview
  // the trend stays unset.
  const auto billedTrend = [&] {
    if (o) s.trendPercent = trend(o->billedThisPeriod, o->billedPrevPeriod);
  };

  switch (key) {
    // This figure has neither trend, chart nor ranking; those fields keep their empty defaults.
    case K::patients:
      s.label = l10n.analytics_metricActivePatients();
      s.value = countLabel(field(&AnalyticsOverview::activePatients), locale);
      s.icon = QStringLiteral("people_alt_rounded");
      break;
    case K::newPatients:
      s.label = l10n.analytics_metricNewPatients();
      s.value = countLabel(field(&AnalyticsOverview::newPatientsThisPeriod), locale);
      s.icon = QStringLiteral("person_add_rounded");
      s.series = seriesOf(data.newPatientsDaily(), [](const AnalyticsDailyCountPoint& p) { return p.count; });
      s.seriesTitle = l10n.analytics_seriesNewPatientsPerDay();
      s.seriesSubtitle = l10n.analytics_seriesSubtitleCounts();
      break;
    case K::bookings30:
      s.label = l10n.analytics_metricBookings30();
      s.value = countLabel(field(&AnalyticsOverview::bookingsThisPeriod), locale);
      s.icon = QStringLiteral("calendar_month_rounded");
      // A count the payload reader did not find is stored as 0, so a payload without the previous
      // period yields no trend here.
      if (o) s.trendPercent = trend(double(o->bookingsThisPeriod), double(o->bookingsPrevPeriod));
      bookingsSeries();
      caregiverRanking();
      break;
    // Shows the same chart and ranking as the bookings of the period; only label, figure and icon
    // differ, and no trend is set.
    case K::bookingsNext7:
      s.label = l10n.analytics_metricBookingsNext7();
      s.value = countLabel(field(&AnalyticsOverview::bookingsNext7d), locale);
      s.icon = QStringLiteral("event_available_rounded");
      bookingsSeries();
      caregiverRanking();
      break;
    // The chart shows daily bookings, not daily cancellations.
    case K::cancellations:
      s.label = l10n.analytics_metricCancellations();
      s.value = countLabel(field(&AnalyticsOverview::cancelledThisPeriod), locale);
      s.icon = QStringLiteral("event_busy_rounded");
      bookingsSeries();
      break;
    case K::invoices:
      s.label = l10n.analytics_metricInvoices30();
      s.value = countLabel(field(&AnalyticsOverview::invoicesThisPeriod), locale);
      s.icon = QStringLiteral("receipt_long_rounded");
      revenueSeries();
      articleRanking();
      break;
    case K::billed:
      s.label = l10n.analytics_metricBilled30();
      s.value = amountLabel(field(&AnalyticsOverview::billedThisPeriod), locale);
      s.icon = QStringLiteral("payments_rounded");
      billedTrend();
      revenueSeries();
      articleRanking();
      break;
    case K::collected:
      s.label = l10n.analytics_metricCollected30();
      s.value = amountLabel(field(&AnalyticsOverview::collectedThisPeriod), locale);
      s.icon = QStringLiteral("account_balance_wallet_rounded");
      if (o) s.trendPercent = trend(o->collectedThisPeriod, o->collectedPrevPeriod);
      s.series = seriesOf(data.paymentsDaily(), [](const AnalyticsDailyAmountPoint& p) { return p.amount; });
      s.seriesTitle = l10n.analytics_seriesPaymentsPerDay();
      s.seriesSubtitle = l10n.analytics_seriesSubtitleAmounts();
      break;
    case K::averageInvoice:
      s.label = l10n.analytics_metricAvgPerInvoice();
      s.value = amountLabel(field(&AnalyticsOverview::avgInvoiceValue), locale);
      s.icon = QStringLiteral("trending_up_rounded");
      break;
    // This figure comes from the claims summary, not the overview, so it can be present when the
    // overview is absent and the other way round.
    case K::claims: {
      const auto& claims = data.claimsSummary();
      s.label = l10n.analytics_metricClaimsApproved();
      s.value = countLabel(claims ? std::optional<double>(double(claims->validatedCount)) : std::nullopt, locale);
      s.icon = QStringLiteral("verified_rounded");
      break;
    }
    // Same amount, trend, chart and ranking as the billed key; only the label and icon differ.
    case K::revenue:
      s.label = l10n.analytics_metricTopArticles();
      s.value = amountLabel(field(&AnalyticsOverview::billedThisPeriod), locale);
      s.icon = QStringLiteral("inventory_2_rounded");
      billedTrend();
      revenueSeries();
      articleRanking();
      break;
    case K::sales: {
      const auto& sales = data.salesByUser();
      s.label = l10n.analytics_metricSalesPerPractitioner();
      // The figure is the first item's value, not the sum of all items: values 900 and 400 show
      // 900. The check for an empty list has to precede front(), which is undefined on an empty
      // vector.
      s.value = amountLabel(sales.empty() ? std::nullopt : std::optional<double>(sales.front().value), locale);
      s.icon = QStringLiteral("payments_rounded");
      s.rankedItems = firstRanked(sales, [&locale](const AnalyticsSalesByUserItem& item) {
        return analytics_ranked::fromSales(item, locale);
      });
      s.rankedTitle = l10n.analytics_metricSalesPerPractitioner();
      break;
    }
    case K::bookingsByCaregiver:
    case K::payments:
      // Leaves with no spec at all, unlike a key whose figure is merely absent, which still gets a
      // spec with a dash.
      return std::nullopt;
  }
  return s;
}
