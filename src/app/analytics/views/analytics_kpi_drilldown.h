// The drill-down of one key figure, shown as a bottom sheet: a hero with the figure and its change
// against the previous 30 days, the metric's daily bars over 30 days when it has a titled series,
// a ranking when it has ranked items, and the pills "Ask about" and "Share", each of which only
// closes the sheet.
#pragma once

#include <QList>
#include <QWidget>

#include "analytics/analytics_metric_details.h"
#include "analytics/analytics_metric_key.h"

class AnalyticsActionPill;
class AnalyticsDailyBars;
class AnalyticsRankedBars;
class AnalyticsTrendBadge;
class AppLocalizations;
class ModalOverlay;
class QScrollArea;

// A rounded box in the accent's fill tint with its border tint: the icon in a square of the main
// colour at 16 %, the label (muted), the figure with the trend badge (only for a trend that is
// present and not 0), and the caption "vs. previous 30 days", which stays also without a trend.
class KpiDrilldownHero : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kIconBox = 44;
  static constexpr double kRadius = 18;
  static constexpr double kValueSize = 32;

  KpiDrilldownHero(const AnalyticsMetricSpec& metric, const AppLocalizations& l10n, AnalyticsMetricAccent accent,
                   QWidget* parent = nullptr);

  AnalyticsTrendBadge* badge() const { return _badge; }
  QString caption() const { return _caption; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AnalyticsMetricAccent _accent;
  AnalyticsTrendBadge* _badge = nullptr;
  QString _caption;
};

// The sheet's body. Built inside the sheet (its parent gives the catalogue); the pills close the
// bottom sheet that holds it, and do nothing else.
class AnalyticsKpiDrilldownSheet : public QWidget {
  Q_OBJECT
 public:
  AnalyticsKpiDrilldownSheet(AnalyticsMetricSpec metric, QWidget* parent = nullptr);

  const AnalyticsMetricSpec& metric() const { return _metric; }
  KpiDrilldownHero* hero() const { return _hero; }
  // The daily-bars card's bars and the ranking; none where the sheet has no such card.
  AnalyticsDailyBars* dailyBars() const { return _dailyBars; }
  AnalyticsRankedBars* rankedBars() const { return _rankedBars; }
  // The titles of the cards under the hero, top to bottom.
  QStringList cardTitles() const { return _cardTitles; }
  AnalyticsActionPill* askPill() const { return _ask; }
  AnalyticsActionPill* sharePill() const { return _share; }

  // Shows the sheet of `metric` over the window of `context` and gives its overlay.
  static ModalOverlay* open(QWidget* context, const AnalyticsMetricSpec& metric);

 private:
  void closeSheet();
  void shareAndClose();

  AnalyticsMetricSpec _metric;
  KpiDrilldownHero* _hero = nullptr;
  AnalyticsDailyBars* _dailyBars = nullptr;
  AnalyticsRankedBars* _rankedBars = nullptr;
  QStringList _cardTitles;
  AnalyticsActionPill* _ask = nullptr;
  AnalyticsActionPill* _share = nullptr;
};
