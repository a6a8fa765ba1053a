// The on-device visit page with a 30-minute visit open (about 4,500 words in 300 speaker turns,
// 100 chart marks) while the pipeline works:
//   - 100 progress reports of another job;
//   - 100 changes of the job list that touch another job only;
//   - 100 progress reports of the page's own running job.
// Each prints, per 100 events, how often the page made its body anew ("bodyBuilds") and how often
// one of its sections ("sectionBuilds"); the time is the UI thread's. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>

#include "recordings/views/local_recording_detail_page.h"
#include "support/local_pipeline_harness.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

namespace {

// With 300 turns, every third one marked, the marks come to exactly the 100 that visit() allows,
// the last at turn 297.
constexpr int kTurns = 300;
// The events in one pass of a timed loop, and also the unit the counters are scaled to in
// report().
constexpr int kEvents = 100;
const QString kOpen = QStringLiteral("job-open");
const QString kOther = QStringLiteral("job-other");

// The transcript is the turns' texts joined by single spaces, so a mark's start and end are
// positions in rawTranscript that cover the whole text of its turn.
LocalRecordingJob visit(LocalJobStatus status) {
  const QStringList talk = {
      QStringLiteral("Hej och välkommen, sätt dig här i stolen så ska vi titta."),
      QStringLiteral("Nej, inte direkt, men det ilar ibland när jag dricker något kallt."),
      QStringLiteral("Karies på sexton ocklusalt, vi lägger en fyllning nästa gång."),
      QStringLiteral("Vi tittar på röntgenbilderna, de ser bra ut på vänster sida, inget att anmärka."),
  };
  LocalRecordingJob job;
  job.id = kOpen;
  job.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
  job.patientName = QStringLiteral("Anna Berg");
  job.patientSsn = QStringLiteral("19800101-0000");
  job.durationSec = 30 * 60;
  job.status = status;
  job.summary = QStringLiteral("Karies 16 ocklusalt. Fyllning planerad.");
  QList<TranscriptTurn> turns;
  QString text;
  for (int i = 0; i < kTurns; ++i) {
    TranscriptTurn turn;
    turn.speaker = i % 2;
    // Two neighbouring sentences of the four, wrapping round: turn 3 takes the last and then the
    // first. The texts therefore repeat every four turns.
    turn.text = talk[i % talk.size()] + QLatin1Char(' ') + talk[(i + 1) % talk.size()];
    // A turn every 6 s, each 5.5 s long: turn 299 runs from 1794 to 1799.5 s, just inside the 1800
    // s of durationSec.
    turn.start = i * 6.0;
    turn.end = i * 6.0 + 5.5;
    if (!text.isEmpty()) text += QLatin1Char(' ');
    // Taken after the separating space is added and before the turn's text, so it is the index of
    // the turn's first character.
    const int at = int(text.size());
    text += turn.text;
    if (i % 3 == 0 && job.odontogramMarks.size() < 100) {
      TranscriptMark mark;
      mark.fdi = 16;
      mark.type = FindingType::caries;
      mark.sentence = turn.text;
      mark.start = at;
      mark.end = at + int(turn.text.size());
      job.odontogramMarks << mark;
    }
    turns << turn;
  }
  job.rawTranscript = text;
  job.turns = turns;
  return job;
}

LocalRecordingJob other(LocalJobStatus status) {
  LocalRecordingJob job;
  job.id = kOther;
  job.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(9, 0)), 0);
  job.rawTranscript = QStringLiteral("Kort besök.");
  job.status = status;
  return job;
}

// The page gets a plain pointer to the service, so it must go before the service does. The window
// and the job list are set up before the page is made.
struct Rig {
  explicit Rig(LocalJobStatus openStatus) {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(900, 900);
    service = h.make();
    runTask(service->ensureLoaded());
    // The other job must stay first: changesOfAnotherJob alters jobs[0].
    service->jobs.set({other(LocalJobStatus::summarizing), visit(openStatus)});
    LocalRecordingDetailPage::Services s;
    s.pipeline = service.get();
    s.isRecording = [] { return false; };
    page = new LocalRecordingDetailPage(kOpen, std::move(s), &window);
    page->resize(window.size());
    window.show();
    // Lets the events queued by showing the window run now, so that the work of the first display
    // falls before the counts the benchmarks start from.
    QCoreApplication::processEvents();
  }
  ~Rig() {
    // Deleting the child takes it out of the window's children, so the window does not delete it
    // again.
    delete page;
    // No event loop is running here to carry out deleteLater() calls, so they are delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Takes the counts read before the loop and scales the growth to 100 events: 6 builds over 300
  // events give 6 * 100 / 300 = 2.
  void report(benchmark::State& state, int bodyBuilds, int sectionBuilds, int events) {
    state.counters["bodyBuilds"] = double(page->builds() - bodyBuilds) * kEvents / events;
    state.counters["sectionBuilds"] = double(page->sectionBuilds() - sectionBuilds) * kEvents / events;
  }

  LocalPipelineHarness h;
  std::unique_ptr<LocalPipelineService> service;
  QWidget window;
  LocalRecordingDetailPage* page = nullptr;
};

void progressOfAnotherJob(benchmark::State& state) {
  Rig rig(LocalJobStatus::done);
  const int bodies = rig.page->builds(), sections = rig.page->sectionBuilds();
  int events = 0;
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i) {
      // The step differs from the one before in every report, also from 99 back to 0 between
      // passes.
      rig.service->progress.set(LocalJobProgress{kOther, PipelinePhase::correcting, i, kEvents});
      ++events;
    }
    // Frees widgets left to deleteLater() in each pass instead of letting them pile up; this is
    // part of the measured time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  rig.report(state, bodies, sections, events);
}

void changesOfAnotherJob(benchmark::State& state) {
  Rig rig(LocalJobStatus::done);
  const int bodies = rig.page->builds(), sections = rig.page->sectionBuilds();
  int events = 0;
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i) {
      // A copy of the list: writing to jobs[0] detaches it, and the open visit goes back with its
      // content unchanged.
      QList<LocalRecordingJob> jobs = rig.service->jobs.value();
      // Switching between two states makes each event a real change; after an even 100 events the
      // job is back at summarizing.
      jobs[0].status = jobs[0].status == LocalJobStatus::summarizing ? LocalJobStatus::correcting
                                                                      : LocalJobStatus::summarizing;
      rig.service->jobs.set(std::move(jobs));
      ++events;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  rig.report(state, bodies, sections, events);
}

void progressOfItsOwnJob(benchmark::State& state) {
  // The open visit is itself being summarized here, matching the id and phase of the reports
  // below.
  Rig rig(LocalJobStatus::summarizing);
  const int bodies = rig.page->builds(), sections = rig.page->sectionBuilds();
  int events = 0;
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i) {
      rig.service->progress.set(LocalJobProgress{kOpen, PipelinePhase::summarizing, i, kEvents});
      ++events;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  rig.report(state, bodies, sections, events);
}

}  // namespace

// No iteration count is fixed, so the library chooses it; the time shown is for one pass of 100
// events.
BENCHMARK(progressOfAnotherJob)->Unit(benchmark::kMillisecond);
BENCHMARK(changesOfAnotherJob)->Unit(benchmark::kMillisecond);
BENCHMARK(progressOfItsOwnJob)->Unit(benchmark::kMillisecond);
