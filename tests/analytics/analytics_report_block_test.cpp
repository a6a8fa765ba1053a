/*
 * Pins the text forms of the analytics enumerations: the plain name of a value, the value read
 * back from that name, and the dotted text. The report cards are compared with a list written out
 * here, so a renamed or reordered card fails even if both lookup functions change together. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include "analytics/analytics_ai_result_controller.h"
#include "analytics/analytics_dashboard_tab.h"
#include "analytics/analytics_metric_key.h"
#include "analytics/analytics_report_block.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_report_block_test {

TEST(AnalyticsReportBlock, TenNamesInDeclaredOrderEachReadBack) {
  const QStringList expected{QStringLiteral("kpis"),        QStringLiteral("revenueChart"),
                             QStringLiteral("bookingsChart"), QStringLiteral("topArticles"),
                             QStringLiteral("caregivers"),  QStringLiteral("salesByUser"),
                             QStringLiteral("claims"),      QStringLiteral("bookingStatus"),
                             QStringLiteral("newPatients"), QStringLiteral("payments")};
  // Asserted, because the loop below uses one index for both lists and would read past the end of
  // a shorter one.
  ASSERT_EQ(kAllAnalyticsReportBlocks.size(), size_t(expected.size()));
  for (size_t i = 0; i < kAllAnalyticsReportBlocks.size(); ++i) {
    const AnalyticsReportBlock block = kAllAnalyticsReportBlocks[i];
    // Pins the numeric values too: kpis is 0 and payments is 9.
    EXPECT_EQ(int(block), int(i)) << "declared order";
    EXPECT_EQ(analyticsReportBlockName(block), expected[qsizetype(i)]);
    EXPECT_EQ(analyticsReportBlockFromName(expected[qsizetype(i)]), block);
  }
}

TEST(AnalyticsReportBlock, NamesOfNoCardReadAsNone) {
  // Near misses: wrong case, part of revenueChart, a trailing blank, the dotted form. The lookup
  // neither trims nor folds case.
  for (const char* name : {"", "Kpis", "revenue", "payments ", "AnalyticsReportBlock.kpis"}) {
    EXPECT_FALSE(analyticsReportBlockFromName(QString::fromUtf8(name)).has_value()) << name;
  }
}

// The text form of a value: the enumeration's name, a full stop, the value's name.
TEST(AnalyticsEnumerations, TextForms) {
  EXPECT_EQ(analyticsDashboardTabText(AnalyticsDashboardTab::myReports), QStringLiteral("AnalyticsDashboardTab.myReports"));
  EXPECT_EQ(analyticsReportBlockText(AnalyticsReportBlock::bookingStatus), QStringLiteral("AnalyticsReportBlock.bookingStatus"));
  EXPECT_EQ(analyticsMetricKeyText(AnalyticsMetricKey::bookingsByCaregiver),
            QStringLiteral("AnalyticsMetricKey.bookingsByCaregiver"));
  EXPECT_EQ(analyticsAiSaveStatusText(AnalyticsAiSaveStatus::failed), QStringLiteral("AnalyticsAiSaveStatus.failed"));
  // Every value has its own name, read back by name where one is stored.
  QStringList keys;
  for (AnalyticsMetricKey key : kAllAnalyticsMetricKeys) keys << analyticsMetricKeyName(key);
  // A set drops repeats, so the sizes agree only if no two keys share a name.
  EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size());
  for (AnalyticsDashboardTab tab : kAllAnalyticsDashboardTabs)
    EXPECT_EQ(analyticsDashboardTabFromName(analyticsDashboardTabName(tab)), tab);
  EXPECT_FALSE(analyticsDashboardTabFromName(u"AnalyticsDashboardTab.report"));
}

}  // namespace analytics_report_block_test
