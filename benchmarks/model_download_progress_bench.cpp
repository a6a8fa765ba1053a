// The UI thread's share of one model download in the download card: the progress reports of the
// medium Swedish model, one per 64 KiB that arrives, at 100 Mbit/s on the card's stopwatch. Before:
// every report rebuilt every row of the card (style sheets included). After: a report is stored,
// and the bar and status line of its row are set in place at most four times a second. Runs on the
// offscreen platform; prints the time per download and how often the row was touched.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <chrono>
#include <memory>

#include "onboarding/local_model_download_card.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

namespace {

using namespace std::chrono_literals;

constexpr qint64 kPieceBytes = 64 * 1024;
constexpr std::chrono::milliseconds kPerPiece{5};  // 64 KiB at 100 Mbit/s

const QString kModelId = QStringLiteral("kb-whisper-medium-int8");

struct Card {
  Card() {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("sv")));
    window.resize(700, 700);
    const WhisperModel model = *WhisperModelRegistry::tryById(kModelId);
    gate->start();
    LocalModelDownloadController::Services services{
        .isModelDownloaded = [](WhisperModel) -> Task<bool> { co_return false; },
        .diskBytes = [](WhisperModel) -> Task<qint64> { co_return 0; },
        .downloadModel = [this](WhisperModel, ModelDownloadProgress onProgress, bool) -> Task<void> {
          progress = std::move(onProgress);
          QFuture<void> done = gate->future();
          co_await done;
        },
        .deleteDownloadedModel = [](WhisperModel) -> Task<void> { co_return; },
        .resolveForLanguage = [model](std::optional<QString>) -> Task<WhisperModelSetup> {
          WhisperModelSetup setup;
          setup.recommended = model;
          setup.sessionModel = model;
          co_return setup;
        },
        .selectManually = [](WhisperModel) -> Task<void> { co_return; },
        .handleDeletedModel = [](WhisperModel) -> Task<void> { co_return; },
        .monotonicNow = [this] { return clock; },
    };
    card = new LocalModelDownloadCard(QStringLiteral("sv"), std::move(services), &window);
    card->setGeometry(0, 0, 600, 500);
    window.show();
    QObject::connect(&card->controller(), &LocalModelDownloadController::progressChanged, [this] { ++touches; });
    QObject::connect(&card->controller(), &LocalModelDownloadController::changed, [this] { ++touches; });
    detach(card->controller().download(model), "benchmark download");
    while (!progress) QCoreApplication::processEvents();
    reports = card->controller().sizeBytes(model) / kPieceBytes;
  }
  ~Card() {
    gate->finish();
    QCoreApplication::processEvents();
  }

  QWidget window;
  LocalModelDownloadCard* card = nullptr;
  std::shared_ptr<QPromise<void>> gate = std::make_shared<QPromise<void>>();
  ModelDownloadProgress progress;
  std::chrono::milliseconds clock{0};
  qint64 reports = 0;
  qint64 touches = 0;
};

// One download's reports, each followed by the event loop's turn, as when they come from the network.
void download(benchmark::State& state, bool rebuildEachReport) {
  Card card;
  for (auto _ : state) {
    card.touches = 0;
    for (qint64 i = 1; i <= card.reports; ++i) {
      card.clock += kPerPiece;
      card.progress(double(i) / double(card.reports + 1));
      if (rebuildEachReport) Q_EMIT card.card->controller().changed();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  state.counters["reports"] = double(card.reports);
  state.counters["row updates"] = double(card.touches);
}

void everyReportRebuildsTheCard(benchmark::State& state) { download(state, true); }
void reportsUpdateTheRowInPlace(benchmark::State& state) { download(state, false); }

}  // namespace

BENCHMARK(everyReportRebuildsTheCard)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(reportsUpdateTheRowInPlace)->Unit(benchmark::kMillisecond)->Iterations(3);
