/*
 * Checks how a visit's documentation is audited against a clinic's rules by a language model. An
 * audit reads the rules from the profile's Markdown, picks the transcript or the summary as the
 * document, asks the model about four rules at a time and turns the answer lines into one verdict
 * per rule. The fixture runs this through a GemmaEngine over a scripted runtime, with a fixed
 * clock and the engine acquired first; one test hands the auditor a coroutine in place of the
 * engine. Document choice, prompts, answer lines and status words are also checked directly
 * through static functions.
 */
#include "jobs/gemma_visit_auditor.h"

#include <gtest/gtest.h>

#include "base/errors/app_exception.h"
#include "base/time/app_clock.h"
#include "jobs/gemma_engine.h"
#include "support/async_test.h"
#include "support/detached_work.h"
#include "support/log_capture.h"
#include "support/scripted_language_model_runtime.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace gemma_visit_auditor_test {

namespace {

using Step = std::tuple<PipelinePhase, int, int>;

VisitAuditRule rule(int n, const QString& title, const QString& detail = QString()) {
  return VisitAuditRule{QStringLiteral("r%1").arg(n), title, detail};
}

QList<VisitAuditRule> rules(int count) {
  QList<VisitAuditRule> out;
  for (int i = 1; i <= count; ++i) out << rule(i, QStringLiteral("Krav %1").arg(i));
  return out;
}

// The rules exist only as bullets here, so the auditor has to find them in the Markdown and number
// them itself: the third bullet becomes r3. With a count of 0 only the heading is left, which is
// how the tests get a profile without rules.
VisitAuditProfile profileWith(int ruleCount) {
  QString markdown = QStringLiteral("# Rutin\n");
  for (int i = 1; i <= ruleCount; ++i) markdown += QStringLiteral("- Krav %1\n").arg(i);
  return VisitAuditProfile{QStringLiteral("p1"), QStringLiteral("Rutin"), VisitAuditProfileSource::custom, markdown};
}

// No unpaired half of a surrogate pair anywhere in the text.
bool wellFormed(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate()) {
      if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return false;
      // The low half was just checked together with its high half; without this step the next
      // round would take it for an unpaired one.
      ++i;
    } else if (text[i].isLowSurrogate()) {
      return false;
    }
  }
  return true;
}

class GemmaVisitAuditorTest : public ::testing::Test {
 protected:
  // The clock is fixed so that generatedAt can be compared exactly. The engine is acquired here,
  // before a test asks it anything, and the destructor gives it back.
  GemmaVisitAuditorTest() : runtime(std::make_shared<ScriptedLanguageModelRuntime>()), engine(runtime, QStringLiteral("windows_x64")) {
    AppClock::setNowForTesting([] { return QDateTime(QDate(2026, 3, 2), QTime(9, 30)); });
    runTask(engine.acquire([](const QString&) {}));
  }
  // Releasing the engine closes the model in detached work, so its end is awaited while the
  // runtime and the engine still exist. The empty function then takes the fixed time away again,
  // so that it does not leak into the tests that follow.
  ~GemmaVisitAuditorTest() override {
    engine.release();
    EXPECT_TRUE(detachedWorkEnded()) << "the model's close";
    AppClock::setNowForTesting({});
  }

  // Progress is appended to steps and not cleared between calls, so a test that audits twice sees
  // the steps of both. The auditor may be a local because runTask drives the audit to its end
  // before returning.
  VisitAuditResult audit(const VisitAuditProfile& profile, const QString& summary, const QString& transcript,
                         std::function<bool()> stop = [] { return false; }) {
    GemmaVisitAuditor auditor(engine);
    return runTask(auditor.audit([this](PipelinePhase p, int i, int n) { steps << Step{p, i, n}; }, profile,
                                 std::move(stop), summary, transcript));
  }
  int calls() const { return int(runtime->calls().userTexts.size()); }

  // Declared before engine because members are initialised in the order of declaration and the
  // engine is built from it.
  std::shared_ptr<ScriptedLanguageModelRuntime> runtime;
  GemmaEngine engine;
  QList<Step> steps;
};

