// The highlighted transcript of a 60-minute visit (about 9,000 words with 200 chart marks):
//   - building the view (choosing the ranges, filling the document) and laying it out at the
//     width of a detail pane;
//   - a rebuild for another selected mark, the work of one tap in the chart-mark list;
//   - the same view painted once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <cstdint>
#include <iterator>
#include <memory>

#include "recordings/views/highlighted_transcript_text.h"

namespace {

// A lower bound: the text ends with the first sentence that reaches it, so it may run a few words
// over.
constexpr int kVisitWords = 9'000;
// An upper bound that visit() is sure to reach: four sentences hold at most 3 * 13 + 4 = 43 words,
// so 200 marks fit within 8,600 words. The benchmarks rely on this when they index the marks.
constexpr int kMarks = 200;
constexpr int kPaneWidth = 720;

const char16_t* const kTalk[] = {
    u"Hej och välkommen, sätt dig här i stolen så ska vi titta.",
    u"Har du haft ont någonstans sedan sist eller känt dig ilsken i tänderna?",
    u"Nej, inte direkt, men det ilar ibland när jag dricker något kallt.",
    u"Öppna lite till, tack, och säg till om det gör ont.",
    u"Vi tittar på röntgenbilderna, de ser bra ut på vänster sida.",
    u"Hur ofta borstar du tänderna, två gånger om dagen?",
};
const int kTeeth[] = {11, 12, 14, 15, 16, 17, 21, 24, 26, 31, 36, 37, 41, 44, 46, 47};

struct Visit {
  QString text;
  QList<TranscriptMark> marks;
};

// A fixed visit: talk, with a finding sentence (one mark each) spread evenly through it.
Visit visit() {
  Visit v;
  // The fixed seed and 32-bit wraparound give the same text in every run. The picks below use the
  // upper bits, since the low bits of such a generator repeat with short periods.
  std::uint32_t state = 20240613u;
  int words = 0;
  int sentences = 0;
  while (words < kVisitWords) {
    state = state * 1664525u + 1013904223u;
    const bool finding = v.marks.size() < kMarks && (sentences % 4 == 3);
    QString sentence;
    if (finding) {
      const int fdi = kTeeth[(state >> 16) % std::size(kTeeth)];
      sentence = QStringLiteral("Karies på %1 mesialt.").arg(fdi);
      TranscriptMark m;
      m.fdi = fdi;
      m.type = FindingType::caries;
      m.surfaces = {Surface::M};
      m.sentence = sentence;
      // Taken before the sentence is appended, so the size is its offset in UTF-16 units. The end
      // is exclusive: "Karies på 11 mesialt." gives start + 21, without the separator.
      m.start = int(v.text.size());
      m.end = m.start + int(sentence.size());
      v.marks.append(m);
    } else {
      sentence = QString::fromUtf16(kTalk[(state >> 16) % std::size(kTalk)]);
    }
    v.text += sentence;
    v.text += (sentences % 12 == 11) ? QLatin1Char('\n') : QLatin1Char(' ');
    words += int(sentence.count(QLatin1Char(' '))) + 1;
    ++sentences;
  }
  return v;
}

// The word count is the target, not a count of the text. The height is the one the caller resized
// to, so paintOnce reports the pane's 900 rather than the full text's height.
void report(benchmark::State& state, const Visit& v, const HighlightedTranscriptText& view) {
  state.counters["words"] = double(kVisitWords);
  state.counters["marks"] = double(v.marks.size());
  state.counters["tinted"] = double(view.ranges().size());
  state.counters["height_px"] = double(view.height());
}

void buildAndLayOut(benchmark::State& state) {
  const Visit v = visit();
  // Kept outside the loop so that report() can read the last view. From the second pass on, the
  // time includes destroying the previous one.
  std::unique_ptr<HighlightedTranscriptText> view;
  for (auto _ : state) {
    view = std::make_unique<HighlightedTranscriptText>(HighlightedTranscriptText::Props{
        .text = v.text, .marks = v.marks, .selectedKey = v.marks[kMarks / 2].key(),
        .anchorKey = std::make_shared<TranscriptAnchorKey>()});
    view->resize(kPaneWidth, view->heightForWidth(kPaneWidth));
    benchmark::DoNotOptimize(view->document()->size());
  }
  report(state, v, *view);
}

void reselect(benchmark::State& state) {
  const Visit v = visit();
  auto key = std::make_shared<TranscriptAnchorKey>();
  HighlightedTranscriptText view({.text = v.text, .marks = v.marks, .selectedKey = v.marks[0].key(), .anchorKey = key});
  view.resize(kPaneWidth, view.heightForWidth(kPaneWidth));
  int i = 0;
  for (auto _ : state) {
    // 37 shares no factor with 200, so the selection visits marks 37, 74, 111, 148, 185, 22 and so
    // on through all 200 before one repeats.
    view.setProps({.text = v.text, .marks = v.marks, .selectedKey = v.marks[(++i * 37) % kMarks].key(), .anchorKey = key});
    view.resize(kPaneWidth, view.heightForWidth(kPaneWidth));
    benchmark::DoNotOptimize(view.document()->size());
  }
  report(state, v, view);
}

void paintOnce(benchmark::State& state) {
  const Visit v = visit();
  HighlightedTranscriptText view({.text = v.text, .marks = v.marks, .selectedKey = v.marks[3].key(),
                                  .anchorKey = std::make_shared<TranscriptAnchorKey>()});
  view.resize(kPaneWidth, 900);  // what a pane shows of it at once
  for (auto _ : state) {
    // Made anew in each pass, so its allocation is part of the measured time.
    QPixmap picture(view.size());
    view.render(&picture);
    benchmark::DoNotOptimize(picture);
  }
  report(state, v, view);
}

}  // namespace

// Only registered here: widgets need a QApplication, which the entry point must create before
// these run.
BENCHMARK(buildAndLayOut)->Unit(benchmark::kMillisecond);
BENCHMARK(reselect)->Unit(benchmark::kMillisecond);
BENCHMARK(paintOnce)->Unit(benchmark::kMillisecond);
