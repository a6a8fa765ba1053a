/*
 * Maps each report card to its stored name, its grid width and the test for whether there is data
 * to draw. The name switch holds the spellings, and both the lookup by name and the text form go
 * through it, so a written name reads back as the same card. The switches have no default branch;
 * the return after each is reached just by a value outside the enum.
 */
#include "analytics/analytics_report_block.h"

#include "analytics/analytics_dashboard_data.h"

// These strings are what the layout preferences hold, so changing one makes names already stored
// unknown: on reading, a hidden card would show again and a moved card would lose its place.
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

// Compares the name with that of each listed card in turn, so a new card is found once it is in
// kAllAnalyticsReportBlocks and has its own case in the name switch.
std::optional<AnalyticsReportBlock> analyticsReportBlockFromName(QStringView name) {
  for (AnalyticsReportBlock block : kAllAnalyticsReportBlocks) {
    if (analyticsReportBlockName(block) == name) return block;
  }
  return std::nullopt;
}

// The widths divide a row of twelve evenly: 6 + 6 or 4 + 4 + 4.
int analyticsReportBlockSpan(AnalyticsReportBlock block) {
  switch (block) {
    case AnalyticsReportBlock::kpis:
      return 12;
    case AnalyticsReportBlock::revenueChart:
    case AnalyticsReportBlock::bookingsChart:
    case AnalyticsReportBlock::newPatients:
    case AnalyticsReportBlock::payments:
      return 6;
    case AnalyticsReportBlock::topArticles:
    case AnalyticsReportBlock::caregivers:
    case AnalyticsReportBlock::salesByUser:
    case AnalyticsReportBlock::claims:
    case AnalyticsReportBlock::bookingStatus:
      return 4;
  }
  return 12;
}

bool analyticsReportBlockHasData(AnalyticsReportBlock block, const AnalyticsDashboardData& data) {
  switch (block) {
    case AnalyticsReportBlock::kpis:
      return true;
    case AnalyticsReportBlock::revenueChart:
      return !data.revenueDaily().empty();
    case AnalyticsReportBlock::bookingsChart:
      return !data.bookingsDaily().empty();
    case AnalyticsReportBlock::topArticles:
      return !data.revenueByArticle().empty();
    case AnalyticsReportBlock::caregivers:
      return !data.bookingsByCaregiver().empty();
    case AnalyticsReportBlock::salesByUser:
      return !data.salesByUser().empty();
    case AnalyticsReportBlock::claims:
      // Presence alone counts here: a summary whose figures are zero still shows the card.
      return data.claimsSummary().has_value();
    case AnalyticsReportBlock::bookingStatus:
      return !data.bookingsByStatus().empty();
    case AnalyticsReportBlock::newPatients:
      return !data.newPatientsDaily().empty();
    case AnalyticsReportBlock::payments:
      return !data.paymentsDaily().empty();
  }
  return false;
}

QString analyticsReportBlockText(AnalyticsReportBlock block) {
  return QStringLiteral("AnalyticsReportBlock.") + analyticsReportBlockName(block);
}
