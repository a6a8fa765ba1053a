// Audits one visit's documentation against a checklist with the on-device language model: the
// rules in batches of four, one prompt per batch through GemmaEngine::generate, and the answer read
// back leniently, one line per rule ("R<nr>|STATUS|motivation"). Prompts and motivations are
// Swedish. The caller holds the model for the whole audit.
//
// A failing model call costs only its batch (its rules become unknown); the wording of an answer
// never fails the audit. The stop check is read before every batch.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "audits/visit_auditor.h"

class GemmaVisitAuditor final : public VisitAuditor {
 public:
  // One model call: the answer, or absent when it is empty.
  using Generate = std::function<Task<std::optional<QString>>(QString systemInstruction, QString userText)>;

  static constexpr qsizetype kBatchSize = 4;
  static constexpr qsizetype kDocumentLength = 3200;
  static constexpr qsizetype kInstructionsLength = 600;
  static constexpr qsizetype kTitleLength = 240;
  static constexpr qsizetype kDetailLength = 280;

  static QString noDocumentMotivation() { return QStringLiteral("Ingen dokumentation att granska."); }
  static QString noAnswerMotivation() { return QStringLiteral("Modellen gav inget tolkbart svar för kravet."); }

  explicit GemmaVisitAuditor(GemmaEngine& engine);
  explicit GemmaVisitAuditor(Generate generate);

  Task<VisitAuditResult> audit(Progress progress, VisitAuditProfile profile, StopCheck shouldAbort, QString summary,
                               QString transcript) override;

  // Exactly one verdict per rule of the batch, in the batch's order.
  static QList<VisitAuditVerdict> parseVerdictLines(const QString& answer, const QList<VisitAuditRule>& rules);
  static VisitAuditRuleStatus _statusFrom(const QString& word);

  struct Document {
    QString text;
    QString source;  // "transcript" or "summary"
  };
  static Document _pickDocument(const QString& transcript, const std::optional<QString>& summary);
  static QString _systemInstruction(const QString& instructions);
  static QString _batchPrompt(const QList<VisitAuditRule>& rules, const QString& document, const QString& source);

 private:
  Generate _generate;
};
