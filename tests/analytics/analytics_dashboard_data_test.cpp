/*
 * Checks the dashboard record that is built from a map of cache documents keyed by id. The tests
 * go from a full cache over empty and unknown documents to the rule for the two times, and end
 * with the merge that fills a fresh record's gaps from an older one. Much of the merge is compared
 * by address, because a list taken over has to be the older record's own object and not a copy.
 */
#include <gtest/gtest.h>

#include "analytics/analytics_dashboard_data.h"
#include "analytics_fixtures.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_dashboard_data_test {

using analytics_test::at;
using analytics_test::bookingDays;
using analytics_test::cacheDoc;
using analytics_test::doc;
using Data = AnalyticsDashboardData;

namespace {

// Gives the shared fixture an overview with known numbers, 30 days and 410 patients, which the
// first test looks for.
QMap<QString, DocMap> fullCache() {
  return analytics_test::fullCache(
      cacheDoc(R"({"windowDays": 30, "kpis": {"activePatients": 410}})", at("2024-05-31T10:00:00Z")));
}

}  // namespace

TEST(AnalyticsDashboardData, ReadsEveryPartFromItsDocument) {
  const Data d = Data::fromDocs(QStringLiteral("clinic-1"), fullCache());
  EXPECT_EQ(d.clinicId(), "clinic-1");
  ASSERT_TRUE(d.overview());
  EXPECT_EQ(d.overview()->windowDays, 30);
  EXPECT_EQ(d.overview()->activePatients, 410);
  EXPECT_EQ(d.bookingsDaily().size(), 3u);
  EXPECT_EQ(d.paymentsDaily().size(), 1u);
  EXPECT_EQ(d.revenueByArticle(), (std::vector<AnalyticsRevenueArticleItem>{{"A1", "A1", 9.0}}));
  EXPECT_EQ(d.salesByUser().size(), 1u);
  EXPECT_EQ(d.revenueDaily().size(), 1u);
  EXPECT_EQ(d.bookingsByStatus().size(), 1u);
  EXPECT_EQ(d.bookingsByCaregiver().size(), 1u);
  EXPECT_EQ(d.newPatientsDaily().size(), 1u);
  EXPECT_EQ(d.claimsSummary(), (AnalyticsClaimsSummary{4, 3, 1}));
  EXPECT_TRUE(d.hasAnyPayload());
  // Both lists are sorted, so this compares which ids are present and not their order.
  QStringList ids = d.docIds();
  ids.sort();
  QStringList ten = Data::docIdsOfTheCache();
  ten.sort();
  EXPECT_EQ(ids, ten);
}

TEST(AnalyticsDashboardData, EmptyOrUnknownDocumentsGiveNoParts) {
  const Data empty = Data::fromDocs(QStringLiteral("c"), {});
  EXPECT_FALSE(empty.overview());
  EXPECT_FALSE(empty.claimsSummary());
  EXPECT_TRUE(empty.bookingsDaily().empty());
  EXPECT_TRUE(empty.newPatientsDaily().empty());
  EXPECT_FALSE(empty.hasAnyPayload());
  EXPECT_FALSE(empty.generatedAt());
  EXPECT_FALSE(empty.expiresAt());
  EXPECT_TRUE(empty.docIds().isEmpty());

  // A document outside the ten is only counted as present; an overview without a kpis map is none.
  const Data other = Data::fromDocs(QStringLiteral("c"), {{QStringLiteral("debug_state"), cacheDoc(R"({"x": 1})")},
                                                          {Data::kOverviewDocId, cacheDoc(R"({"windowDays": 30, "kpis": []})")}});
  // What counts is the parts that could be read, not the documents present. Here two ids are
  // listed, but the kpis list yields no overview even though windowDays is fine, so there is no
  // payload.
  EXPECT_FALSE(other.hasAnyPayload());
  EXPECT_TRUE(other.docIds().contains(QStringLiteral("debug_state")));
  EXPECT_EQ(other.docIds().size(), 2);

  // One non-empty list is enough to hold a payload.
  const Data oneDay = Data::fromDocs(QStringLiteral("c"), {{Data::kNewPatientsDocId, cacheDoc(R"({"days": [{"date": "2024-05-02"}]})")}});
  // An entry with only a date still makes a list item, and that one item is enough.
  EXPECT_TRUE(oneDay.hasAnyPayload());
}

