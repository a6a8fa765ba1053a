// The report's layout as the user arranged it: a complete order of the cards and the cards that
// are hidden, made from the stored value names and changed by a move.
#pragma once

#include <QList>
#include <QStringList>
#include <optional>

#include "analytics/analytics_report_block.h"

// Every card exactly once, in display order.
using AnalyticsReportOrder = QList<AnalyticsReportBlock>;
// Hidden cards, each once, in the order they were hidden (or named).
using AnalyticsReportHidden = QList<AnalyticsReportBlock>;

// The cards in their declared order.
AnalyticsReportOrder analyticsReportDefaultOrder();

// A complete order: first the cards named in `names`, in list order (unknown names skipped,
// repeats ignored), then every card not yet named, in declared order. A list stored by an older
// build with fewer cards thus still gives all ten.
AnalyticsReportOrder analyticsReportOrderFromNames(const QStringList& names);

// The cards whose value names occur in `names` (unknown names skipped, each card once); empty for
// none.
AnalyticsReportHidden analyticsReportHiddenFromNames(const std::optional<QStringList>& names);

// `order` with `card` taken out and put back immediately before `target` (at the target's position
// once the card is out), or at the end without a target; an unchanged copy when the card is its own
// target.
AnalyticsReportOrder analyticsReportOrderMoved(const AnalyticsReportOrder& order, AnalyticsReportBlock card,
                                               std::optional<AnalyticsReportBlock> target);

// The value names of `blocks`, in their order.
QStringList analyticsReportBlockNames(const QList<AnalyticsReportBlock>& blocks);
