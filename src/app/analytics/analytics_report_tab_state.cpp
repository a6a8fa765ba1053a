/*
 * Keeps a report tab's card order and hidden set in memory and mirrors changes to the preferences.
 * A layout change updates the lists first, then emits changed, then writes, so listeners redraw
 * before the store is touched and the result of the write has no effect on them.
 */
#include "analytics/analytics_report_tab_state.h"

#include "analytics/analytics_dashboard_data.h"

AnalyticsReportTabState::AnalyticsReportTabState(ReportLayoutPreferencesRepo layoutStore, QObject* parent)
    : QObject(parent), _layoutStore(layoutStore) {
  _loadLayout();
}

// Filters the order instead of returning the hidden list, whose own sequence is that of hiding. No
// hidden card is lost, since the order holds every card.
QList<AnalyticsReportBlock> AnalyticsReportTabState::hiddenInDisplayOrder() const {
  QList<AnalyticsReportBlock> out;
  for (AnalyticsReportBlock block : _order) {
    if (_hidden.contains(block)) out.append(block);
  }
  return out;
}

QList<AnalyticsReportBlock> AnalyticsReportTabState::shownBlocks(const AnalyticsDashboardData& data) const {
  QList<AnalyticsReportBlock> out;
  for (AnalyticsReportBlock block : _order) {
    if (!_hidden.contains(block) && analyticsReportBlockHasData(block, data)) out.append(block);
  }
  return out;
}

void AnalyticsReportTabState::_loadLayout() {
  const std::optional<QStringList> storedOrder = _layoutStore.readBlockOrder();
  const std::optional<QStringList> storedHidden = _layoutStore.readHiddenBlocks();
  if (!storedOrder && !storedHidden) return;
  // With just the hidden key stored, the order keeps its present value.
  if (storedOrder) _order = analyticsReportOrderFromNames(*storedOrder);
  _hidden = analyticsReportHiddenFromNames(storedHidden);
  Q_EMIT changed();
}

void AnalyticsReportTabState::_remove(AnalyticsReportBlock card) {
  // The check keeps each card once in the list; hiding a hidden card again still emits and writes.
  if (!_hidden.contains(card)) _hidden.append(card);
  Q_EMIT changed();
  _saveHidden();
}

void AnalyticsReportTabState::_restore(AnalyticsReportBlock card) {
  _hidden.removeAll(card);
  Q_EMIT changed();
  _saveHidden();
}

void AnalyticsReportTabState::_saveHidden() {
  if (_hidden.isEmpty()) {
    _layoutStore.clearHiddenBlocks();
  } else {
    _layoutStore.saveHiddenBlocks(analyticsReportBlockNames(hiddenInDisplayOrder()));
  }
}

void AnalyticsReportTabState::_move(AnalyticsReportBlock card, std::optional<AnalyticsReportBlock> target) {
  // The hidden list is not written again here, so its stored sequence can lag behind the new
  // order; reading it back needs just membership.
  _order = analyticsReportOrderMoved(_order, card, target);
  Q_EMIT changed();
  _layoutStore.saveBlockOrder(analyticsReportBlockNames(_order));
}

void AnalyticsReportTabState::_resetLayout() {
  _order = analyticsReportDefaultOrder();
  _hidden.clear();
  Q_EMIT changed();
  _layoutStore.clearBlockOrder();
  _layoutStore.clearHiddenBlocks();
}

void AnalyticsReportTabState::toggleCustomizing() {
  _customizing = !_customizing;
  Q_EMIT changed();
}
