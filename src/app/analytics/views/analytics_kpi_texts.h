// The texts of the drill-down sheet and the daily bars in the four languages of the interface,
// chosen by the catalogue's language (English for any other).
#pragma once

#include <QString>

class AppLocalizations;

struct AnalyticsKpiTexts {
  QString askAbout;            // "Ask about"
  QString share;               // "Share"
  QString vsPrevious30Days;    // "vs. previous 30 days"
  QString thirtyDaysAgo;       // "30 d ago"
  QString fifteenDays;         // "15 d"
  QString today;               // "Today"

  static const AnalyticsKpiTexts& of(const AppLocalizations& l10n);
};
