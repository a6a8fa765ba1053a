// What the local pipeline publishes about its work: the progress of the running job, the outcome of
// a manual audit, and the cooperative stop between language-model calls. It lives with the audits,
// the lowest feature that uses it: the visit auditor reports its phase and stops through it.
#pragma once

#include <QString>

#include "base/errors/app_exception.h"

// The phases of a job's run, in the order a run goes through them.
enum class PipelinePhase { correcting, extracting, summarizing, merging, auditing };

// One progress event of the job being processed: `index` counts the chunks or groups of the
// phase from 0, `total` is their number; a phase of one call reports 0 of 1.
struct LocalJobProgress {
  QString id;
  PipelinePhase phase = PipelinePhase::correcting;
  int index = 0;
  int total = 1;

  friend bool operator==(const LocalJobProgress& a, const LocalJobProgress& b) = default;
};

// The result of a manual audit run; `busy` means it was not started.
enum class VisitAuditRunOutcome { completed, busy, failed, aborted };

// Thrown between language-model calls when the pipeline was asked to stop. Carries nothing.
class PipelineAbortedException : public AppException {
 public:
  PipelineAbortedException() : AppException(QStringLiteral("PipelineAbortedException")) {}
};
