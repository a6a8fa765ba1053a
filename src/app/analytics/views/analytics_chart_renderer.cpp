/*
 * Chooses one child view from the chart's type and lets it fill the widget, or shrinks the widget
 * to nothing when there is no view. The choice is made once, in the constructor; the accessors and
 * size hints only read its result. The separate preview function reduces a bar or line chart to
 * plain values and labels, using the same series check as the views.
 */
#include "analytics/views/analytics_chart_renderer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include "analytics/views/analytics_chart_views.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"

namespace {

// "Unknown chart type: " and the type, in the muted colour, in the language of the view's scope.
class UnknownChartType : public QWidget {
 public:
  UnknownChartType(QString type, QWidget* parent) : QWidget(parent), _type(std::move(type)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QString text() const {
    const AppLocalizations* l10n = AppLocalizations::of(this);
    // Looked up at each call, so sizing and painting follow the current language; without a
    // catalogue in scope the bare type is shown.
    return l10n ? l10n->analytics_unknownChartType(_type) : _type;
  }
  QSize sizeHint() const override {
    const QFontMetricsF m(kv_paint::font(this, 13, 400));
    // Rounded up with a pixel to spare, so that the text is not elided at its preferred width.
    return {qCeil(m.horizontalAdvance(text())) + 1, qCeil(m.height())};
  }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = kv_paint::font(this, 13, 400);
    p.setFont(font);
    p.setPen(AnalyticsDashboardTheme::of(this).muted);
    p.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(text(), Qt::ElideRight, width()));
  }

 private:
  QString _type;
};

}  // namespace

std::optional<AnalyticsChartPreview> analyticsChartPreviewFromSpec(const AiChartSpec& chart) {
  if (chart.chartType != u"bar" && chart.chartType != u"line") return std::nullopt;
  const std::optional<QList<double>> series = analyticsChartSeries(chart);
  if (!series) return std::nullopt;
  AnalyticsChartPreview preview{*series, chart.labels.value_or(QStringList())};
  // Only a missing list is filled: three values get three empty labels. A given list is kept as it
  // is, even when its length differs from that of the values.
  if (!chart.labels) {
    for (qsizetype i = 0; i < series->size(); ++i) preview.labels.append(QString());
  }
  return preview;
}

AnalyticsChartRenderer::AnalyticsChartRenderer(const AiChartSpec& chart, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QString& type = chart.chartType;
  // Bars, lines and pies depend on this; a metric or a table is judged without it and may come
  // with no dataset.
  const bool hasSeries = analyticsChartSeries(chart).has_value();
  // Sets both members together, so _view is null exactly when _shown is nothing; the code below
  // relies on that.
  const auto show = [this](Shown shown, QWidget* view) {
    _shown = shown;
    _view = view;
  };
  if (type == u"bar") {
    if (hasSeries) show(Shown::bar, new AiBarChart(chart, this));
  } else if (type == u"line") {
    if (hasSeries) show(Shown::line, new AiLineChart(chart, this));
  } else if (type == u"pie") {
    if (hasSeries) show(Shown::pie, new AiPieChart(chart, this));
  } else if (type == u"metric") {
    show(Shown::metric, new AiMetricDisplay(chart, this));
  } else if (type == u"table") {
    if (chart.columns && !chart.columns->isEmpty()) show(Shown::table, new AiTableDisplay(chart, this));
  } else if (type != u"text") {
    show(Shown::unknownType, new UnknownChartType(type, this));
  }
  if (_view) {
    column->addWidget(_view);
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(0, 0);
  }
}

QString AnalyticsChartRenderer::fallbackText() const {
  if (_shown != Shown::unknownType) return {};
  // The cast holds because unknownType is only ever set together with an UnknownChartType.
  return static_cast<const UnknownChartType*>(_view)->text();
}

QSize AnalyticsChartRenderer::sizeHint() const { return _view ? QWidget::sizeHint() : QSize(0, 0); }
QSize AnalyticsChartRenderer::minimumSizeHint() const { return _view ? QWidget::minimumSizeHint() : QSize(0, 0); }
