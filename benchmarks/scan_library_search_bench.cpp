// One keystroke in the scan library's search over 2,000 documents, as the tab handles it: the list
// filtered, grouped by day, every row of the matches made anew and the document pane updated, and
// the rows it replaced released. Three keystrokes: one that keeps every document, one that keeps
// about a tenth, and one that keeps none. Also the filter alone. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>

#include "base/async/stream.h"
#include "scans/views/scan_library_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

namespace {

constexpr int kDocuments = 2000;

// Document i carries its number in both its heading and its patient line, since .arg(i) fills both
// places marked %2: i = 10 gives "Referral 10" and "Patient 10". One in ten is a referral, so 200
// of the 2,000. The times step back 30 minutes per document, up to 48 to a day, which gives the
// grouping many day headings.
ScannedDocumentList documents() {
  ScannedDocumentList list;
  const QDateTime newest(QDate(2025, 3, 7), QTime(18, 0), Qt::LocalTime);
  for (int i = 0; i < kDocuments; ++i) {
    const QString kind = i % 10 == 0 ? QStringLiteral("Referral") : QStringLiteral("Health declaration");
    DocMap data{{QStringLiteral("text"), QStringLiteral("%1 %2\nPatient %2\nAllergies: none\nSigned at reception")
                                             .arg(kind)
                                             .arg(i)},
                {QStringLiteral("file"), QStringLiteral("gs://b/users/u1/scans/%1.jpg").arg(i)},
                {QStringLiteral("metadata"), DocMap{{QStringLiteral("detectedAt"), newest.addSecs(-i * 1800)}}}};
    list.append(std::make_shared<const ScannedDocument>(QStringLiteral("d%1").arg(i), std::move(data)));
  }
  return list;
}

struct Tab {
  Tab() {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(1440, 900);
    ScanLibraryPage::Services services;
    services.repo.currentUid = [] { return std::optional<QString>(QStringLiteral("u1")); };
    services.userChanges = users.stream();
    const Stream<ScannedDocumentList> list = results.stream();
    // The lambda holds its own copy of the stream, because it is kept in the services after this
    // constructor's local is gone.
    services.watch = [list] { return std::optional<Stream<ScannedDocumentList>>(list); };
    page = new ScanLibraryPage(std::move(services), &window);
    page->resize(window.size());
    window.show();
    // Added only once the page exists and its window is shown, so the list reaches it as a stream
    // delivery.
    results.add(documents());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Declared first and so destroyed last; the page is its child and is deleted with it, hence the
  // plain pointer below.
  QWidget window;
  StreamController<std::optional<QString>> users;
  StreamController<ScannedDocumentList> results;
  ScanLibraryPage* page = nullptr;
};

void keystroke(benchmark::State& state, const QString& typed) {
  Tab tab;
  // The text one key earlier: "referra" for "referral".
  const QString before = typed.left(typed.size() - 1);
  for (auto _ : state) {
    state.PauseTiming();
    tab.page->setSearchText(before);
    // No event loop runs between iterations, so deferred deletions are delivered by hand. Doing it
    // while the clock is paused keeps the reset's discarded widgets out of the measured keystroke.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
    tab.page->setSearchText(typed);
    // Inside the timed part, so releasing the replaced rows counts towards the keystroke.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    benchmark::DoNotOptimize(tab.page->rows().size());
  }
  state.counters["rows"] = double(tab.page->rows().size());
}

// "Signed at reception" ends each document's text, so this matches them all, whatever their kind.
void keystrokeKeepingAll(benchmark::State& state) { keystroke(state, QStringLiteral("si")); }
void keystrokeKeepingATenth(benchmark::State& state) { keystroke(state, QStringLiteral("referral")); }
void keystrokeKeepingNone(benchmark::State& state) { keystroke(state, QStringLiteral("zz")); }

// Uses the same word as the one-in-ten case, so the two can be compared: the rest of that
// keystroke's time is spent outside the filter.
void filterAlone(benchmark::State& state) {
  const ScannedDocumentList list = documents();
  for (auto _ : state) benchmark::DoNotOptimize(ScannedDocumentListProjection::filter(list, QStringLiteral("referral")));
}

}  // namespace

BENCHMARK(keystrokeKeepingAll)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeKeepingATenth)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeKeepingNone)->Unit(benchmark::kMillisecond);
BENCHMARK(filterAlone)->Unit(benchmark::kMicrosecond);
