// Audits one visit's documentation against a checklist with the on-device language model. The
// caller holds the model for the whole audit; the auditor only sends prompts through it. The
// pipeline makes one per audit (GemmaVisitAuditor unless a test gives its own).
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "audits/local_job_progress.h"
#include "audits/visit_audit_records.h"
#include "base/async/task.h"

class GemmaEngine;

class VisitAuditor {
 public:
  // Called before each group of rules: `auditing`, the group's index from 0 and the number of groups.
  using Progress = std::function<void(PipelinePhase phase, int index, int total)>;
  // Answers whether the audit must stop; read before each model call.
  using StopCheck = std::function<bool()>;
  // Makes an auditor on an acquired engine.
  using Factory = std::function<std::unique_ptr<VisitAuditor>(GemmaEngine& engine)>;

  virtual ~VisitAuditor() = default;

  // The verdicts on the profile's rules for the note (may be empty) and the transcript. Throws
  // PipelineAbortedException when the stop check answers true before a model call.
  virtual Task<VisitAuditResult> audit(Progress progress, VisitAuditProfile profile, StopCheck shouldAbort,
                                       QString summary, QString transcript) = 0;
};
