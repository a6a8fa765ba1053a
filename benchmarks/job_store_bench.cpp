// One rewrite of the on-device job store holding 1,000 jobs, the way the pipeline writes it after
// every change: the JSON text of every job built and written to a temporary file that replaces the
// store, with the text of every job made anew (the first write after start-up) and with only the
// changed job's text made anew (every later write). Each job is a finished, signed visit of the given length in words (about 150 words a
// minute): raw and corrected transcript, speaker turns and recognizer windows over the same words,
// a note, ten chart marks, an audit result and two amendments. Also the file part alone (the
// finished text written and synced), the read at start-up (the jobs read are kept afterwards, so
// letting them go is not timed) and the first rewrite after that read, which takes the texts of the
// unchanged jobs from it. The CPU column is the processor time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <array>
#include <cstdint>
#include <memory>

#include "jobs/local_pipeline_preferences_repo.h"
#include "recording/note_signing_repo.h"

namespace {

constexpr int kJobs = 1'000;

constexpr std::array<const char16_t*, 8> kSentences{
    u"Hej och välkommen, sätt dig här i stolen så ska vi titta.",
    u"Har du haft ont någonstans sedan sist eller känt dig ilsken i tänderna?",
    u"Karies på 16 mesialt och 17.",
    u"Ingen karies på 26, det ser fint ut.",
    u"Fyllning 36 ocklusalt, den behöver vi byta på sikt.",
    u"Vi kontrollerar tandköttet också, det blöder lite vid 31 och 41.",
    u"Observera 24 palatinalt, återbesök om ett halvår.",
    u"Då är vi klara för idag, boka gärna en ny tid i receptionen.",
};

// Sentences of a fixed pseudo-random visit, about `words` words in all.
QStringList visitSentences(int words, std::uint32_t seed) {
  QStringList sentences;
  int count = 0;
  while (count < words) {
    seed = seed * 1664525u + 1013904223u;
    const QString s = QString::fromUtf16(kSentences[(seed >> 16) % kSentences.size()]);
    count += int(s.count(QLatin1Char(' '))) + 1;
    sentences << s;
  }
  return sentences;
}

LocalRecordingJob visitJob(int index, int words) {
  const QStringList sentences = visitSentences(words, std::uint32_t(index) + 1);
  LocalRecordingJob job;
  job.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
  job.createdAt = PreciseDateTime(QDateTime(QDate(2024, 1, 1).addDays(index / 8), QTime(8 + index % 8, 0), Qt::LocalTime), 123);
  job.rawTranscript = sentences.join(QLatin1Char(' '));
  job.correctedTranscript = job.rawTranscript;
  job.patientName = QStringLiteral("Åsa Öberg");
  job.patientSsn = QStringLiteral("19790101-1234");
  job.durationSec = words * 60 / 150;
  const QString note = sentences.mid(0, 12).join(QLatin1Char('\n'));
  job.summary = note;
  job.status = LocalJobStatus::done;
  job.completedAt = job.createdAt;
  job.auditResult = VisitAuditResult{
      QStringLiteral("base"), QStringLiteral("Grundjournal"), job.createdAt, QStringLiteral("summary"),
      {{QStringLiteral("r1"), QStringLiteral("Anamnes"), VisitAuditRuleStatus::pass, QStringLiteral("Anamnes finns.")},
       {QStringLiteral("r2"), QStringLiteral("Status"), VisitAuditRuleStatus::warn,
        QStringLiteral("Status saknar parodontal bedömning.")},
       {QStringLiteral("r3"), QStringLiteral("Plan"), VisitAuditRuleStatus::fail, QStringLiteral("Ingen behandlingsplan.")}}};
  job.signedAt = job.createdAt;
  job.signedByUid = QStringLiteral("uidAnna");
  job.signedByName = QStringLiteral("Anna Berg");
  job.signedNoteText = note;
  job.signedNoteSha256 = NoteSigningRepo::sha256Hex(note);
  for (int a = 0; a < 2; ++a)
    job.amendments << NoteAmendment{QStringLiteral("a%1").arg(a), QStringLiteral("Tillägg efter samtal med patienten."),
                                    job.createdAt, QStringLiteral("uidAnna"), QStringLiteral("Anna Berg"), *job.signedNoteSha256};
  for (int m = 0; m < 10; ++m) {
    TranscriptMark mark;
    mark.fdi = 11 + (m % 8);
    mark.type = FindingType::caries;
    mark.surfaces = {Surface::M, Surface::O};
    mark.sentence = QString::fromUtf16(kSentences[2]);
    mark.start = m * 40;
    mark.end = m * 40 + 28;
    job.odontogramMarks << mark;
    job.savedMarkKeys.insert(mark.key());
  }
  QList<TranscriptTurn> turns, windows;
  double t = 0;
  for (qsizetype s = 0; s < sentences.size(); ++s) {
    windows << TranscriptTurn{-1, sentences[s], t, t + 4.0};
    if (s % 3 == 0) turns << TranscriptTurn{int(s / 3 % 2), sentences[s], t, t + 4.0};
    else turns.last() = turns.last().copyWith(turns.last().text + QLatin1Char(' ') + sentences[s], t + 4.0);
    t += 4.0;
  }
  job.turns = turns;
  job.speakerModelId = QStringLiteral("nemo_en_titanet_small");
  job.languageTag = QStringLiteral("sv");
  job.asrModelId = QStringLiteral("kb-whisper-small");
  job.asrSegments = windows;
  job.ownerUid = QStringLiteral("uidAnna");
  return job;
}

QList<LocalRecordingJob> storeJobs(int words) {
  QList<LocalRecordingJob> jobs;
  for (int i = 0; i < kJobs; ++i) jobs << visitJob(i, words);
  return jobs;
}

void report(benchmark::State& state, qsizetype bytes) {
  state.counters["jobs"] = kJobs;
  state.counters["MB"] = double(bytes) / 1e6;
}

// The whole rewrite as the store does it: the text of each job written to the file as it is made.
void rewrite(benchmark::State& state) {
  const QList<LocalRecordingJob> jobs = storeJobs(int(state.range(0)));
  QTemporaryDir dir;
  for (auto _ : state) LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(dir.path(), jobs);
  report(state, QFileInfo(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(dir.path())).size());
}

// A rewrite after one job changed, as the store's writer does it: the text of the other jobs is
// kept from the write before.
void rewriteAfterOneChange(benchmark::State& state) {
  QList<LocalRecordingJob> jobs = storeJobs(int(state.range(0)));
  QTemporaryDir dir;
  LocalPipelinePreferencesRepo::JobTextCache texts;
  LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(dir.path(), jobs, texts);
  int change = 0;
  for (auto _ : state) {
    LocalRecordingJob& job = jobs[(change * 37) % kJobs];
    job.amendments << NoteAmendment{QStringLiteral("b%1").arg(change), QStringLiteral("Tillägg."), job.createdAt,
                                    QStringLiteral("uidAnna"), QStringLiteral("Anna Berg"), *job.signedNoteSha256};
    ++change;
    LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(dir.path(), jobs, texts);
  }
  report(state, QFileInfo(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(dir.path())).size());
}

void writeOnly(benchmark::State& state) {
  const QByteArray text = LocalPipelinePreferencesRepo::jobsBytesFor(storeJobs(int(state.range(0))));
  QTemporaryDir dir;
  for (auto _ : state) LocalPipelinePreferencesRepo::saveNativeJobsBytesToDirectory(dir.path(), text);
  report(state, text.size());
}

void readAtStartUp(benchmark::State& state) {
  const QByteArray text = LocalPipelinePreferencesRepo::jobsBytesFor(storeJobs(int(state.range(0))));
  QTemporaryDir dir;
  LocalPipelinePreferencesRepo::saveNativeJobsBytesToDirectory(dir.path(), text);
  for (auto _ : state) {
    auto read = LocalPipelinePreferencesRepo::readStoreFromDirectory(dir.path());
    benchmark::DoNotOptimize(read->jobs.size());
    // The jobs read stay for the whole run of the app: letting them go is no part of the read.
    state.PauseTiming();
    read.reset();
    state.ResumeTiming();
  }
  report(state, text.size());
}

// The parts of the read at start-up: the file's bytes read into memory, and the jobs made from
// bytes already in memory.
void readFileOnly(benchmark::State& state) {
  const QByteArray text = LocalPipelinePreferencesRepo::jobsBytesFor(storeJobs(int(state.range(0))));
  QTemporaryDir dir;
  LocalPipelinePreferencesRepo::saveNativeJobsBytesToDirectory(dir.path(), text);
  for (auto _ : state) {
    QFile f(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(dir.path()));
    f.open(QIODevice::ReadOnly);
    QByteArray b = f.readAll();
    benchmark::DoNotOptimize(b.size());
    state.PauseTiming();
    b = QByteArray();
    state.ResumeTiming();
  }
  report(state, text.size());
}

void parseOnly(benchmark::State& state) {
  const QByteArray text = LocalPipelinePreferencesRepo::jobsBytesFor(storeJobs(int(state.range(0))));
  for (auto _ : state) {
    auto read = LocalPipelinePreferencesRepo::storeFromBytes(text);
    benchmark::DoNotOptimize(read.jobs.size());
    state.PauseTiming();
    read = {};
    state.ResumeTiming();
  }
  report(state, text.size());
}

// The part of the first rewrite after a start that is not the file's: the check that each job read
// is still exactly the text stored for it, so that its stored text is written again.
void matchOnly(benchmark::State& state) {
  const QByteArray text = LocalPipelinePreferencesRepo::jobsBytesFor(storeJobs(int(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    auto read = std::make_unique<LocalPipelinePreferencesRepo::StoreRead>(LocalPipelinePreferencesRepo::storeFromBytes(text));
    auto texts = std::make_unique<LocalPipelinePreferencesRepo::JobTextCache>();
    texts->fill(*read);
    state.ResumeTiming();
    benchmark::DoNotOptimize(texts->textsOf(read->jobs).size());
    // The jobs and their texts stay for the whole run of the app.
    state.PauseTiming();
    texts.reset();
    read.reset();
    state.ResumeTiming();
  }
  report(state, text.size());
}

// The first rewrite after a start, one job changed: the texts of the others come from the read.
void firstRewriteAfterRead(benchmark::State& state) {
  const QByteArray text = LocalPipelinePreferencesRepo::jobsBytesFor(storeJobs(int(state.range(0))));
  QTemporaryDir dir;
  int change = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LocalPipelinePreferencesRepo::saveNativeJobsBytesToDirectory(dir.path(), text);
    auto read = LocalPipelinePreferencesRepo::readStoreFromDirectory(dir.path());
    auto texts = std::make_unique<LocalPipelinePreferencesRepo::JobTextCache>();
    texts->fill(*read);
    LocalRecordingJob& job = read->jobs[(change * 37) % kJobs];
    job.amendments << NoteAmendment{QStringLiteral("b%1").arg(change), QStringLiteral("Tillägg."), job.createdAt,
                                    QStringLiteral("uidAnna"), QStringLiteral("Anna Berg"), *job.signedNoteSha256};
    ++change;
    state.ResumeTiming();
    LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(dir.path(), read->jobs, *texts);
    // The jobs and their texts stay for the whole run of the app: letting them go is not timed.
    state.PauseTiming();
    texts.reset();
    read.reset();
    state.ResumeTiming();
  }
  report(state, text.size());
}

}  // namespace

// Words per visit: 1,500 (10 minutes) and 4,500 (30 minutes).
BENCHMARK(rewrite)->Arg(1'500)->Arg(4'500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(rewriteAfterOneChange)->Arg(1'500)->Arg(4'500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(writeOnly)->Arg(1'500)->Arg(4'500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(readAtStartUp)->Arg(1'500)->Arg(4'500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(readFileOnly)->Arg(4'500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(parseOnly)->Arg(4'500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(matchOnly)->Arg(4'500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(firstRewriteAfterRead)->Arg(1'500)->Arg(4'500)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the message catalogue and QSaveFile need no more
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
