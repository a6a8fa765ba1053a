// The three tabs of the analytics page, in the order of its tab control.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

enum class AnalyticsDashboardTab { report, myReports, compliance };

inline constexpr std::array<AnalyticsDashboardTab, 3> kAllAnalyticsDashboardTabs{
    AnalyticsDashboardTab::report, AnalyticsDashboardTab::myReports, AnalyticsDashboardTab::compliance};

// The tab's name, which is also the id of its segment: "report", "myReports", "compliance".
QString analyticsDashboardTabName(AnalyticsDashboardTab tab);
// The tab by its name, or none for a name that is no tab's.
std::optional<AnalyticsDashboardTab> analyticsDashboardTabFromName(QStringView name);
// The value's text form: "AnalyticsDashboardTab.myReports".
QString analyticsDashboardTabText(AnalyticsDashboardTab tab);
