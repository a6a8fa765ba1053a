/*
 * Has the language model judge the documentation of one visit against a profile's checklist.
 * `audit` parses the checklist, picks the transcript or the summary as the document, sends the
 * rules in batches and turns each reply back into verdicts. A completed audit holds one verdict
 * per rule in checklist order, whatever the model answered; rules without a usable answer come out
 * as unknown. When it runs on the engine, the caller must hold a reference throughout, since a
 * closed engine makes every batch fail.
 */
#include "jobs/gemma_visit_auditor.h"

#include <QRegularExpression>
#include <QStringList>

#include "audits/audits_log.h"
#include "audits/visit_audit_markdown.h"
#include "base/async/stream.h"
#include "base/text/ecma_text.h"
#include "base/text/text_fmt.h"
#include "base/time/app_clock.h"
#include "jobs/gemma_engine.h"

namespace {

// The answer-line patterns, with ECMAScript's meaning: \s is any white space or line terminator
// (the no-break spaces too), digits are ASCII only, "." is anything but a line terminator, and the
// end is the very end of the line.
struct AnswerPatterns {
  QRegularExpression lineDecoration;  // bullets, "1." / "2)" numbers and table bars at the start
  QRegularExpression verdictLine;     // R<nr> <sep> STATUS [.!] [<sep> motivation]
  QRegularExpression trailingBars;    // a final run of bars and white space

