// The content of a key figure's drill-down: the figure with its trend, its daily chart and a short
// ranking, built from the current dashboard record. The report cards share the ranked-item
// builders.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "analytics/analytics_dashboard_data.h"
#include "analytics/analytics_metric_key.h"
#include "analytics/analytics_records.h"

class AppLocalizations;

// One row of a ranking: the bar's length and the figure printed beside it.
struct AnalyticsRankedBarItem {
  QString label;
  double value = 0.0;
  QString valueLabel;

  bool operator==(const AnalyticsRankedBarItem&) const = default;
};

struct AnalyticsMetricSpec {
  QString label;
  QString value;  // "—" when the figure is absent
  QString icon;   // a rounded icon by name, such as "people_alt_rounded"
  AnalyticsMetricKey key = AnalyticsMetricKey::patients;
  std::optional<double> trendPercent;
  QList<double> series;  // daily values, oldest first; empty when there is no daily chart
  std::optional<QString> seriesTitle;
  std::optional<QString> seriesSubtitle;
  QList<AnalyticsRankedBarItem> rankedItems;  // at most kMaxRankedItems
  std::optional<QString> rankedTitle;

  static constexpr int kMaxRankedItems = 4;

  bool operator==(const AnalyticsMetricSpec&) const = default;
};

// The drill-down of `key`, or none for `bookingsByCaregiver` and `payments` (no view offers them).
std::optional<AnalyticsMetricSpec> buildAnalyticsMetricSpec(AnalyticsMetricKey key, const AnalyticsDashboardData& data,
                                                            const AppLocalizations& l10n);

namespace analytics_ranked {

// The figures are written in the interface language `locale`.
AnalyticsRankedBarItem fromCaregiver(const AnalyticsBookingCaregiverItem& item, const QString& locale);
AnalyticsRankedBarItem fromSales(const AnalyticsSalesByUserItem& item, const QString& locale);
// Labelled by the article's price code when its label is empty.
AnalyticsRankedBarItem fromArticle(const AnalyticsRevenueArticleItem& item, const QString& locale);

}  // namespace analytics_ranked
