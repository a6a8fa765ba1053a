/*
 * Converts between stored names and lists of cards, and works out the order after a move. The
 * functions keep no state and leave their arguments unchanged, so the caller must put the returned
 * list in place of its own.
 */
#include "analytics/analytics_report_layout_model.h"

AnalyticsReportOrder analyticsReportDefaultOrder() {
  return AnalyticsReportOrder(kAllAnalyticsReportBlocks.begin(), kAllAnalyticsReportBlocks.end());
}

AnalyticsReportOrder analyticsReportOrderFromNames(const QStringList& names) {
  AnalyticsReportOrder order;
  for (const QString& name : names) {
    // For the names claims, foo, claims this loop gives just claims; the loop below then appends
    // the other nine, starting with kpis.
    const std::optional<AnalyticsReportBlock> block = analyticsReportBlockFromName(name);
    if (block && !order.contains(*block)) order.append(*block);
  }
  for (AnalyticsReportBlock block : kAllAnalyticsReportBlocks) {
    if (!order.contains(block)) order.append(block);
  }
  return order;
}

AnalyticsReportHidden analyticsReportHiddenFromNames(const std::optional<QStringList>& names) {
  AnalyticsReportHidden hidden;
  if (!names) return hidden;
  for (const QString& name : *names) {
    const std::optional<AnalyticsReportBlock> block = analyticsReportBlockFromName(name);
    if (block && !hidden.contains(*block)) hidden.append(*block);
  }
  return hidden;
}

AnalyticsReportOrder analyticsReportOrderMoved(const AnalyticsReportOrder& order, AnalyticsReportBlock card,
                                               std::optional<AnalyticsReportBlock> target) {
  AnalyticsReportOrder moved = order;
  if (target == card) return moved;
  moved.removeAll(card);
  // The target is looked up after the removal because taking out an earlier card shifts it. Moving
  // kpis before topArticles in the default order finds the target at 2, not 3, and gives
  // revenueChart, bookingsChart, kpis, topArticles.
  const qsizetype at = target ? moved.indexOf(*target) : -1;
  if (at < 0) {
    moved.append(card);
  } else {
    moved.insert(at, card);
  }
  return moved;
}

QStringList analyticsReportBlockNames(const QList<AnalyticsReportBlock>& blocks) {
  QStringList names;
  names.reserve(blocks.size());
  for (AnalyticsReportBlock block : blocks) names.append(analyticsReportBlockName(block));
  return names;
}
