// The view of an answer's chart: a bar strip, a line chart, a pie with its legend, one big figure
// or a table, chosen by the chart type exactly as written ("Bar" is no bar chart). It never fails
// on a chart: "text" gives an empty view of no size (the caller shows the explanation), a type it
// does not know gives one line naming the type, and a chart without the data it needs (no first
// series, a table without columns) gives an empty view.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "analytics/ai_chart_answer.h"

// The small bar preview of a saved report: the first series and its labels.
struct AnalyticsChartPreview {
  QList<double> values;
  QStringList labels;

  bool operator==(const AnalyticsChartPreview&) const = default;
};

// The preview of a "bar" or "line" chart with a non-empty first series (one empty label per value
// when the chart has no labels); none for every other chart.
std::optional<AnalyticsChartPreview> analyticsChartPreviewFromSpec(const AiChartSpec& chart);

class AnalyticsChartRenderer : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { nothing, bar, line, pie, metric, table, unknownType };

  explicit AnalyticsChartRenderer(const AiChartSpec& chart, QWidget* parent = nullptr);

  Shown shown() const { return _shown; }
  // The chart's view; none when nothing is shown.
  QWidget* view() const { return _view; }
  // The line shown for an unknown type, in the catalogue's language; empty otherwise.
  QString fallbackText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  Shown _shown = Shown::nothing;
  QWidget* _view = nullptr;
};