TEST_F(GemmaVisitAuditorTest, NoRulesOrNoDocumentAnswersWithoutTheModel) {
  // The source is reported even when there are no rules to judge, and it is the transcript
  // although a summary was given, since the short transcript wins.
  const VisitAuditResult none = audit(profileWith(0), QStringLiteral("Not."), QStringLiteral("Text."));
  EXPECT_TRUE(none.verdicts.isEmpty());
  EXPECT_EQ(none.auditedSource, QStringLiteral("transcript"));
  EXPECT_EQ(none.profileId, QStringLiteral("p1"));
  EXPECT_EQ(none.profileName, QStringLiteral("Rutin"));
  EXPECT_EQ(none.generatedAt.dateTime(), QDateTime(QDate(2026, 3, 2), QTime(9, 30)));

  // A transcript of nothing but white space counts as no document. The rules still get a verdict
  // each, so the result keeps one entry per rule in their order, and the missing text is given as
  // the reason.
  const VisitAuditResult blank = audit(profileWith(2), QString(), QStringLiteral(" \n "));
  ASSERT_EQ(blank.verdicts.size(), 2);
  for (const VisitAuditVerdict& v : blank.verdicts) {
    EXPECT_EQ(v.status, VisitAuditRuleStatus::unknown);
    EXPECT_EQ(v.motivation, QStringLiteral("Ingen dokumentation att granska."));
  }
  EXPECT_EQ(blank.verdicts[1].ruleId, QStringLiteral("r2"));
  EXPECT_EQ(blank.auditedSource, QStringLiteral("transcript"));
  // Covers both audits above: an early answer reports no batch and asks the model nothing.
  EXPECT_TRUE(steps.isEmpty());
  EXPECT_EQ(calls(), 0);
}

TEST_F(GemmaVisitAuditorTest, TheDocumentIsTheTranscriptUpTo3200UnitsElseTheSummaryElseTheTranscriptCutInTheMiddle) {
  // The limit applies to the trimmed text: this transcript has 3203 units with its blanks and
  // exactly 3200 without them, so it is still taken whole.
  const QString t3200(3200, u't');
  auto picked = GemmaVisitAuditor::_pickDocument(QStringLiteral("  ") + t3200 + QStringLiteral("\n"), QStringLiteral("Not."));
  EXPECT_EQ(picked.text, t3200);
  EXPECT_EQ(picked.source, QStringLiteral("transcript"));

  // One unit over the limit is enough to change to the summary, which is trimmed as well.
  picked = GemmaVisitAuditor::_pickDocument(t3200 + u't', QStringLiteral(" Not. "));
  EXPECT_EQ(picked.text, QStringLiteral("Not."));
  EXPECT_EQ(picked.source, QStringLiteral("summary"));

  // 5000 units of emoji: both cut points fall inside pairs and move out of them.
  QString long5000;
  while (long5000.size() < 5000) long5000 += QStringLiteral("\U0001F600");
  // Each emoji is two UTF-16 units, so pairs start at even positions and an odd cut would split
  // one.
  ASSERT_EQ(long5000.size(), 5000);
  // A missing summary and a blank one have to behave alike: neither can replace the long
  // transcript.
  for (const std::optional<QString>& summary : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
    picked = GemmaVisitAuditor::_pickDocument(long5000, summary);
    EXPECT_EQ(picked.source, QStringLiteral("transcript"));
    EXPECT_TRUE(picked.text.contains(QStringLiteral("\n[… avsnitt utelämnat …]\n")));
    EXPECT_LE(picked.text.size(), 3199);
    EXPECT_TRUE(wellFormed(picked.text));
    // The marker takes 25 units with its two line breaks. That leaves 3175 of 3200, or 1587 for
    // each side, and 1587 + 25 + 1587 gives the 3199 above. Position 1587 is odd and so inside a
    // pair, which is why the first part ends at 1586.
    EXPECT_EQ(picked.text.indexOf(u'\n'), 1586);
  }
}

