// Painting the line chart of an answer over a year of daily points (365 values): the painter alone
// into an image the size of the chart's plot, and the whole chart view (tinted panel, line, dots
// and end labels) rendered at a card's width.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "analytics/views/analytics_chart_painters.h"
#include "analytics/views/analytics_chart_views.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

namespace {

std::vector<double> aYearOfDays() {
  std::vector<double> values;
  values.reserve(365);
  for (int day = 0; day < 365; ++day) values.push_back(40 + 25 * std::sin(day / 9.0) + (day % 7 == 6 ? -30 : 0));
  return values;
}

void BM_LinePainterYearOfDays(benchmark::State& state) {
  const LineChartPainter painter(makeAnalyticsChartValues(aYearOfDays()), QColor::fromRgba(0xFFC8533A));
  QImage image(688, 148, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, QSizeF(image.size()));
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_LinePainterYearOfDays)->Unit(benchmark::kMicrosecond);

void BM_LineChartViewYearOfDays(benchmark::State& state) {
  QWidget host;
  theme_install::install(AppTheme::light(), &host);
  AiChartSpec answer;
  answer.chartType = QStringLiteral("line");
  answer.datasets = std::vector<AiChartDataset>{{QStringLiteral("revenue"), aYearOfDays()}};
  answer.labels = QStringList{QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31")};
  auto* chart = new AiLineChart(answer, &host);
  chart->resize(720, chart->sizeHint().height());
  QImage image(chart->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    chart->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_LineChartViewYearOfDays)->Unit(benchmark::kMicrosecond);

}  // namespace
