// The layout state of one report tab: the display order, the hidden cards and whether the layout
// is being edited. The stored layout is read when the state is made, so it is in place before the
// tab's first frame and no change by the user can come before it. Every change applies at once and
// is then written to the store; a write the store refuses leaves the change on screen and is not
// reported (the store logs it). Editing is never stored and starts off with every new state.
#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "analytics/analytics_report_layout_model.h"
#include "analytics/report_layout_preferences_repo.h"

class AnalyticsDashboardData;

class AnalyticsReportTabState : public QObject {
  Q_OBJECT
 public:
  explicit AnalyticsReportTabState(ReportLayoutPreferencesRepo layoutStore, QObject* parent = nullptr);

  const AnalyticsReportOrder& order() const { return _order; }
  const AnalyticsReportHidden& hidden() const { return _hidden; }
  bool customizing() const { return _customizing; }
  bool isHidden(AnalyticsReportBlock block) const { return _hidden.contains(block); }

  // The hidden cards in display order.
  QList<AnalyticsReportBlock> hiddenInDisplayOrder() const;
  // The cards the grid shows for `data`, in display order: neither hidden nor without data.
  QList<AnalyticsReportBlock> shownBlocks(const AnalyticsDashboardData& data) const;

  // Reads the stored layout; a stored order replaces the shown one, the stored hidden cards (none
  // when that key is absent) replace the hidden set. Nothing changes when neither key is stored.
  void _loadLayout();
  // Hides `card`, or shows it again; then stores the hidden set.
  void _remove(AnalyticsReportBlock card);
  void _restore(AnalyticsReportBlock card);
  // Moves `card` before `target` (to the end without one) and stores the whole order, also when
  // nothing moved.
  void _move(AnalyticsReportBlock card, std::optional<AnalyticsReportBlock> target);
  // The declared order with nothing hidden; removes both stored keys. Editing stays as it is.
  void _resetLayout();
  // Removes the hidden key when no card is hidden, else stores the hidden names in display order.
  void _saveHidden();
  // Flips editing.
  void toggleCustomizing();

 Q_SIGNALS:
  // After every change of the order, the hidden set or editing.
  void changed();

 private:
  ReportLayoutPreferencesRepo _layoutStore;
  AnalyticsReportOrder _order = analyticsReportDefaultOrder();
  AnalyticsReportHidden _hidden;
  bool _customizing = false;
};
