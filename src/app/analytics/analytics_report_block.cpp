#include "analytics/analytics_report_block.h"

QString analyticsReportBlockName(AnalyticsReportBlock block) {
  switch (block) {
    case AnalyticsReportBlock::kpis:
      return QStringLiteral("kpis");
    case AnalyticsReportBlock::revenueChart:
      return QStringLiteral("revenueChart");
    case AnalyticsReportBlock::bookingsChart:
      return QStringLiteral("bookingsChart");
    case AnalyticsReportBlock::topArticles:
      return QStringLiteral("topArticles");
    case AnalyticsReportBlock::caregivers:
      return QStringLiteral("caregivers");
    case AnalyticsReportBlock::salesByUser:
      return QStringLiteral("salesByUser");
    case AnalyticsReportBlock::claims:
      return QStringLiteral("claims");
    case AnalyticsReportBlock::bookingStatus:
      return QStringLiteral("bookingStatus");
    case AnalyticsReportBlock::newPatients:
      return QStringLiteral("newPatients");
    case AnalyticsReportBlock::payments:
      return QStringLiteral("payments");
  }
  return QStringLiteral("kpis");
}

std::optional<AnalyticsReportBlock> analyticsReportBlockFromName(QStringView name) {
  for (AnalyticsReportBlock block : kAllAnalyticsReportBlocks) {
    if (analyticsReportBlockName(block) == name) return block;
  }
  return std::nullopt;
}
