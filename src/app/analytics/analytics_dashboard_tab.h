// The three tabs of the analytics page, in the order of its tab control.
#pragma once

#include <QString>
#include <array>

enum class AnalyticsDashboardTab { report, myReports, compliance };

inline constexpr std::array<AnalyticsDashboardTab, 3> kAllAnalyticsDashboardTabs{
    AnalyticsDashboardTab::report, AnalyticsDashboardTab::myReports, AnalyticsDashboardTab::compliance};

// The tab's name, which is also the id of its segment: "report", "myReports", "compliance".
QString analyticsDashboardTabName(AnalyticsDashboardTab tab);
