// Parsing an audit checklist of 20,000 characters, the longest the store keeps, as the checklist
// editor does on every keystroke: a text of rule headings, one of bullets (both passes run) and
// one of plain prose (every pass runs and it becomes one rule).
#include <benchmark/benchmark.h>

#include <QString>

#include "audits/builtin_fk_audit_profile.h"
#include "audits/visit_audit_markdown.h"

namespace {

constexpr qsizetype kChars = 20'000;

const QString kSentence = QStringLiteral("Det ska framgå vilken tand som behandlats och varför åtgärden var nödvändig. ");

QString layout(const QString& heading, const QString& item) {
  QString text = QStringLiteral("# Klinikens egen granskning\n\nBedöm endast det som står i journalen.\n\n");
  int n = 0;
  while (text.size() < kChars) {
    ++n;
    text += heading.arg(n) + u'\n';
    for (int line = 0; line < 3; ++line) text += item + kSentence + u'\n';
    text += u'\n';
  }
  text.truncate(kChars);
  return text;
}

void parse(benchmark::State& state, const QString& text) {
  qsizetype rules = 0;
  for (auto _ : state) {
    const VisitAuditChecklist checklist = parseVisitAuditMarkdown(text);
    rules = checklist.rules.size();
    benchmark::DoNotOptimize(rules);
  }
  state.counters["chars"] = static_cast<double>(text.size());
  state.counters["rules"] = static_cast<double>(rules);
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_Headings(benchmark::State& state) { parse(state, layout(QStringLiteral("## Krav %1"), QString())); }
void BM_Bullets(benchmark::State& state) { parse(state, layout(QStringLiteral("- Krav %1"), QStringLiteral("   - "))); }
void BM_Prose(benchmark::State& state) { parse(state, layout(QStringLiteral("Stycke %1"), QString())); }
void BM_Builtin(benchmark::State& state) { parse(state, builtinFkAuditProfile().markdown); }

}  // namespace

BENCHMARK(BM_Headings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Prose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Builtin)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
