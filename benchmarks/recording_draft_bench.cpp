// The UI thread's work for one draft while a visit is recorded (a draft is written every 3 s while
// the transcript grows). Two ways: the draft written on the calling thread (its JSON text made,
// written to a temporary file, synced and renamed over the last one), and the same draft handed
// to RecordingDraftWriter, which does all of that on a worker. For the writer, the UI thread's part
// is the call that queues the draft and the event that resumes its caller; the bench also runs a
// 1 ms timer on the UI thread while the write goes on and prints the longest gap between its ticks.
//
// Usage: bench_recording_draft [folder]   (default: a temporary folder under the working
// directory, so that the sync reaches a disk rather than a memory file system)
//
// Prints per transcript length (10 and 60 minutes of speech, about 150 words a minute): the median
// and the longest of the wall time and the UI thread's processor time per draft, and for the
// writer the longest timer gap.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <time.h>
#include <vector>

#include "base/async/task.h"
#include "recording/recording_draft.h"
#include "recording/recording_draft_writer.h"

namespace {

constexpr int kDrafts = 20;

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

RecordingDraft draftOf(int minutes) {
  static const QString kSentence = QStringLiteral("Karies på 16 mesialt och 17, fyllning 36 ocklusalt behöver bytas på sikt. ");
  RecordingDraft draft;
  draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
  draft.updatedAt = draft.startedAt.addSecs(minutes * 60);
  draft.languageTag = QStringLiteral("sv");
  draft.asrModelId = QStringLiteral("kb-whisper-small-int8");
  draft.patientName = QStringLiteral("Åsa Öberg");
  draft.patientSsn = QStringLiteral("19790101-1234");
  draft.ownerUid = QStringLiteral("uidAnna");
  const int words = minutes * 150;
  const int perSentence = int(kSentence.count(QLatin1Char(' ')));
  for (int w = 0; w < words; w += perSentence) draft.transcript += kSentence;
  return draft;
}

struct Figures {
  std::vector<double> wallMs;
  std::vector<double> cpuMs;
  double longestGapMs = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double longest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

Figures onTheCallingThread(const RecordingDraft& draft, const QString& wav) {
  Figures f;
  for (int i = 0; i < kDrafts; ++i) {
    RecordingDraft next = draft;
    next.transcript += QString::number(i);
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    next.writeFor(wav);
    f.cpuMs.push_back(threadCpuMs() - cpu);
    f.wallMs.push_back(double(wall.nsecsElapsed()) / 1e6);
  }
  return f;
}

Task<void> writeThenQuit(Task<void> writing, QEventLoop* loop) {
  co_await std::move(writing);
  loop->quit();
}

Figures throughTheWriter(const RecordingDraft& draft, const QString& wav) {
  Figures f;
  RecordingDraftWriter writer;
  for (int i = 0; i < kDrafts; ++i) {
    RecordingDraft next = draft;
    next.transcript += QString::number(i);
    QEventLoop loop;
    QElapsedTimer sinceTick;
    double gap = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
    });
    ticks.start();
    sinceTick.start();
    // The UI thread's part: the call (the draft copied and queued) ...
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    detach(writeThenQuit(writer.write(next, wav), &loop), "bench: draft");
    const double uiWall = double(wall.nsecsElapsed()) / 1e6;
    double uiCpu = threadCpuMs() - cpu;
    // ... and the resumption once the worker is done, measured around the event loop as a whole
    // (the timer's own ticks included, so an upper bound).
    const double cpuBefore = threadCpuMs();
    loop.exec();
    uiCpu += threadCpuMs() - cpuBefore;
    ticks.stop();
    f.wallMs.push_back(uiWall);
    f.cpuMs.push_back(uiCpu);
    f.longestGapMs = std::max(f.longestGapMs, gap);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir own(QDir::current().filePath(QStringLiteral("bench_recording_draft-XXXXXX")));
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : own.path();
  const QString wav = QDir(folder).filePath(QStringLiteral("anon_00000000-0000-4000-8000-000000000001.wav"));
  std::printf("drafts written in %s, %d per case\n", qPrintable(folder), kDrafts);
  std::printf("%-7s %-8s %-19s %12s %12s %12s %12s %14s\n", "speech", "draft", "way", "wall med ms", "wall max ms",
              "UI cpu med", "UI cpu max", "UI gap max ms");
  for (const int minutes : {10, 60}) {
    const RecordingDraft draft = draftOf(minutes);
    const Figures direct = onTheCallingThread(draft, wav);
    const Figures writer = throughTheWriter(draft, wav);
    const QString speech = QStringLiteral("%1 min").arg(minutes);
    const QString size = QStringLiteral("%1 KiB").arg(draft.toJsonBytes().size() / 1024);
    std::printf("%-7s %-8s %-19s %12.3f %12.3f %12.3f %12.3f %14s\n", qPrintable(speech), qPrintable(size),
                "on the UI thread", median(direct.wallMs), longest(direct.wallMs), median(direct.cpuMs),
                longest(direct.cpuMs), "(blocked)");
    std::printf("%-7s %-8s %-19s %12.3f %12.3f %12.3f %12.3f %14.3f\n", qPrintable(speech), qPrintable(size),
                "through the writer", median(writer.wallMs), longest(writer.wallMs), median(writer.cpuMs),
                longest(writer.cpuMs), writer.longestGapMs);
  }
  std::printf("wall (writer): the queuing call alone; UI cpu (writer): the call and the event loop until the write "
              "was done, its 1 ms timer included\n");
  return 0;
}
