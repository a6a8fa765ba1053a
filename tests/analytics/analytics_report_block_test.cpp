#include <gtest/gtest.h>

#include <QStringList>

#include "analytics/analytics_report_block.h"

TEST(AnalyticsReportBlock, TenNamesInDeclaredOrderEachReadBack) {
  const QStringList expected{QStringLiteral("kpis"),        QStringLiteral("revenueChart"),
                             QStringLiteral("bookingsChart"), QStringLiteral("topArticles"),
                             QStringLiteral("caregivers"),  QStringLiteral("salesByUser"),
                             QStringLiteral("claims"),      QStringLiteral("bookingStatus"),
                             QStringLiteral("newPatients"), QStringLiteral("payments")};
  ASSERT_EQ(kAllAnalyticsReportBlocks.size(), size_t(expected.size()));
  for (size_t i = 0; i < kAllAnalyticsReportBlocks.size(); ++i) {
    const AnalyticsReportBlock block = kAllAnalyticsReportBlocks[i];
    EXPECT_EQ(int(block), int(i)) << "declared order";
    EXPECT_EQ(analyticsReportBlockName(block), expected[qsizetype(i)]);
    EXPECT_EQ(analyticsReportBlockFromName(expected[qsizetype(i)]), block);
  }
}

TEST(AnalyticsReportBlock, NamesOfNoCardReadAsNone) {
  for (const char* name : {"", "Kpis", "revenue", "payments ", "AnalyticsReportBlock.kpis"}) {
    EXPECT_FALSE(analyticsReportBlockFromName(QString::fromUtf8(name)).has_value()) << name;
  }
}