TEST_F(GemmaVisitAuditorTest, RulesGoInBatchesOfFourWithProgressAndTheStopCheckBeforeEach) {
  // Nine rules make batches of 4, 4 and 1. Each answer names only R1, and numbers start over in
  // every batch, so the passes land at 0, 4 and 8 while the other rules stay unknown.
  for (int i = 0; i < 3; ++i) runtime->script().answers.push_back({QStringLiteral("R1|UPPFYLLT|ja")});
  const VisitAuditResult result = audit(profileWith(9), QString(), QStringLiteral("Anamnes tagen."));
  EXPECT_EQ(steps, (QList<Step>{{PipelinePhase::auditing, 0, 3}, {PipelinePhase::auditing, 1, 3},
                                {PipelinePhase::auditing, 2, 3}}));
  ASSERT_EQ(result.verdicts.size(), 9);
  EXPECT_EQ(calls(), 3);
  const QList<int> passes = {0, 4, 8};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(result.verdicts[i].ruleId, QStringLiteral("r%1").arg(i + 1));
    EXPECT_EQ(result.verdicts[i].status,
              passes.contains(i) ? VisitAuditRuleStatus::pass : VisitAuditRuleStatus::unknown);
  }
  // The ninth rule is R1 in its own batch, and the blank line straight after it shows that no
  // other rule went along.
  EXPECT_TRUE(runtime->calls().userTexts[2].contains(QStringLiteral("R1: Krav 9\n\n")));

  // A stop asked for after the first batch.
  const int before = calls();
  bool thrown = false;
  try {
    // The condition reads the live call count, so it is false before the first batch and true
    // before the second. The audit has to end by throwing, with one call made and no partial
    // result.
    audit(profileWith(9), QString(), QStringLiteral("Anamnes tagen."), [&] { return calls() > before; });
  } catch (const PipelineAbortedException&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(calls(), before + 1);
}

TEST_F(GemmaVisitAuditorTest, AFailingCallCostsOnlyItsBatch) {
  int call = 0;
  // This constructor takes the model call itself, so the test can fail one chosen batch. The
  // second call throws before its co_return, while the first and third give the same two lines.
  GemmaVisitAuditor auditor([&call](QString, QString) -> Task<std::optional<QString>> {
    ++call;
    if (call == 2) throw AppException(QStringLiteral("session lost"));
    co_return QStringLiteral("R1|BRIST|saknas\nR2|DELVIS|kort");
  });
  LogCapture log;
  const VisitAuditResult result =
      runTask(auditor.audit({}, profileWith(9), [] { return false; }, QString(), QStringLiteral("Text.")));
  ASSERT_EQ(result.verdicts.size(), 9);
  EXPECT_EQ(result.verdicts[0].status, VisitAuditRuleStatus::fail);
  EXPECT_EQ(result.verdicts[1].status, VisitAuditRuleStatus::warn);
  // Indexes 4 to 7 are the second batch, whose call threw. They get the same verdict as rules the
  // model did not answer for, and the audit goes on to index 8. That batch holds a single rule, so
  // its R1 line counts and its R2 line has no rule to go to.
  for (int i = 4; i < 8; ++i) {
    EXPECT_EQ(result.verdicts[i].status, VisitAuditRuleStatus::unknown);
    EXPECT_EQ(result.verdicts[i].motivation, QStringLiteral("Modellen gav inget tolkbart svar för kravet."));
  }
  EXPECT_EQ(result.verdicts[8].status, VisitAuditRuleStatus::fail);
  // Batches are counted from 1 in the log, although progress counts them from 0.
  EXPECT_TRUE(log.messages().contains(QStringLiteral("⚠️ [visitAudit] batch 2 failed: session lost")));
}

