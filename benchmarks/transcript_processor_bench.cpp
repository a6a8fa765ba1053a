// The transcript processor's own work on a 60-minute visit (about 9,000 words in some 600 turns of
// the dentist and the patient), with a language model that answers at once: dictionary passes,
// chunking, prompt building, answer parsing and merging, everything but the model's computing.
// The stand-in model echoes what it is asked to correct, names one finding per chunk (quoting its
// first sentence, which the mark reader then looks up in the whole transcript) and answers
// summaries with texts of realistic length.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "jobs/transcript_processor.h"
#include "recording/corrections_dictionary.h"

namespace {

constexpr int kVisitWords = 9'000;

constexpr std::array<const char16_t*, 16> kDentist{
    u"Hej och välkommen, sätt dig här i stolen så ska vi titta.",
    u"Då börjar vi uppe till höger och går runt.",
    u"Karies på 16 mesialt och 17, det är karis distalt på 15 också.",
    u"Ingen karies på 26, det ser fint ut.",
    u"Krona på 21, den sitter bra.",
    u"Fyllning 36 okklusalt, den behöver vi byta på sikt.",
    u"Tand 38 saknas sedan tidigare.",
    u"Rotfyllning 46 är tät och fin, den är råttfylld sedan länge.",
    u"Vi kontrollerar tandköttet också, det blöder lite vid 31 och 41.",
    u"Observera 24 palatinalt, återbesök om ett halvår.",
    u"Det finns lite tandstöd på framsidan av tentor i underkäken.",
    u"Öppna lite till, tack, och säg till om det gör ont.",
    u"Vi tittar på röntgenbilderna, de ser bra ut på vänster sida.",
    u"Hur ofta borstar du tänderna, två gånger om dagen?",
    u"Det är bra, fortsätt med det och använd tandtråd på kvällen.",
    u"Då är vi klara för idag, boka gärna en ny tid i receptionen.",
};

constexpr std::array<const char16_t*, 6> kPatient{
    u"Nej, inte direkt, men det ilar ibland när jag dricker något kallt.",
    u"Ja, det gjorde lite ont där.",
    u"Okej, jag förstår.",
    u"Jag borstar morgon och kväll men glömmer tandtråden ibland.",
    u"Hur lång tid tar det att byta fyllningen?",
    u"Tack så mycket, vi ses nästa gång.",
};

// A fixed pseudo-random visit, so that every run measures the same text: turns of one to four
// sentences, the dentist speaking about three turns in four.
QList<TranscriptTurn> visitTurns() {
  QList<TranscriptTurn> turns;
  std::uint32_t state = 20240613u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 16;
  };
  int words = 0;
  double at = 0.0;
  while (words < kVisitWords) {
    const int speaker = next() % 4 == 0 ? 1 : 0;
    const int count = 1 + int(next() % 4);
    QStringList sentences;
    for (int i = 0; i < count; ++i)
      sentences << QString::fromUtf16(speaker == 0 ? kDentist[next() % kDentist.size()]
                                                   : kPatient[next() % kPatient.size()]);
    const QString text = sentences.join(QLatin1Char(' '));
    words += int(text.count(QLatin1Char(' ')) + 1);
    const double length = 0.4 * double(text.count(QLatin1Char(' ')) + 1);
    turns.append(TranscriptTurn{speaker, text, at, at + length});
    at += length + 0.5;
  }
  return turns;
}

// What lies between the framing of a user text: after its first blank line, before its last one.
QString promptBody(const QString& userText) {
  const qsizetype start = userText.indexOf(QStringLiteral("\n\n"));
  const qsizetype end = userText.lastIndexOf(QStringLiteral("\n\n"));
  if (start < 0 || end <= start) return userText;
  return userText.mid(start + 2, end - start - 2);
}

QString filler(const QString& head, qsizetype length) {
  QString text = head;
  while (text.size() < length) text += QStringLiteral(" Karies på 16 mesialt, fyllning byts på sikt.");
  return text.left(length);
}

