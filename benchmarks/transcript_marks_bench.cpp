// Rule extraction of chart marks over the transcript of a 60-minute visit (about 9,000 words):
//   - once over the whole text, without and with a warm extractor (the cost of one live update at
//     the end of the visit);
//   - the whole live recording: the text grows by one recognised segment (about ten words) at a
//     time and is extracted again after each, with one extractor for the recording, and for
//     comparison without the extractor's kept parses.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "odontogram/transcript_mark_extractor.h"

namespace {

constexpr int kVisitWords = 9'000;
constexpr int kSegmentWords = 10;

// What a dentist and a patient say during a visit: mostly talk, a share of findings, some denied,
// some naming several teeth.
constexpr std::array<const char16_t*, 24> kSentences{
    u"Hej och välkommen, sätt dig här i stolen så ska vi titta.",
    u"Har du haft ont någonstans sedan sist eller känt dig ilsken i tänderna?",
    u"Nej, inte direkt, men det ilar ibland när jag dricker något kallt.",
    u"Då börjar vi uppe till höger och går runt.",
    u"Karies på 16 mesialt och 17.",
    u"Ingen karies på 26, det ser fint ut.",
    u"46 kariesfri, 47 har en gammal fyllning distalt.",
    u"Krona på 21, den sitter bra.",
    u"Öppna lite till, tack, och säg till om det gör ont.",
    u"Fyllning 36 ocklusalt, den behöver vi byta på sikt.",
    u"16 och 17 karies, vi tar det nästa gång.",
    u"Tand 38 saknas sedan tidigare.",
    u"Du kan skölja nu om du vill.",
    u"Vi tittar på röntgenbilderna, de ser bra ut på vänster sida.",
    u"Rotfyllning 46 är tät och fin.",
    u"karies på 11 incisalt och 12.",
    u"Vi kontrollerar tandköttet också, det blöder lite vid 31 och 41.",
    u"Observera 24 palatinalt, återbesök om ett halvår.",
    u"No caries on 44 or 45, the fillings look fine.",
    u"Caries 14 distal, and 15.",
    u"Hur ofta borstar du tänderna, två gånger om dagen?",
    u"Det är bra, fortsätt med det och använd tandtråd på kvällen.",
    u"Amalgam 37 mesialt och ocklusalt, den får sitta kvar.",
    u"Då är vi klara för idag, boka gärna en ny tid i receptionen.",
};

// A fixed pseudo-random visit, so that every run measures the same text.
QStringList visitWords() {
  QStringList words;
  std::uint32_t state = 20240613u;
  while (words.size() < kVisitWords) {
    state = state * 1664525u + 1013904223u;
    const QString sentence = QString::fromUtf16(kSentences[(state >> 16) % kSentences.size()]);
    words += sentence.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  }
  return words.mid(0, kVisitWords);
}

// The live text after each recognised segment.
QStringList liveTexts() {
  const QStringList words = visitWords();
  QStringList texts;
  QString text;
  for (qsizetype i = 0; i < words.size(); i += kSegmentWords) {
    if (!text.isEmpty()) text += QLatin1Char(' ');
    text += words.mid(i, kSegmentWords).join(QLatin1Char(' '));
    texts.append(text);
  }
  return texts;
}

void report(benchmark::State& state, qsizetype chars, qsizetype marks) {
  state.counters["chars"] = double(chars);
  state.counters["marks"] = double(marks);
}

void extractWholeVisit(benchmark::State& state) {
  const QString text = visitWords().join(QLatin1Char(' '));
  qsizetype marks = 0;
  for (auto _ : state) {
    const QList<TranscriptMark> result = extractOdontogramMarks(text);
    marks = result.size();
    benchmark::DoNotOptimize(result);
  }
  report(state, text.size(), marks);
}

void extractWholeVisitWarmExtractor(benchmark::State& state) {
  const QString text = visitWords().join(QLatin1Char(' '));
  TranscriptMarkExtractor extractor;
  extractor.extract(text);
  qsizetype marks = 0;
  for (auto _ : state) {
    const QList<TranscriptMark> result = extractor.extract(text);
    marks = result.size();
    benchmark::DoNotOptimize(result);
  }
  report(state, text.size(), marks);
}

// One iteration is a whole recording: every update of the live text extracted again.
template <bool kKeepParses>
void liveRecording(benchmark::State& state) {
  const QStringList texts = liveTexts();
  qsizetype marks = 0;
  for (auto _ : state) {
    TranscriptMarkExtractor extractor;
    for (const QString& text : texts) {
      const QList<TranscriptMark> result = kKeepParses ? extractor.extract(text) : extractOdontogramMarks(text);
      marks = result.size();
      benchmark::DoNotOptimize(result);
    }
  }
  report(state, texts.last().size(), marks);
  state.counters["updates"] = double(texts.size());
  state.counters["per_update"] = benchmark::Counter(double(texts.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(extractWholeVisit)->Unit(benchmark::kMillisecond);
BENCHMARK(extractWholeVisitWarmExtractor)->Unit(benchmark::kMillisecond);
BENCHMARK(liveRecording<true>)->Name("liveRecordingWithExtractor")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(liveRecording<false>)->Name("liveRecordingWithoutKeptParses")->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
