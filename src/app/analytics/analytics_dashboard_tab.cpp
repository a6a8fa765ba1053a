/*
 * Turns dashboard tabs into text names and back. The name function is the one source: the lookup
 * compares against it and the text form prefixes it, so a renamed tab stays consistent in all
 * three.
 */
#include "analytics/analytics_dashboard_tab.h"

QString analyticsDashboardTabName(AnalyticsDashboardTab tab) {
  switch (tab) {
    case AnalyticsDashboardTab::report:
      return QStringLiteral("report");
    case AnalyticsDashboardTab::myReports:
      return QStringLiteral("myReports");
    case AnalyticsDashboardTab::compliance:
      return QStringLiteral("compliance");
  }
  // Reached only by a value outside the enumeration.
  return QStringLiteral("report");
}

std::optional<AnalyticsDashboardTab> analyticsDashboardTabFromName(QStringView name) {
  for (AnalyticsDashboardTab tab : kAllAnalyticsDashboardTabs)
    if (analyticsDashboardTabName(tab) == name) return tab;
  return std::nullopt;
}

QString analyticsDashboardTabText(AnalyticsDashboardTab tab) {
  return QStringLiteral("AnalyticsDashboardTab.") + analyticsDashboardTabName(tab);
}