TEST_F(GemmaVisitAuditorTest, PromptsAreWrittenExactly) {
  const QString base = QStringLiteral(
      "Du är kvalitetsgranskare av svensk tandvårdsdokumentation. Du får dokumentation från ETT besök och ett antal "
      "krav. Bedöm varje krav ENDAST utifrån vad som står i dokumentationen — hitta aldrig på innehåll och anta "
      "aldrig att något gjorts utan att det står.\n"
      "Svara med EXAKT en rad per krav, inget annat, i formatet:\n"
      "R<nr>|STATUS|kort motivering på svenska (max 15 ord)\n"
      "STATUS är UPPFYLLT, DELVIS, BRIST, EJ_TILLAMPLIGT eller OKLART.\n"
      "UPPFYLLT = kravet är tydligt dokumenterat. DELVIS = berörs men ofullständigt. BRIST = saknas helt fast det "
      "borde finnas. EJ_TILLAMPLIGT = kravet gäller inte detta besök. OKLART = går inte att avgöra.");
  // Without instructions the text ends right after the base, with neither the clinic heading nor a
  // closing line break.
  EXPECT_EQ(GemmaVisitAuditor::_systemInstruction(QString()), base);
  // Instructions are cut at 600 units. The emoji takes units 600 and 601, so the cut would split
  // it; it is dropped whole, which leaves 599 letters.
  const QString instructions = QString(599, u'i') + QStringLiteral("\U0001F600") + QString(50, u'j');
  EXPECT_EQ(GemmaVisitAuditor::_systemInstruction(instructions),
            base + QStringLiteral("\nKlinikens egna instruktioner:\n") + QString(599, u'i') + u'\n');
  EXPECT_EQ(GemmaVisitAuditor::_systemInstruction(QStringLiteral("Var kort.")),
            base + QStringLiteral("\nKlinikens egna instruktioner:\nVar kort.\n"));

  // One rule for each way a line is shaped: a title cut at 240 units, a line break in the detail
  // turned into a space so that the rule stays on one line, a detail cut at 280, and no dash when
  // the detail is empty.
  const QList<VisitAuditRule> batch = {
      rule(1, QString(250, u'T')), rule(2, QStringLiteral("Status"), QStringLiteral("rad ett\nrad två")),
      rule(3, QStringLiteral("Lång"), QString(300, u'd')), rule(4, QStringLiteral("Sista"))};
  EXPECT_EQ(GemmaVisitAuditor::_batchPrompt(batch, QStringLiteral("Dok."), QStringLiteral("summary")),
            QStringLiteral("Krav att granska:\nR1: ") + QString(240, u'T') +
                QStringLiteral("\nR2: Status — rad ett rad två\nR3: Lång — ") + QString(280, u'd') +
                QStringLiteral("\nR4: Sista\n\nJournalanteckning från besöket:\n\"\"\"\nDok.\n\"\"\"\n\n"
                               "Svara med en rad per krav (R1–R4) i formatet R<nr>|STATUS|motivering.\n"));
  // The number comes from the place in the batch and not from the id: r9 is written as R1, and the
  // range in the last line becomes R1–R1. The source also decides the heading above the document.
  EXPECT_EQ(GemmaVisitAuditor::_batchPrompt({rule(9, QStringLiteral("Ett"))}, QStringLiteral("Text."),
                                            QStringLiteral("transcript")),
            QStringLiteral("Krav att granska:\nR1: Ett\n\nTranskription av besöket:\n\"\"\"\nText.\n\"\"\"\n\n"
                           "Svara med en rad per krav (R1–R1) i formatet R<nr>|STATUS|motivering.\n"));
}

