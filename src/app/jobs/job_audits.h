// The visit audits of the on-device jobs: the audit after a note is written (when the switch says
// visits are audited), an audit the user asks for, and the cloud copy of each result, mirrored as
// the signed-in account's (another account's job waits for its owner to sign in).
//
// A job is audited with its owner's settings (switch and checklist), whoever is signed in by then:
// the audit store's while its owner is signed in, else its owner's as this device keeps them. Where
// the device keeps none that read (they may lie in the owner's cloud copy only), the job waits for
// its owner.
//
// No audit fails toward its caller: failures are logged (never with patient text) and an audit
// that did not complete leaves the job as it was. The stop check is read between model calls.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "audits/local_job_progress.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "audits/visit_auditor.h"
#include "jobs/pipeline_jobs.h"

class JobAudits {
 public:
  struct Options {
    GemmaEngine* engine = nullptr;
    VisitAuditStore* store = nullptr;
    VisitAuditor::Factory auditor;
    std::shared_ptr<VisitAuditRepo> repo;
    std::function<Task<void>(bool on)> wakelock;
    // Ends the recognition worker and lets the short pause pass before the model is acquired.
    std::function<Task<void>()> settle;
    // The progress of the job being audited, shown while it runs.
    std::function<VisitAuditor::Progress(const QString& id)> progressFor;
    VisitAuditor::StopCheck stopCheck;
  };

  JobAudits(PipelineJobs& jobs, Options options);
  JobAudits(const JobAudits&) = delete;
  JobAudits& operator=(const JobAudits&) = delete;

  // The text a note and its audit are made from: the speaker-tagged transcript where speakers were
  // told apart, else the corrected one, else the raw one.
  static QString transcriptOf(const LocalRecordingJob& job);

  enum class Step {
    done,            // audited, or its owner does not audit every visit (or the audit failed)
    waitsForOwner,   // its owner's settings cannot be had while another account is signed in
  };
  // The audit after the note, with the model held by the caller. Never fails the run; an abort is
  // only logged (the job keeps its note).
  Task<Step> afterNote(QString id);
  // Audits a done job again, whatever the audit switch says: holds the model (after the settle) for
  // the audit and gives it back.
  Task<VisitAuditRunOutcome> manual(QString id);
  // Mirrors every result of the signed-in account's jobs that the cloud does not hold yet.
  Task<void> sweepUnsynced();
  // Mirrors the job's result in the background.
  void startMirror(const QString& id);

 private:
  struct Life {};

  struct OwnerSettings {
    bool autoAudit = false;
    VisitAuditProfile profile;
  };
  // The settings of the job's owner (see above); none when the job is gone or they cannot be had.
  Task<std::optional<OwnerSettings>> _ownerSettings(QString id);
  Task<void> _syncResult(QString id);
  // Audits the visit against `profile` and keeps the result on it; false when the visit is gone.
  Task<bool> _auditAndKeep(QString id, VisitAuditProfile profile, GemmaEngine& engine);

  PipelineJobs& _jobs;
  Options _options;
  std::shared_ptr<Life> _life = std::make_shared<Life>();
};