Task<std::optional<QString>> instantAnswer(QString systemInstruction, QString userText) {
  Q_UNUSED(systemInstruction);
  if (userText.startsWith(QStringLiteral("Transkription att korrekturläsa"))) co_return promptBody(userText);
  if (userText.startsWith(QStringLiteral("Transkription (del "))) {
    const QString body = promptBody(userText);
    const qsizetype end = body.indexOf(QLatin1Char('.'));
    co_return QStringLiteral("TAND=16; TYP=karies; YTOR=M; CITAT=\"") + body.left(end + 1) + QLatin1Char('"');
  }
  if (userText.startsWith(QStringLiteral("Del "))) co_return filler(QStringLiteral("Delsammanfattning."), 900);
  if (userText.startsWith(QStringLiteral("Delsammanfattningar"))) co_return filler(QStringLiteral("Sammanslaget."), 1400);
  co_return filler(QStringLiteral("Journalanteckning."), 1600);
}

// The tasks complete without suspending (the answers are ready at once), so each runs to its end
// inside this call.
template <typename T>
T finished(Task<T> task) {
  std::optional<T> result;
  [](Task<T> t, std::optional<T>& out) -> Task<void> { out = co_await std::move(t); }(std::move(task), result);
  if (!result) std::abort();
  return std::move(*result);
}

struct Visit {
  QList<TranscriptTurn> turns = visitTurns();
  QString transcript = TranscriptTurn::plainText(turns);
  QString dentistText = TranscriptTurn::dentistText(turns);
};

const Visit& visit() {
  static const Visit v;
  return v;
}

const CorrectionsDictionary& dictionary() {
  static const CorrectionsDictionary d;
  return d;
}

void count(benchmark::State& state) { state.counters["chars"] = double(visit().transcript.size()); }

void correctPlain(benchmark::State& state) {
  TranscriptProcessor processor(instantAnswer, dictionary());
  for (auto _ : state) benchmark::DoNotOptimize(finished(processor.correct(visit().transcript, {})));
  count(state);
}

void correctTurns(benchmark::State& state) {
  TranscriptProcessor processor(instantAnswer, dictionary());
  for (auto _ : state) benchmark::DoNotOptimize(finished(processor.correctTurns(visit().turns, {}, {})));
  count(state);
  state.counters["turns"] = double(visit().turns.size());
}

void extractMarks(benchmark::State& state) {
  TranscriptProcessor processor(instantAnswer, dictionary());
  for (auto _ : state)
    benchmark::DoNotOptimize(
        finished(processor.extractOdontogramMarksLlm(visit().dentistText, visit().transcript, {}, {})));
  count(state);
}

void summarize(benchmark::State& state) {
  TranscriptProcessor processor(instantAnswer, dictionary());
  for (auto _ : state) benchmark::DoNotOptimize(finished(processor.summarize(visit().transcript, {}, {}, true)));
  count(state);
}

// What one job costs the processor: turn-wise correction, chart marks and the note.
void wholeJob(benchmark::State& state) {
  TranscriptProcessor processor(instantAnswer, dictionary());
  int steps = 0;
  const TranscriptProcessor::Progress progress = [&steps](PipelinePhase, int, int) { ++steps; };
  for (auto _ : state) {
    steps = 0;
    const auto corrected = finished(processor.correctTurns(visit().turns, progress, {}));
    const QString transcript = corrected ? corrected->transcript : visit().transcript;
    const QList<TranscriptTurn> turns = corrected ? corrected->turns : visit().turns;
    benchmark::DoNotOptimize(finished(
        processor.extractOdontogramMarksLlm(TranscriptTurn::dentistText(turns), transcript, progress, {})));
    benchmark::DoNotOptimize(finished(processor.summarize(transcript, progress, {}, true)));
  }
  count(state);
  state.counters["progress_steps"] = double(steps);
}

}  // namespace

BENCHMARK(correctPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(correctTurns)->Unit(benchmark::kMillisecond);
BENCHMARK(extractMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(summarize)->Unit(benchmark::kMillisecond);
BENCHMARK(wholeJob)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