  AnswerPatterns() {
    const QString s = QStringLiteral("[") + ecma::kWhitespaceClass + QStringLiteral("]");
    const QString sep = QStringLiteral("[|:\\-\u2013\u2014]");
    // Several decorations in a row are taken off together: "- 1. R2|OK" loses "- " and "1. " and
    // becomes "R2|OK".
    lineDecoration.setPattern(QStringLiteral("^(?:[-*+\u2022]") + s + QStringLiteral("+|[0-9]+[.)]") + s +
                              QStringLiteral("+|\\|") + s + QStringLiteral("*)+"));
    // "R2: DELVIS - datum saknas" gives 2, "DELVIS" and "datum saknas". The status class contains
    // none of the separators, so the status stops at the first one after it. The motivation may be
    // missing, as in "R3|BRIST", and is then empty.
    verdictLine.setPattern(QStringLiteral("^R") + s + QStringLiteral("*([0-9]+)") + s + QStringLiteral("*") + sep +
                           s + QStringLiteral("*([A-Z\u00C5\u00C4\u00D6a-z\u00E5\u00E4\u00F6_ /]+?)") + s +
                           QStringLiteral("*[.!]?") + s + QStringLiteral("*(?:") + sep + s +
                           QStringLiteral("*([^\\n\\r\\x{2028}\\x{2029}]*))?\\z"));
    // Removes the closing bar of a table row, which would otherwise end up in the motivation.
    trailingBars.setPattern(QStringLiteral("[|") + ecma::kWhitespaceClass + QStringLiteral("]+\\z"));
    for (QRegularExpression* re : {&lineDecoration, &verdictLine, &trailingBars}) re->optimize();
  }
};

const AnswerPatterns& patterns() {
  static const AnswerPatterns shared;
  return shared;
}

// Keeps a rule's detail on one line, so that each "R<nr>" in the prompt starts a line of its own.
QString flattened(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

}  // namespace

// The engine is captured by reference, so it must outlive the auditor.
GemmaVisitAuditor::GemmaVisitAuditor(GemmaEngine& engine)
    : _generate([&engine](QString systemInstruction, QString userText) {
        return engine.generate(std::move(systemInstruction), std::move(userText));
      }) {}

GemmaVisitAuditor::GemmaVisitAuditor(Generate generate) : _generate(std::move(generate)) {}

// The parameters are taken by value because they must survive the suspensions between batches.
Task<VisitAuditResult> GemmaVisitAuditor::audit(Progress progress, VisitAuditProfile profile, StopCheck shouldAbort,
                                                QString summary, QString transcript) {
  VisitAuditResult result;
  result.generatedAt = AppClock::nowPrecise();
  result.profileId = profile.id;
  result.profileName = profile.name;
  const VisitAuditChecklist checklist = parseVisitAuditMarkdown(profile.markdown);
  // With nothing to check, the model is not asked, and the source is set without looking at either
  // text.
  if (checklist.rules.isEmpty()) {
    result.auditedSource = QStringLiteral("transcript");
    co_return result;
  }

  const Document document = _pickDocument(transcript, summary);
  result.auditedSource = document.source;
  // The chosen text is blank only when both texts are. Each rule then gets an unknown verdict
  // without a model call.
  if (ecma::trimmed(document.text).isEmpty()) {
    for (const VisitAuditRule& rule : checklist.rules)
      result.verdicts.append(
          VisitAuditVerdict{rule.id, rule.title, VisitAuditRuleStatus::unknown, noDocumentMotivation()});
    co_return result;
  }

  const QString instruction = _systemInstruction(checklist.instructions);
  // Rounds up so that a partial batch counts: with a batch size of 5, 11 rules give (11 + 4) / 5 =
  // 3. `mid` shortens the last batch to what is left.
  const int batches = int((checklist.rules.size() + kBatchSize - 1) / kBatchSize);
  for (int i = 0; i < batches; ++i) {
    const QList<VisitAuditRule> rules = checklist.rules.mid(i * kBatchSize, kBatchSize);
    // Reports the batches already done: three batches report 0, 1 and 2 of 3.
    if (progress) progress(PipelinePhase::auditing, i, batches);
    // Asked only between batches, so a running call finishes first. It stands outside the `try`
    // below; inside, the abort would be logged as a failed batch and the audit would carry on.
    if (shouldAbort && shouldAbort()) throw PipelineAbortedException();
    QString answer;
    try {
      Task<std::optional<QString>> call = _generate(instruction, _batchPrompt(rules, document.text, document.source));
      const std::optional<QString> reply = co_await std::move(call);
      answer = reply.value_or(QString());
    } catch (...) {
      // A failed batch leaves `answer` empty, so its rules become unknown while the later batches
      // still run.
      qCWarning(lcAudits).noquote() << QStringLiteral("⚠️ [visitAudit] batch %1 failed: ").arg(i + 1) +
                                           describeError(std::current_exception());
    }
    result.verdicts.append(parseVerdictLines(answer, rules));
  }
  co_return result;
}

// A transcript that fits is used whole. One that is too long gives way to the summary, and is
// itself shortened in the middle only when there is no summary. The returned source name also
// selects the heading in `_batchPrompt`, so the strings must agree.
GemmaVisitAuditor::Document GemmaVisitAuditor::_pickDocument(const QString& transcript,
                                                              const std::optional<QString>& summary) {
  const QString t = ecma::trimmed(transcript);
  if (!t.isEmpty() && t.size() <= kDocumentLength) return {t, QStringLiteral("transcript")};
  const QString s = ecma::trimmed(summary.value_or(QString()));
  if (!s.isEmpty()) return {text_fmt::clipMiddle(s), QStringLiteral("summary")};
  return {text_fmt::clipMiddle(t), QStringLiteral("transcript")};
}

// The line format and the status words requested here are what `verdictLine` and `_statusFrom`
// recognise; change them together. The clinic's own instructions come after the fixed rules and
// are cut to a maximum length.
QString GemmaVisitAuditor::_systemInstruction(const QString& instructions) {
  QString text = QStringList{
      QStringLiteral("Du är kvalitetsgranskare av svensk tandvårdsdokumentation. Du får dokumentation från ETT "
                     "besök och ett antal krav. Bedöm varje krav ENDAST utifrån vad som står i dokumentationen "
                     "\u2014 hitta aldrig på innehåll och anta aldrig att något gjorts utan att det står."),
      QStringLiteral("Svara med EXAKT en rad per krav, inget annat, i formatet:"),
      QStringLiteral("R<nr>|STATUS|kort motivering på svenska (max 15 ord)"),
      QStringLiteral("STATUS är UPPFYLLT, DELVIS, BRIST, EJ_TILLAMPLIGT eller OKLART."),
      QStringLiteral("UPPFYLLT = kravet är tydligt dokumenterat. DELVIS = berörs men ofullständigt. BRIST = saknas "
                     "helt fast det borde finnas. EJ_TILLAMPLIGT = kravet gäller inte detta besök. OKLART = går inte "
                     "att avgöra."),
  }.join(QLatin1Char('\n'));
  if (!instructions.isEmpty()) {
    text += QStringLiteral("\nKlinikens egna instruktioner:\n") + text_fmt::clip(instructions, kInstructionsLength) +
            QLatin1Char('\n');
  }
  return text;
}

QString GemmaVisitAuditor::_batchPrompt(const QList<VisitAuditRule>& rules, const QString& document,
                                        const QString& source) {
  QString prompt = QStringLiteral("Krav att granska:\n");
  for (qsizetype k = 0; k < rules.size(); ++k) {
    const VisitAuditRule& rule = rules[k];
    // Numbers restart at R1 in each batch. They are positions in `rules`, not rule ids, so the
    // reply must be parsed with the same list.
    prompt += QStringLiteral("R%1: ").arg(k + 1) + text_fmt::clip(rule.title, kTitleLength);
    if (!rule.detail.isEmpty())
      prompt += QStringLiteral(" \u2014 ") + flattened(text_fmt::clip(rule.detail, kDetailLength));
    prompt += QLatin1Char('\n');
  }
  prompt += QLatin1Char('\n');
  prompt += source == QStringLiteral("summary") ? QStringLiteral("Journalanteckning från besöket:\n")
                                                : QStringLiteral("Transkription av besöket:\n");
  // The triple quotes mark where the document begins and ends, apart from the requests around it.
  prompt += QStringLiteral("\"\"\"\n") + document + QStringLiteral("\n\"\"\"\n");
  prompt += QLatin1Char('\n');
  prompt += QStringLiteral("Svara med en rad per krav (R1\u2013R%1) i formatet R<nr>|STATUS|motivering.\n")
                .arg(rules.size());
  return prompt;
}

// Places each recognised line in the slot of its rule, then fills the gaps, so the result has the
// order and length of `rules` however the model sorted its lines. Other text in the answer is
// skipped.
QList<VisitAuditVerdict> GemmaVisitAuditor::parseVerdictLines(const QString& answer,
                                                              const QList<VisitAuditRule>& rules) {
  const AnswerPatterns& p = patterns();
  QList<std::optional<VisitAuditVerdict>> found(rules.size());
  for (const QString& raw : answer.split(QLatin1Char('\n'))) {
    QString line = ecma::trimmed(raw);
    // Bold marks go first, since they could hide the leading "R": "**R1**|OK" becomes "R1|OK".
    line.remove(QStringLiteral("**"));
    const QRegularExpressionMatch decoration = p.lineDecoration.match(line);
    if (decoration.hasMatch()) line.remove(0, decoration.capturedLength(0));
    const QRegularExpressionMatch trailing = p.trailingBars.match(line);
    if (trailing.hasMatch()) line.truncate(trailing.capturedStart(0));
    const QRegularExpressionMatch m = p.verdictLine.match(line);
    if (!m.hasMatch()) continue;
    bool ok = false;
    const int number = m.captured(1).toInt(&ok) - 1;
    // With three rules, R0 gives -1 and R4 gives 3, both out of range; a number too large for an
    // int clears `ok`. When a rule is answered twice, the first line counts.
    if (!ok || number < 0 || number >= rules.size() || found[number]) continue;
    const VisitAuditRule& rule = rules[number];
    // Id and title come from the checklist, so the model's text supplies only the status and the
    // motivation.
    found[number] = VisitAuditVerdict{rule.id, rule.title, _statusFrom(m.captured(2)), ecma::trimmed(m.captured(3))};
  }
  QList<VisitAuditVerdict> verdicts;
  for (qsizetype i = 0; i < rules.size(); ++i) {
    verdicts.append(found[i].value_or(
        VisitAuditVerdict{rules[i].id, rules[i].title, VisitAuditRuleStatus::unknown, noAnswerMotivation()}));
  }
  return verdicts;
}

VisitAuditRuleStatus GemmaVisitAuditor::_statusFrom(const QString& word) {
  // Upper-casing comes first so that "ä" is covered as well: "Ej tillämpligt" becomes "EJ
  // TILLAMPLIGT".
  const QString w = ecma::trimmed(word).toUpper().replace(QChar(u'\u00C4'), QLatin1Char('A'));
  const auto startsWithAny = [&w](std::initializer_list<const char16_t*> prefixes) {
    for (const char16_t* prefix : prefixes)
      if (w.startsWith(QString::fromUtf16(prefix))) return true;
    return false;
  };
  // The order of these tests matters. "EJ UPPFYLLT" and "DELVIS UPPFYLLT" both contain "UPPFYLL"
  // and would pass if that test came first. The prefixes leave out the endings, so "UPPFYLLT" and
  // "UPPFYLLD" are treated alike.
  if (startsWithAny({u"BRIST", u"SAKNAS", u"EJ UPPFYLL", u"EJ_UPPFYLL", u"INTE UPPFYLL"}))
    return VisitAuditRuleStatus::fail;
  if (startsWithAny({u"DELVIS"})) return VisitAuditRuleStatus::warn;
  if (startsWithAny({u"EJ_TILLAMPLIG", u"EJ TILLAMPLIG", u"INTE TILLAMPLIG", u"EJ RELEVANT"}) ||
      w == QStringLiteral("N/A") || w == QStringLiteral("NA"))
    return VisitAuditRuleStatus::notApplicable;
  // "OK" must match the whole word: as a prefix it would also accept "OKLART", the requested word
  // for undecided, which has to reach the unknown result below.
  if (w.contains(QStringLiteral("UPPFYLL")) || w == QStringLiteral("OK") || startsWithAny({u"GODK"}))
    return VisitAuditRuleStatus::pass;
  return VisitAuditRuleStatus::unknown;
}
