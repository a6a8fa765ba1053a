// The cards of the clinic report. The declared order is the report's default order; a card is
// stored (layout preferences) and carried by a drag under its value name, such as "revenueChart".
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

class AnalyticsDashboardData;

enum class AnalyticsReportBlock {
  kpis,
  revenueChart,
  bookingsChart,
  topArticles,
  caregivers,
  salesByUser,
  claims,
  bookingStatus,
  newPatients,
  payments,
};

// Every card, in the order above.
inline constexpr std::array<AnalyticsReportBlock, 10> kAllAnalyticsReportBlocks{
    AnalyticsReportBlock::kpis,          AnalyticsReportBlock::revenueChart, AnalyticsReportBlock::bookingsChart,
    AnalyticsReportBlock::topArticles,   AnalyticsReportBlock::caregivers,   AnalyticsReportBlock::salesByUser,
    AnalyticsReportBlock::claims,        AnalyticsReportBlock::bookingStatus, AnalyticsReportBlock::newPatients,
    AnalyticsReportBlock::payments,
};

// The value name of a card ("kpis", "revenueChart", …).
QString analyticsReportBlockName(AnalyticsReportBlock block);
// The value's text form: "AnalyticsReportBlock.kpis".
QString analyticsReportBlockText(AnalyticsReportBlock block);

// The card of a value name, or none for a name that is no card's (names are compared exactly).
std::optional<AnalyticsReportBlock> analyticsReportBlockFromName(QStringView name);

// The card's width in the report grid, in twelfths of a row: 12 for the key figures, 6 for the
// daily series, 4 for the rankings and the claims.
int analyticsReportBlockSpan(AnalyticsReportBlock block);

// Whether `data` holds what the card shows: the key figures always, every other card its list
// when not empty, the claims card its summary when present.
bool analyticsReportBlockHasData(AnalyticsReportBlock block, const AnalyticsDashboardData& data);
