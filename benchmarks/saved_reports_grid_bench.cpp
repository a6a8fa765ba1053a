// Building and laying out the My reports grid of 500 saved reports, as the tab does for every list
// the stream delivers: bar and line charts (mini bars), pies, metrics, tables and text answers in
// turn, every card made with its heading, date and body, measured and placed three to a row in a
// 1180 px content area; also the first paint of the visible part. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>
#include <memory>

#include "analytics/views/analytics_saved_reports.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

namespace {

constexpr int kReports = 500;
constexpr int kWidth = 1180;

std::vector<SavedReport> mixedReports() {
  static const char* const kTypes[] = {"bar", "line", "pie", "metric", "table", "text"};
  std::vector<SavedReport> reports;
  reports.reserve(kReports);
  for (int i = 0; i < kReports; ++i) {
    AiChartSpec chart;
    chart.chartType = QString::fromLatin1(kTypes[i % 6]);
    chart.title = QStringLiteral("Chart %1").arg(i);
    std::vector<double> data;
    QStringList labels;
    for (int d = 0; d < 12; ++d) {
      data.push_back(double((i * 7 + d * 13) % 50));
      labels.append(QStringLiteral("W%1").arg(d + 1));
    }
    chart.datasets = std::vector<AiChartDataset>{{QStringLiteral("Revenue"), data}};
    chart.labels = labels;
    chart.value = 1250.0 * i;
    chart.unit = QStringLiteral("SEK");
    chart.columns = QStringList{QStringLiteral("Article"), QStringLiteral("Count"), QStringLiteral("Amount")};
    chart.rows = std::vector<QStringList>{{QStringLiteral("Check-up"), QStringLiteral("40"), QStringLiteral("32K")},
                                          {QStringLiteral("Filling"), QStringLiteral("22"), QStringLiteral("18K")}};
    chart.explanation = QStringLiteral("Bookings rose by a fifth in March, mostly check-ups on weekday mornings.");
    reports.push_back({QStringLiteral("r%1").arg(i), i % 9 == 0 ? QString() : QStringLiteral("Question number %1?").arg(i),
                       chart, QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC)});
  }
  return reports;
}

// A wide window with the light theme and the English catalogue, as the analytics page has.
std::unique_ptr<QWidget> host() {
  auto window = std::make_unique<QWidget>();
  theme_install::install(AppTheme::forBrightness(Brightness::Light), window.get());
  AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QStringLiteral("en")));
  window->resize(1280, 900);
  return window;
}

void buildAndLayOutGrid(benchmark::State& state) {
  const std::vector<SavedReport> reports = mixedReports();
  const auto window = host();
  int height = 0;
  for (auto _ : state) {
    auto* grid = new MyReportsGrid(reports, [](const QString&) {}, [] {}, window.get());
    grid->ensurePolished();
    height = grid->heightForWidth(kWidth);
    grid->setGeometry(0, 0, kWidth, height);
    benchmark::DoNotOptimize(grid->cards().size());
    delete grid;
  }
  state.counters["reports"] = kReports;
  state.counters["gridHeightPx"] = height;
}

void buildLayOutAndPaintFirstScreen(benchmark::State& state) {
  const std::vector<SavedReport> reports = mixedReports();
  const auto window = host();
  QImage image(kWidth, 900, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto* grid = new MyReportsGrid(reports, [](const QString&) {}, [] {}, window.get());
    grid->ensurePolished();
    grid->setGeometry(0, 0, kWidth, grid->heightForWidth(kWidth));
    grid->render(&image, QPoint(), QRegion(0, 0, kWidth, 900));
    benchmark::DoNotOptimize(image.bits());
    delete grid;
  }
}

}  // namespace

BENCHMARK(buildAndLayOutGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(buildLayOutAndPaintFirstScreen)->Unit(benchmark::kMillisecond);
