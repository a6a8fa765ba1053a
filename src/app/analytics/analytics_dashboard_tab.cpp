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
  return QStringLiteral("report");
}
