// The cloud copy of visit audit results under the signed-in user's clinic. A result that was not
// copied keeps its job's `auditSyncedAt` empty, and the pipeline tries again at the next start.
#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "audits/visit_audit_records.h"
#include "base/async/task.h"

class VisitAuditRepo {
 public:
  using ErrorCallback = std::function<void(std::exception_ptr)>;

  virtual ~VisitAuditRepo() = default;

  // True when the result was written for the job; false when nobody is signed in or the write
  // failed. A failure goes to `onError` and is never thrown.
  virtual Task<bool> mirrorCurrentUserResultBestEffort(QString jobId, VisitAuditResult result,
                                                       ErrorCallback onError) = 0;
};

// Stands in while this build writes no audit results to the cloud: nothing is copied, so every
// result stays due for the next start.
class UncopiedVisitAuditRepo final : public VisitAuditRepo {
 public:
  Task<bool> mirrorCurrentUserResultBestEffort(QString, VisitAuditResult, ErrorCallback) override { co_return false; }
};