TEST(AnalyticsDashboardData, TimesAreTheEarliestOverTheDocumentsThatCarryOne) {
  QMap<QString, DocMap> docs{
      {Data::kOverviewDocId, cacheDoc(R"({"kpis": {}})", at("2024-05-31T10:00:00Z"))},
      {Data::kClaimsSummaryDocId, cacheDoc(R"({})", at("2024-05-31T09:30:00Z"))},
      {Data::kBookingsDailyDocId, cacheDoc(R"({"days": []})")},  // no generation time
  };
  docs[Data::kOverviewDocId].insert(QStringLiteral("expiresAt"), QStringLiteral("2024-05-31T12:00:00Z"));
  // A text that is no time is passed over; it neither fails the record nor hides the expiry of
  // another document.
  docs[Data::kClaimsSummaryDocId].insert(QStringLiteral("expiresAt"), QStringLiteral("not a time"));
  const Data d = Data::fromDocs(QStringLiteral("c"), docs);
  // Of 10:00 and 09:30 the earlier wins, so the record counts as being as old as its oldest
  // document. The booking document without a time does not take part.
  EXPECT_EQ(d.generatedAt(), at("2024-05-31T09:30:00Z"));
  // Only the overview's expiry could be read, so 12:00 is the earliest of one.
  EXPECT_EQ(d.expiresAt(), at("2024-05-31T12:00:00Z"));
}

TEST(AnalyticsDashboardData, MergeFillsGapsFromTheOlderRecordSharingItsLists) {
  const Data older = Data::fromDocs(QStringLiteral("c"), fullCache());
  ASSERT_EQ(older.bookingsDaily().size(), 3u);
  // The sizes and numbers differ on purpose, so each value tells its source: 7 booking days
  // against 3 in the full cache, and 1 active patient against 2 in the fresh record.
  const Data older7 = Data::fromDocs(QStringLiteral("c"), {{Data::kBookingsDailyDocId, bookingDays(7)},
                                                           {Data::kOverviewDocId, cacheDoc(R"({"kpis": {"activePatients": 1}})")}});

  // The new record has its own overview and an empty booking series.
  const Data fresh = Data::fromDocs(QStringLiteral("c"),
                                    {{Data::kOverviewDocId, cacheDoc(R"({"kpis": {"activePatients": 2}})", at("2024-06-01T08:00:00Z"))},
                                     {Data::kBookingsDailyDocId, cacheDoc(R"({"days": []})")},
                                     {QStringLiteral("extra"), cacheDoc(R"({})")}});
  // The merge goes part by part and gives a new record. The overview is the receiver's, since it
  // has one; its booking list is empty and counts as missing, although its document was there.
  const Data merged = fresh.mergeMissingFrom(older7);
  ASSERT_TRUE(merged.overview());
  EXPECT_EQ(merged.overview()->activePatients, 2);
  EXPECT_EQ(merged.bookingsDaily().size(), 7u);
  // Equal contents would not show a copy, so the addresses are compared. This needs an accessor
  // that returns a reference to the shared list.
  EXPECT_EQ(&merged.bookingsDaily(), &older7.bookingsDaily());
  EXPECT_EQ(merged.generatedAt(), at("2024-06-01T08:00:00Z"));
  // The ids are the union of both records, so two and three make three, with the bookings and
  // overview ids listed once. The order is part of the check here, as nothing is sorted first.
  EXPECT_EQ(merged.docIds(), (QStringList{Data::kBookingsDailyDocId, Data::kOverviewDocId, QStringLiteral("extra")}));

  // Every list and part the fresh record lacks comes from the older one, as the same objects.
  const Data fromFull = fresh.mergeMissingFrom(older);
  EXPECT_EQ(fromFull.clinicId(), "c");
  EXPECT_EQ(&fromFull.paymentsDaily(), &older.paymentsDaily());
  EXPECT_EQ(&fromFull.revenueByArticle(), &older.revenueByArticle());
  EXPECT_EQ(&fromFull.salesByUser(), &older.salesByUser());
  EXPECT_EQ(&fromFull.revenueDaily(), &older.revenueDaily());
  EXPECT_EQ(&fromFull.bookingsByStatus(), &older.bookingsByStatus());
  EXPECT_EQ(&fromFull.bookingsByCaregiver(), &older.bookingsByCaregiver());
  EXPECT_EQ(&fromFull.newPatientsDaily(), &older.newPatientsDaily());
  // Compared by value, unlike the lists above, so only the content of the summary is pinned.
  EXPECT_EQ(fromFull.claimsSummary(), older.claimsSummary());
  EXPECT_EQ(fromFull.expiresAt(), std::nullopt);

  // Present lists stay the receiver's own; merging into an empty record gives the older record back.
  EXPECT_EQ(&older.mergeMissingFrom(older7).bookingsDaily(), &older.bookingsDaily());
  // With nothing of its own, the receiver takes over the older record's generation time and ids as
  // well as its parts.
  const Data refilled = Data::fromDocs(QStringLiteral("c"), {}).mergeMissingFrom(older);
  EXPECT_EQ(refilled.overview(), older.overview());
  EXPECT_EQ(refilled.generatedAt(), older.generatedAt());
  EXPECT_EQ(refilled.docIds(), older.docIds());
}

}  // namespace analytics_dashboard_data_test
