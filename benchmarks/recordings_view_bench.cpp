// The Recordings tab's view with 5,000 rows (2,500 on-device jobs and 2,500 cloud recordings over
// 100 days) on screen, at a change of one job of the pipeline's job list: the view's own work and
// what it leaves for the next turns (the list laid out again, what it drops deleted). Also the
// grouping alone. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>

#include "recordings/recordings_master_rows.h"
#include "recordings/views/recordings_desktop_view.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

namespace {

constexpr int kJobs = 2500;
constexpr int kItems = 2500;

QList<LocalRecordingJob> jobs() {
  QList<LocalRecordingJob> out;
  const QDateTime start(QDate(2025, 1, 1), QTime(8, 0), Qt::LocalTime);
  for (int i = 0; i < kJobs; ++i) {
    LocalRecordingJob job;
    job.id = QStringLiteral("job-%1").arg(i);
    job.createdAt = PreciseDateTime(start.addSecs(qint64(i) * 3456));
    job.patientName = QStringLiteral("Patient %1").arg(i);
    job.patientSsn = QStringLiteral("1980%1-0000").arg(i % 10000, 4, 10, QLatin1Char('0'));
    job.durationSec = 60 + i % 1800;
    job.status = i % 7 == 0 ? LocalJobStatus::failed : LocalJobStatus::done;
    out << job;
  }
  return out;
}

RecordingLibraryItemList items() {
  RecordingLibraryItemList out;
  const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), Qt::LocalTime);
  for (int i = 0; i < kItems; ++i) {
    auto item = std::make_shared<RecordingItem>();
    const QDateTime at = start.addSecs(qint64(i) * 3456);
    item->fileName = QStringLiteral("recording_") + at.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".aac");
    item->date = at;
    item->inCloud = i % 5 != 0;
    item->hasSummary = i % 3 != 0;
    item->patientName = i % 4 == 0 ? QString() : QStringLiteral("Cloud patient %1").arg(i);
    out << item;
  }
  return out;
}

void rebuildOnJobChange(benchmark::State& state) {
  ValueNotifier<QList<LocalRecordingJob>> notifier(jobs());
  // The view inside a window with the theme and language scope the application gives it.
  QWidget window;
  window.resize(1400, 900);
  theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
  RecordingsDesktopView::Inputs inputs;
  inputs.items = items();
  inputs.jobs = &notifier;
  inputs.panes.cloud = [](std::shared_ptr<RecordingItem>, RecordingDetailPane::Callbacks, QWidget* parent) {
    return new QWidget(parent);
  };
  auto* view = new RecordingsDesktopView(std::move(inputs), &window);
  view->resize(window.size());
  // On screen, so that the list is laid out again after each change as the window's is.
  window.show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QList<LocalRecordingJob> next = notifier.value();
    next[0].status = (++n % 2) ? LocalJobStatus::summarizing : LocalJobStatus::done;
    state.ResumeTiming();
    notifier.set(std::move(next));
    // What the change left for later turns: deletions and layouts.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    benchmark::DoNotOptimize(view->tiles().size());
  }
  state.counters["rows"] = kJobs + kItems;
}

void groupRows(benchmark::State& state) {
  const QList<LocalRecordingJob> j = jobs();
  const RecordingLibraryItemList i = items();
  for (auto _ : state) {
    const auto groups = buildRecordingsMasterGroups(QStringLiteral("all"), i, j, QStringLiteral("patient 12"));
    benchmark::DoNotOptimize(groups.size());
  }
  state.counters["rows"] = kJobs + kItems;
}

}  // namespace

BENCHMARK(rebuildOnJobChange)->Unit(benchmark::kMillisecond);
BENCHMARK(groupRows)->Unit(benchmark::kMillisecond);
