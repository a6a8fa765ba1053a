/*
 * Checks what a metric's detail view is given for each key: label, value, icon, trend, chart
 * series and ranking, all built from one dashboard record. fullRecord() makes a new record, a case
 * may change it, and the result of buildAnalyticsMetricSpec is compared field by field with the
 * case's expected values. The expected series and rankings are shared constants that mirror the
 * numbers in fullRecord(), so the two must be changed together. Further tests cover keys without
 * details, the texts in four languages and the accent colours.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "analytics/analytics_metric_details.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_metric_details_test {

namespace {

using K = AnalyticsMetricKey;
using Fields = AnalyticsDashboardData::Fields;

// Wraps the items in the shared, read-only form that the record's lists use. T cannot be deduced
// from a braced list, so callers name it.
template <typename T>
AnalyticsDashboardData::List<T> list(std::vector<T> items) {
  return std::make_shared<const std::vector<T>>(std::move(items));
}

// The date stays at its default because the expected series hold only the counts, in the order
// given.
AnalyticsDailyCountPoint countDay(qint64 count) { return {PreciseDateTime(), count}; }

// A record with every source present: six caregivers, an article known only by its price code.
Fields fullRecord() {
  Fields f;
  AnalyticsOverview o;
  o.activePatients = 410;
  o.newPatientsThisPeriod = 12;
  o.bookingsThisPeriod = 240;
  // Together with the 240 above this gives the expected trend: (240 - 200) / 200 is 20 percent.
  o.bookingsPrevPeriod = 200;
  o.bookingsNext7d = 55;
  o.cancelledThisPeriod = 9;
  // Large enough to be shortened, so the invoices case expects "1.5K".
  o.invoicesThisPeriod = 1500;
  o.billedThisPeriod = 120000;
  o.billedPrevPeriod = 100000;
  o.collectedThisPeriod = 90000;
  // Collected falls from 120000 to 90000, and -30000 / 120000 gives the expected trend of -25
  // percent.
  o.collectedPrevPeriod = 120000;
  // Below 1000 nothing is shortened and the decimal stays: "812.5".
  o.avgInvoiceValue = 812.5;
  f.overview = o;
  f.bookingsDaily = list<AnalyticsDailyCountPoint>({countDay(3), countDay(5)});
  f.newPatientsDaily = list<AnalyticsDailyCountPoint>({countDay(1), countDay(2)});
  f.paymentsDaily = list<AnalyticsDailyAmountPoint>({{PreciseDateTime(), 100.5}, {PreciseDateTime(), 200}});
  f.revenueDaily = list<AnalyticsRevenueDailyPoint>({{PreciseDateTime(), 700}, {PreciseDateTime(), 1300}});
  // The largest count stands third on purpose. The expected ranking keeps Cia in that place, so
  // the builder takes the first four as they come and does not sort them.
  f.bookingsByCaregiver = list<AnalyticsBookingCaregiverItem>(
      {{QStringLiteral("Anna"), 40}, {QStringLiteral("Bo"), 30}, {QStringLiteral("Cia"), 1200},
       {QStringLiteral("Dan"), 10}, {QStringLiteral("Eva"), 5}, {QStringLiteral("Fia"), 1}});
  // The first article has an empty description and is listed under its price code "A12", while the
  // second is listed under its description "Crown".
  f.revenueByArticle = list<AnalyticsRevenueArticleItem>(
      {{QStringLiteral("A12"), QString(), 2500}, {QStringLiteral("B1"), QStringLiteral("Crown"), 900}});
  f.salesByUser = list<AnalyticsSalesByUserItem>({{QStringLiteral("Anna"), 15000.5}, {QStringLiteral("Bo"), 800}});
  // The three counts differ, so the claims case can tell which one is shown: it expects the middle
  // one, 7.
  f.claimsSummary = AnalyticsClaimsSummary{3, 7, 1};
  return f;
}

using Items = QList<AnalyticsRankedBarItem>;
// Each item carries the raw number beside its text, so 1200 stays exact while the text reads
// "1.2K". Eva and Fia are missing because the ranking stops after four.
const Items kCaregivers{{QStringLiteral("Anna"), 40, QStringLiteral("40")},
                        {QStringLiteral("Bo"), 30, QStringLiteral("30")},
                        {QStringLiteral("Cia"), 1200, QStringLiteral("1.2K")},
                        {QStringLiteral("Dan"), 10, QStringLiteral("10")}};
const Items kArticles{{QStringLiteral("A12"), 2500, QStringLiteral("2.5K")},
                      {QStringLiteral("Crown"), 900, QStringLiteral("900")}};
// The text for 15000.5 is cut to "15K", but the number keeps its half.
const Items kSales{{QStringLiteral("Anna"), 15000.5, QStringLiteral("15K")},
                   {QStringLiteral("Bo"), 800, QStringLiteral("800")}};
// The bookings keys share this series, and so do the cancellations, which have no daily series of
// their own.
const QList<double> kBookings{3, 5};
// Shared by the invoices, billed and revenue keys, whose charts all show the daily revenue.
const QList<double> kRevenue{700, 1300};

struct Expected {
  QString label;
  // The finished text, with a long dash where the source is missing. A zero that was really read
  // shows as "0" instead.
  QString value;
  QString icon;
  // Change in percent against the previous period. Empty means that no trend is shown, which is
  // not the same as a trend of 0.
  std::optional<double> trend;
  QList<double> series;
  std::optional<QString> seriesTitle;
  std::optional<QString> seriesSubtitle;
  Items ranked;
  // Set independently of the items: sales without items still expects its title above an empty
  // ranking.
  std::optional<QString> rankedTitle;
};

struct Case {
  const char* name;
  K key;
  // Works on a record made for this case alone, so removing a source here does not affect the next
  // case.
  std::function<void(Fields&)> change;  // applied to the full record
  Expected expected;
};

const std::nullopt_t none = std::nullopt;
// Reads UTF-8, since the expected texts contain characters outside ASCII, such as the middle dot
// and the long dash.
QString s(const char* text) { return QString::fromUtf8(text); }

const std::vector<Case>& cases() {
  // For cases that use the full record as it is.
  const auto same = [](Fields&) {};
  const auto counts = s("30 days");
  const auto amounts = s("Thousand SEK · 30 days");
  const auto perDay = s("Bookings per day");
  const auto revenue = s("Daily revenue");
  const auto practitioners = s("Distribution per practitioner");
  const auto top = s("Top articles");
  // Built once, on the first call. Two edges of the trend are covered: billed against a previous 0
  // has nothing to divide by, and billed 0 against 100000 would be -100 percent, yet both expect
  // no trend. Without an overview, only the value and the trend are lost, as the series and
  // ranking come from other sources. The sales value is the first item's 15000.5, shown as "15K",
  // and not the sum of 15800.5.
  static const std::vector<Case> all{
      {"patients", K::patients, same, {s("Active patients"), s("410"), s("people_alt_rounded"), none, {}, none, none, {}, none}},
      {"newPatients", K::newPatients, same,
       {s("New patients"), s("12"), s("person_add_rounded"), none, {1, 2}, s("New patients per day"), counts, {}, none}},
      {"bookings30 ranks the first four of six caregivers", K::bookings30, same,
       {s("Bookings 30 d"), s("240"), s("calendar_month_rounded"), 20.0, kBookings, perDay, counts, kCaregivers, practitioners}},
      {"bookings30 without an overview keeps its series and ranking", K::bookings30, [](Fields& f) { f.overview.reset(); },
       {s("Bookings 30 d"), s("—"), s("calendar_month_rounded"), none, kBookings, perDay, counts, kCaregivers, practitioners}},
      {"bookingsNext7", K::bookingsNext7, same,
       {s("Bookings next 7 d"), s("55"), s("event_available_rounded"), none, kBookings, perDay, counts, kCaregivers, practitioners}},
      {"cancellations", K::cancellations, same,
       {s("Cancellations"), s("9"), s("event_busy_rounded"), none, kBookings, perDay, counts, {}, none}},
      {"invoices", K::invoices, same,
       {s("Invoices 30 d"), s("1.5K"), s("receipt_long_rounded"), none, kRevenue, revenue, amounts, kArticles, top}},
      {"billed 120000 against 100000", K::billed, same,
       {s("Billed 30 d"), s("120K"), s("payments_rounded"), 20.0, kRevenue, revenue, amounts, kArticles, top}},
      {"billed against 0 has no trend", K::billed, [](Fields& f) { f.overview->billedPrevPeriod = 0; },
       {s("Billed 30 d"), s("120K"), s("payments_rounded"), none, kRevenue, revenue, amounts, kArticles, top}},
      {"billed 0 has no trend", K::billed, [](Fields& f) { f.overview->billedThisPeriod = 0; },
       {s("Billed 30 d"), s("0"), s("payments_rounded"), none, kRevenue, revenue, amounts, kArticles, top}},
      {"collected falls", K::collected, same,
       {s("Collected 30 d"), s("90K"), s("account_balance_wallet_rounded"), -25.0, {100.5, 200}, s("Payments per day"), amounts, {}, none}},
      {"averageInvoice below 1000 in decimals", K::averageInvoice, same,
       {s("Avg per invoice"), s("812.5"), s("trending_up_rounded"), none, {}, none, none, {}, none}},
      {"claims", K::claims, same, {s("FK approved"), s("7"), s("verified_rounded"), none, {}, none, none, {}, none}},
      {"claims without a summary", K::claims, [](Fields& f) { f.claimsSummary.reset(); },
       {s("FK approved"), s("—"), s("verified_rounded"), none, {}, none, none, {}, none}},
      {"revenue", K::revenue, same,
       {s("Top articles"), s("120K"), s("inventory_2_rounded"), 20.0, kRevenue, revenue, amounts, kArticles, top}},
      {"sales shows the first item", K::sales, same,
       {s("Sales per practitioner"), s("15K"), s("payments_rounded"), none, {}, none, none, kSales, s("Sales per practitioner")}},
      {"sales without items", K::sales, [](Fields& f) { f.salesByUser = list<AnalyticsSalesByUserItem>({}); },
       {s("Sales per practitioner"), s("—"), s("payments_rounded"), none, {}, none, none, {}, s("Sales per practitioner")}},
  };
  return all;
}

// Returns a shared pointer, which the tests keep in a local variable because the builder takes the
// catalogue by reference.
std::shared_ptr<const AppLocalizations> catalogue(const char* language) {
  return lookupAppLocalizations(QString::fromLatin1(language));
}

}  // namespace

TEST(AnalyticsMetricDetails, BuildsEachKeyFromTheRecord) {
  const auto l10n = catalogue("en");
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Made anew in each round, because the case may change it in the next step.
    Fields f = fullRecord();
    c.change(f);
    const std::optional<AnalyticsMetricSpec> built = buildAnalyticsMetricSpec(c.key, AnalyticsDashboardData(f), *l10n);
    // Ends the whole test on failure, since the checks below dereference the result.
    ASSERT_TRUE(built.has_value());
    const Expected& e = c.expected;
    EXPECT_EQ(built->key, c.key);
    EXPECT_EQ(built->label, e.label);
    EXPECT_EQ(built->value, e.value);
    EXPECT_EQ(built->icon, e.icon);
    // Presence is compared first and the numbers only when both exist. The trend comes from a
    // division, so it is compared with the small tolerance of EXPECT_DOUBLE_EQ.
    EXPECT_EQ(built->trendPercent.has_value(), e.trend.has_value());
    if (built->trendPercent && e.trend) {
      EXPECT_DOUBLE_EQ(*built->trendPercent, *e.trend);
    }
    EXPECT_EQ(built->series, e.series);
    EXPECT_EQ(built->seriesTitle, e.seriesTitle);
    EXPECT_EQ(built->seriesSubtitle, e.seriesSubtitle);
    EXPECT_EQ(built->rankedItems, e.ranked);
    EXPECT_EQ(built->rankedTitle, e.rankedTitle);
  }
}

TEST(AnalyticsMetricDetails, KeysNoViewOffersHaveNone) {
  const auto l10n = catalogue("en");
  // The record is full, so the missing result is due to the key and not to missing data. Both keys
  // still have colours in the accent test below.
  for (K key : {K::payments, K::bookingsByCaregiver}) {
    EXPECT_FALSE(buildAnalyticsMetricSpec(key, AnalyticsDashboardData(fullRecord()), *l10n).has_value());
  }
}

// Every label and caption in the four languages: the twelve labels, then the series titles of
// new patients, bookings, revenue and payments, the two subtitles and the caregivers' ranking.
TEST(AnalyticsMetricDetails, TextsInEveryLanguage) {
  // Each language lists its 19 texts in the order in which they are collected below: 12 labels, 4
  // series titles, 2 subtitles and 1 ranking title. Texts are matched by position, so a new one
  // must go to the same place in all four lists and in the collecting code.
  const std::vector<std::pair<const char*, std::vector<const char*>>> languages{
      {"en",
       {"Active patients", "New patients", "Bookings 30 d", "Bookings next 7 d", "Cancellations", "Invoices 30 d",
        "Billed 30 d", "Collected 30 d", "Avg per invoice", "FK approved", "Top articles", "Sales per practitioner",
        "New patients per day", "Bookings per day", "Daily revenue", "Payments per day", "30 days",
        "Thousand SEK · 30 days", "Distribution per practitioner"}},
      {"sv",
       {"Aktiva patienter", "Nya patienter", "Bokningar 30 d", "Bokningar nästa 7 d", "Avbokningar", "Fakturor 30 d",
        "Debiterat 30 d", "Inbetalt 30 d", "Snitt per faktura", "FK godkända", "Topp-artiklar",
        "Försäljning per behandlare", "Nya patienter per dag", "Bokningar per dag", "Daglig omsättning",
        "Inbetalningar per dag", "30 dagar", "Tusen kronor · 30 dagar", "Fördelning per behandlare"}},
      {"uk",
       {"Активні пацієнти", "Нові пацієнти", "Записи 30 днів", "Записи на 7 днів", "Скасування", "Рахунки 30 днів",
        "Виставлено 30 днів", "Отримано 30 днів", "Середній рахунок", "FK схвалено", "Топ-послуги", "Продажі на лікаря",
        "Нові пацієнти за день", "Записи за день", "Денний дохід", "Платежі за день", "30 днів",
        "Тисячі крон · 30 днів", "Розподіл за лікарями"}},
      {"ar",
       {"المرضى النشطون", "المرضى الجدد", "الحجوزات (30 يومًا)", "حجوزات الأيام الـ7 القادمة", "الإلغاءات",
        "الفواتير (30 يومًا)", "المفوتَر (30 يومًا)", "المحصَّل (30 يومًا)", "متوسط الفاتورة", "معتمدة من FK",
        "أعلى البنود", "المبيعات لكل ممارس", "المرضى الجدد لكل يوم", "الحجوزات لكل يوم", "الإيرادات اليومية",
        "المدفوعات لكل يوم", "30 يومًا", "آلاف الكرونات السويدية · 30 يومًا", "التوزيع لكل ممارس"}},
  };
  const AnalyticsDashboardData data(fullRecord());
  for (const auto& [language, texts] : languages) {
    SCOPED_TRACE(language);
    const auto l10n = catalogue(language);
    // Dereferences without a check, so it may be called only with keys that have details.
    const auto details = [&](K key) { return *buildAnalyticsMetricSpec(key, data, *l10n); };
    QStringList shown;
    for (K key : {K::patients, K::newPatients, K::bookings30, K::bookingsNext7, K::cancellations, K::invoices,
                  K::billed, K::collected, K::averageInvoice, K::claims, K::revenue, K::sales}) {
      shown << details(key).label;
    }
    // One key stands for each shared text: bookings30 for the bookings title and billed for both
    // the revenue title and the amounts subtitle.
    shown << *details(K::newPatients).seriesTitle << *details(K::bookings30).seriesTitle << *details(K::billed).seriesTitle
          << *details(K::collected).seriesTitle << *details(K::newPatients).seriesSubtitle << *details(K::billed).seriesSubtitle
          << *details(K::bookings30).rankedTitle;
    // Guards the indexing below, which would run past the end of a shorter list.
    ASSERT_EQ(shown.size(), qsizetype(texts.size()));
    for (qsizetype i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], QString::fromUtf8(texts[std::size_t(i)])) << i;
    // The rankings of revenue and sales reuse the metric's own label, at positions 10 and 11 of
    // the list.
    EXPECT_EQ(*details(K::revenue).rankedTitle, shown[10]);
    EXPECT_EQ(*details(K::sales).rankedTitle, shown[11]);
  }
}

TEST(AnalyticsMetricAccent, EveryKeyHasItsColours) {
  // Colours are written as alpha, red, green, blue. A row's tints repeat its solid colour with a
  // lower alpha: 0x1A is 26 of 255, about 10 percent, and 0x38 is 56 of 255, about 22 percent. The
  // alphas are not the same for every row, so they are spelled out.
  const std::vector<std::pair<std::vector<K>, std::array<QRgb, 3>>> table{
      {{K::patients, K::revenue}, {0xFFC8533A, 0x1AC8533A, 0x38C8533A}},
      {{K::newPatients, K::sales}, {0xFF8A5CB8, 0x1A8A5CB8, 0x388A5CB8}},
      {{K::bookings30}, {0xFF3F6AA8, 0x1A3F6AA8, 0x383F6AA8}},
      {{K::bookingsNext7, K::bookingsByCaregiver}, {0xFF3A8FA8, 0x1A3A8FA8, 0x383A8FA8}},
      {{K::cancellations}, {0xFFB84A3A, 0x1AB84A3A, 0x38B84A3A}},
      {{K::invoices}, {0xFFD68B3E, 0x1FD68B3E, 0x42D68B3E}},
      {{K::billed, K::averageInvoice}, {0xFF2A4360, 0x1A2A4360, 0x332A4360}},
      {{K::collected, K::claims, K::payments}, {0xFF5E8A52, 0x1F5E8A52, 0x3D5E8A52}},
  };
  std::size_t covered = 0;
  for (const auto& [keys, rgba] : table) {
    for (K key : keys) {
      SCOPED_TRACE(int(key));
      const AnalyticsMetricAccent a = AnalyticsMetricAccent::of(key);
      EXPECT_EQ(a.solid.rgba(), rgba[0]);
      EXPECT_EQ(a.lightTint.rgba(), rgba[1]);
      EXPECT_EQ(a.strongerTint.rgba(), rgba[2]);
      ++covered;
    }
  }
  // The rows name 14 keys. A key added to the full list without a row here makes the counts differ
  // and fails the test.
  EXPECT_EQ(covered, kAllAnalyticsMetricKeys.size());
}

}  // namespace analytics_metric_details_test