TEST(GemmaVisitAuditorAnswers, EachLineIsReadLenientlyAndTheFirstLineForARuleCounts) {
  const struct {
    const char* why;
    QString answer;
    VisitAuditRuleStatus status;  // of R1 (or of the rule the line names, see `rule`)
    QString motivation;
    // Index of the verdict to look at, one less than the number in the answer: R2 is at 1.
    int rule = 0;
  } cases[] = {
      {"table line", QStringLiteral("R1|UPPFYLLT|skäl"), VisitAuditRuleStatus::pass, QStringLiteral("skäl")},
      {"bullet, bold, colon and en dash", QStringLiteral("- **R2: Delvis – skäl**"), VisitAuditRuleStatus::warn,
       QStringLiteral("skäl"), 1},
      {"bar right after the status", QStringLiteral("| R3|BRIST|"), VisitAuditRuleStatus::fail, QString(), 2},
      {"repeated rule", QStringLiteral("R1|BRIST|först\nR1|UPPFYLLT|sen"), VisitAuditRuleStatus::fail,
       QStringLiteral("först")},
      {"no-break spaces around the separator", QStringLiteral("R1\u00A0|\u00A0OK\u00A0|\u00A0fint"),
       VisitAuditRuleStatus::pass, QStringLiteral("fint")},
      {"numbered list", QStringLiteral("1. R4 — Ej tillämpligt — ingen röntgen"), VisitAuditRuleStatus::notApplicable,
       QStringLiteral("ingen röntgen"), 3},
      {"Arabic-Indic number", QStringLiteral("R\u0661|UPPFYLLT|nej"), VisitAuditRuleStatus::unknown,
       QStringLiteral("Modellen gav inget tolkbart svar för kravet.")},
      {"prose only", QStringLiteral("Dokumentationen ser bra ut."), VisitAuditRuleStatus::unknown,
       QStringLiteral("Modellen gav inget tolkbart svar för kravet.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Four rules always give four verdicts in rule order, whatever the answer holds; a rule
    // without a readable line keeps unknown and the standard motivation.
    const QList<VisitAuditVerdict> verdicts = GemmaVisitAuditor::parseVerdictLines(c.answer, rules(4));
    ASSERT_EQ(verdicts.size(), 4);
    EXPECT_EQ(verdicts[c.rule].ruleId, QStringLiteral("r%1").arg(c.rule + 1));
    EXPECT_EQ(verdicts[c.rule].ruleTitle, QStringLiteral("Krav %1").arg(c.rule + 1));
    EXPECT_EQ(verdicts[c.rule].status, c.status);
    EXPECT_EQ(verdicts[c.rule].motivation, c.motivation);
  }
  // Numbers just above and just below the range of four rules, and one too large for a 32-bit int.
  // None may end up on a rule, whether by clamping or by wrapping round.
  const QList<VisitAuditVerdict> outside =
      GemmaVisitAuditor::parseVerdictLines(QStringLiteral("R5|UPPFYLLT|x\nR0|UPPFYLLT|x\nR99999999999|OK|x"), rules(4));
  for (const VisitAuditVerdict& v : outside) EXPECT_EQ(v.status, VisitAuditRuleStatus::unknown);
}

TEST(GemmaVisitAuditorAnswers, StatusWords) {
  // Several words contain others, so the order of the checks matters: "Ej uppfyllt" holds
  // "uppfyllt" but must fail, "OKLART" begins with "OK" but is unknown, and "Ej tillämpligt"
  // begins like a refusal but means the rule does not apply. Case, outer blanks and the spelling
  // without dots or with an underscore make no difference.
  const struct {
    const char16_t* word;
    VisitAuditRuleStatus status;
  } cases[] = {
      {u"Ej tillämpligt", VisitAuditRuleStatus::notApplicable}, {u"EJ_TILLAMPLIGT", VisitAuditRuleStatus::notApplicable},
      {u"N/A", VisitAuditRuleStatus::notApplicable},            {u"na", VisitAuditRuleStatus::notApplicable},
      {u"Godkänt", VisitAuditRuleStatus::pass},                 {u"OK", VisitAuditRuleStatus::pass},
      {u" uppfyllt ", VisitAuditRuleStatus::pass},              {u"OKLART", VisitAuditRuleStatus::unknown},
      {u"Ej uppfyllt", VisitAuditRuleStatus::fail},             {u"inte uppfyllt", VisitAuditRuleStatus::fail},
      {u"Saknas", VisitAuditRuleStatus::fail},                  {u"delvis", VisitAuditRuleStatus::warn},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GemmaVisitAuditor::_statusFrom(QString::fromUtf16(c.word)), c.status) << QString::fromUtf16(c.word).toStdString();
  }
}

}  // namespace

}  // namespace gemma_visit_auditor_test
