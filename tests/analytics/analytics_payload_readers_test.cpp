/*
 * Feeds small cache documents, written as JSON, to the functions that turn them into figures, and
 * compares the results with typed values. The first tests cover the building blocks: reading
 * numbers, choosing among several key names and finding the payload. The following ones cover the
 * readers for daily series, ranked lists, the overview and the claims, where wrong or missing
 * input gives an empty list, a default or no value instead of an error. The last test covers dates
 * under a fixed time zone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analytics/analytics_payload_readers.h"
#include "analytics_fixtures.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_payload_readers_test {

using namespace analytics_payload;
using analytics_test::at;
using analytics_test::doc;

TEST(AnalyticsPayloadReaders, CountsAndAmountsAreReadFromAnyNumberOrText) {
  struct IntCase {
    DocValue in;
    qint64 out;
  };
  // Reals are cut toward zero, so 12.9 gives 12 and -12.9 gives -12. Texts may have spaces around
  // them but must be whole numbers. A boolean reads as 0 even when true, and a real beyond the
  // range stops at the largest value instead of wrapping.
  const IntCase ints[] = {
      {12, 12},
      {12.9, 12},
      {-12.9, -12},
      {"12", 12},
      {" 12 ", 12},
      {"12.5", 0},
      {"17.0", 0},  // a whole count sent as a real-valued text does not read
      {"twelve", 0},
      {DocValue(), 0},
      {true, 0},
      {std::nan(""), 0},  // a real without an integer value reads 0 instead of failing
      {1e30, std::numeric_limits<qint64>::max()},
  };
  for (const auto& c : ints) {
    // Names the input in a failure message, as the cases have no names of their own.
    SCOPED_TRACE(c.in.toDebugString().toStdString());
    EXPECT_EQ(_toInt(c.in), c.out);
  }

  struct DoubleCase {
    DocValue in;
    double out;
  };
  // Unlike the count reader, this one accepts decimals in texts: "1500.50" gives 1500.5, where a
  // count would read 0.
  const DoubleCase doubles[] = {
      {2.25, 2.25}, {3, 3.0}, {"1500.50", 1500.5}, {"-7", -7.0}, {"no number", 0.0}, {DocValue(), 0.0}, {false, 0.0},
  };
  for (const auto& c : doubles) {
    SCOPED_TRACE(c.in.toDebugString().toStdString());
    EXPECT_DOUBLE_EQ(_toDouble(c.in), c.out);
  }
}

TEST(AnalyticsPayloadReaders, ListAndValueKeysAreTriedInOrder) {
  const DocMap payload = doc(R"({"days": {"date": "x"}, "points": [1], "items": null, "rows": [2]})");
  const QStringList dayKeys{"days", "points"}, itemKeys{"items", "rows"};
  // Compares addresses, not contents: the reader returns a pointer into the payload, so the
  // payload must outlive the result. The map under "days" is passed over because it is no list.
  EXPECT_EQ(_readListVariant(&payload, dayKeys), &payload.find("points")->toList());
  // A null under the first key does not end the search either.
  EXPECT_EQ(_readListVariant(&payload, itemKeys), &payload.find("rows")->toList());
  // Null means that no usable list was found, which callers can tell from an empty list.
  EXPECT_EQ(_readListVariant(&payload, QStringList{"days"}), nullptr);
  EXPECT_EQ(_readListVariant(nullptr, dayKeys), nullptr);

  const DocMap entry = doc(R"({"a": null, "b": 2, "c": 3})");
  const QStringList abc{"a", "b", "c"}, az{"a", "z"};
  // The null under "a" is skipped and "b" comes before "c", so the result is 2.
  EXPECT_EQ(_firstValue(entry, abc), DocValue(2));
  EXPECT_TRUE(_firstValue(entry, az).isNull());

  // A payload that is no map is no payload.
  const DocMap listPayload = doc(R"({"payload": [1, 2]})");
  // A list under "payload" gives the same answer as having no document.
  EXPECT_EQ(_readPayload(&listPayload), nullptr);
  EXPECT_EQ(_readPayload(nullptr), nullptr);
}

TEST(AnalyticsPayloadReaders, DailySeriesKeepReadableDaysOldestFirst) {
  // Sent newest first, under `points` because `days` holds no list; one entry without a date, one
  // with a date that is no date-time and one that is no map are dropped.
  const DocMap bookings = doc(R"({"payload": {"days": {"2024-05-03": 1}, "points": [
      {"date": "2024-05-03", "bookingsCount": 4, "value": 9},
      {"date": "not a date", "value": 5},
      {"value": 6},
      "2024-05-02",
      {"date": "2024-05-02", "bookingsCount": null, "value": 9},
      {"date": "2024-05-01", "value": "3"}]}})");
  // Three of the six entries remain. On the 3rd, bookingsCount 4 wins over value 9. On the 2nd,
  // bookingsCount is null, so value 9 counts. On the 1st, the text "3" reads as 3. Dates without a
  // zone are local time on both sides, so the comparison holds in any zone.
  const std::vector<AnalyticsDailyCountPoint> expected{
      {at("2024-05-01T00:00:00"), 3}, {at("2024-05-02T00:00:00"), 9}, {at("2024-05-03T00:00:00"), 4}};
  EXPECT_EQ(_readBookingsDaily(&bookings), expected);

  // Here `count` comes before `value`, so the 1st reads 1 and not 7. The days arrive newest first
  // and must come out sorted.
  const DocMap patients = doc(R"({"payload": {"days": [{"date": "2024-05-02", "value": 2}, {"date": "2024-05-01", "count": 1, "value": 7}]}})");
  const std::vector<AnalyticsDailyCountPoint> newPatients{{at("2024-05-01T00:00:00"), 1}, {at("2024-05-02T00:00:00"), 2}};
  EXPECT_EQ(_readNewPatientsDaily(&patients), newPatients);

  // For payments `amount` comes before `value`: the 2nd reads 80 and not 1, while the 1st has only
  // the text in `value`.
  const DocMap payments = doc(R"({"payload": {"days": [{"date": "2024-05-01", "value": "120.5"}, {"date": "2024-05-02", "amount": 80, "value": 1}]}})");
  const std::vector<AnalyticsDailyAmountPoint> amounts{{at("2024-05-01T00:00:00"), 120.5}, {at("2024-05-02T00:00:00"), 80.0}};
  EXPECT_EQ(_readPaymentsDaily(&payments), amounts);

  // For revenue `billed` comes before `amount`, so the 2nd reads 30, and the 1st falls back to its
  // amount of 10.
  const DocMap revenue = doc(R"({"payload": {"days": [{"date": "2024-05-01", "amount": 10, "invoiceCount": 2}, {"date": "2024-05-02", "billed": 30, "amount": 10}]}})");
  const std::vector<AnalyticsRevenueDailyPoint> billed{{at("2024-05-01T00:00:00"), 10.0}, {at("2024-05-02T00:00:00"), 30.0}};
  EXPECT_EQ(_readRevenueDaily(&revenue), billed);

  const DocMap noList = doc(R"({"payload": {"days": "none"}})");
  EXPECT_TRUE(_readBookingsDaily(&noList).empty());
  EXPECT_TRUE(_readBookingsDaily(nullptr).empty());
}

TEST(AnalyticsPayloadReaders, RankedListsKeepThePayloadOrderAndFillMissingTexts) {
  // A missing status becomes "UNKNOWN" and the number 7 becomes the text "7". The counts follow
  // the rules of the count reader, so 1.5 gives 1.
  const DocMap status = doc(R"({"payload": {"items": [{"status": "DONE", "count": 5}, {"count": "2"}, {"status": 7, "count": 1.5}]}})");
  const std::vector<AnalyticsBookingStatusItem> statuses{{"DONE", 5}, {"UNKNOWN", 2}, {"7", 1}};
  EXPECT_EQ(_readBookingsByStatus(&status), statuses);

  // The list is found under "rows" as well. A missing caregiver name stays empty and gets no
  // substitute such as "UNKNOWN".
  const DocMap caregivers = doc(R"({"payload": {"rows": [{"label": "Dr B", "bookingsCount": 3, "caregiverId": "c1"}, {"bookingsCount": 1}]}})");
  const std::vector<AnalyticsBookingCaregiverItem> byCaregiver{{"Dr B", 3}, {"", 1}};
  EXPECT_EQ(_readBookingsByCaregiver(&caregivers), byCaregiver);

  // `label` comes before `user` and `value` before `amount`, so the second entry reads as Bo with
  // 1 and not 2.
  const DocMap sales = doc(R"({"payload": {"items": [{"user": "anna", "amount": "99.5"}, {"label": "Bo", "user": "bo", "value": 1, "amount": 2}]}})");
  const std::vector<AnalyticsSalesByUserItem> byUser{{"anna", 99.5}, {"Bo", 1.0}};
  EXPECT_EQ(_readSalesByUser(&sales), byUser);

  const DocMap articles = doc(R"({"payload": {"items": [
      {"price_code": "A12", "amount_excluding_vat": 900},
      {"priceCode": "B1", "price_description": "Filling", "amountExcludingVat": 10.5, "quantity": 2},
      {"label": "Check-up", "priceDescription": "ignored"}]}})");
  // Both spellings of the keys are read. A12 has no description, so its code stands in for it. In
  // the last entry `label` wins over `priceDescription`, and the missing code and amount become an
  // empty text and 0.
  const std::vector<AnalyticsRevenueArticleItem> byArticle{{"A12", "A12", 900.0}, {"B1", "Filling", 10.5}, {"", "Check-up", 0.0}};
  EXPECT_EQ(_readRevenueByArticle(&articles), byArticle);
}

TEST(AnalyticsPayloadReaders, OverviewNeedsAKpisMapAndClaimsNeedAPayload) {
  // Holds bookings under both names with different numbers, so the expected 121 shows that the
  // "ThisPeriod" key wins over the "Last30d" one. Invoices and billed have only the "Last30d"
  // name, which is then used.
  const DocMap full = doc(R"({"payload": {"windowDays": 30, "kpis": {
      "activePatients": 410, "bookingsLast30d": 120, "bookingsThisPeriod": 121, "bookingsNext7d": 18,
      "invoicesLast30d": "95", "billedLast30d": 250000.5, "collectedThisPeriod": "200000",
      "bookingsPrevPeriod": 110, "billedPrevPeriod": 240000, "collectedPrevPeriod": 190000.25,
      "newPatientsThisPeriod": 12.0, "avgInvoiceValue": 2631.58, "cancelledThisPeriod": 7}}})");
  AnalyticsOverview expected;
  expected.windowDays = 30;
  expected.activePatients = 410;
  expected.bookingsThisPeriod = 121;
  expected.bookingsNext7d = 18;
  expected.invoicesThisPeriod = 95;
  expected.billedThisPeriod = 250000.5;
  expected.collectedThisPeriod = 200000.0;
  expected.bookingsPrevPeriod = 110;
  expected.billedPrevPeriod = 240000.0;
  expected.collectedPrevPeriod = 190000.25;
  expected.newPatientsThisPeriod = 12;
  expected.avgInvoiceValue = 2631.58;
  expected.cancelledThisPeriod = 7;
  EXPECT_EQ(_readOverview(&full), expected);

  const DocMap emptyKpis = doc(R"({"payload": {"kpis": {}}})");
  // An empty map still counts as an overview, with default figures. Only a missing or wrongly
  // typed map gives none, as the loop below checks.
  EXPECT_EQ(_readOverview(&emptyKpis), AnalyticsOverview{});

  for (const char* json : {R"({"payload": {"windowDays": 30}})", R"({"payload": {"windowDays": 30, "kpis": [1]}})",
                           R"({"payload": "x"})", R"({})"}) {
    SCOPED_TRACE(json);
    const DocMap d = doc(json);
    EXPECT_EQ(_readOverview(&d), std::nullopt);
  }

  const DocMap claims = doc(R"({"payload": {"submittedCount": 9, "validatedCount": "6", "submittedAmount": 100}})");
  // The missing error count reads as 0 and the text "6" as 6. A payload is enough for a summary,
  // even an incomplete one.
  EXPECT_EQ(_readClaimsSummary(&claims), (AnalyticsClaimsSummary{9, 6, 0}));
  const DocMap noClaims = doc(R"({"generatedAt": "2024-05-01T10:00:00Z"})");
  EXPECT_EQ(_readClaimsSummary(&noClaims), std::nullopt);
}

TEST(AnalyticsPayloadReaders, DateReaderTakesTimestampsAndIsoTexts) {
  // Must come before the cases are built, because both the reader and the expected local times
  // depend on the current zone.
  const ScopedTimeZone zone("Europe/Stockholm");
  // Has microseconds, which a QDateTime cannot hold, so the cases using it show that the reader
  // does not round to milliseconds.
  const PreciseDateTime precise = at("2024-05-01T08:00:00.123456Z");
  struct Case {
    const char* name;
    DocValue in;
    std::optional<PreciseDateTime> out;
  };
  // Texts with a zone or offset name a fixed instant: 10:00 at +02:00 is 08:00 UTC. Texts without
  // one are local, and a date alone means local midnight. A plain number is not taken as a time.
  const Case cases[] = {
      {"database timestamp", DocValue(precise), precise},
      {"date-time", DocValue(QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC)), at("2024-05-01T08:00:00Z")},
      {"text in UTC", "2024-05-01T08:00:00.123456Z", precise},
      {"text with an offset", "2024-05-01T10:00:00+02:00", at("2024-05-01T08:00:00Z")},
      {"text without a zone is local time", "2024-05-01T10:00:00",
       PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime))},
      {"a date alone", "2024-05-01", PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime))},
      {"bad text", "2024-13-45T99:00", std::nullopt},
      {"a number", 1714550400, std::nullopt},
      {"none", DocValue(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_readSavedReportDateTime(c.in), c.out);
  }
  // Local 10:00 in Stockholm's summer time is 08:00 UTC.
  EXPECT_EQ(_readSavedReportDateTime(DocValue("2024-05-01T10:00:00")), at("2024-05-01T08:00:00Z"));

  // Checked in both argument orders, so a function that returned a fixed side would fail one of
  // them.
  EXPECT_EQ(_minDateTime(at("2024-05-01T10:00:00Z"), at("2024-05-01T09:30:00Z")), at("2024-05-01T09:30:00Z"));
  EXPECT_EQ(_minDateTime(at("2024-05-01T09:30:00Z"), at("2024-05-01T10:00:00Z")), at("2024-05-01T09:30:00Z"));
}

}  // namespace analytics_payload_readers_test
