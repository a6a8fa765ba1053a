#include "jobs/job_owners.h"

#include <algorithm>

namespace job_owners {

bool ownerUnreadable(const LocalRecordingJob& job) { return job.ownerUid && job.ownerUid->isEmpty(); }

bool belongsTo(const LocalRecordingJob& job, const std::optional<QString>& account) {
  return !ownerUnreadable(job) && job.ownerUid == account;
}

bool isAccountsRecording(const std::optional<QString>& owner, const std::optional<QString>& account) {
  return !owner || owner == account;
}

bool claimUnowned(QList<LocalRecordingJob>& jobs, const std::optional<QString>& account) {
  if (!account) return false;
  bool claimed = false;
  for (LocalRecordingJob& job : jobs) {
    if (job.ownerUid) continue;
    job.ownerUid = job.signedByUid && !job.signedByUid->isEmpty() ? job.signedByUid : account;
    claimed = true;
  }
  return claimed;
}

QList<LocalRecordingJob> listFor(const QList<LocalRecordingJob>& jobs, const std::optional<QString>& account) {
  QList<LocalRecordingJob> listed;
  for (const LocalRecordingJob& job : jobs)
    if (belongsTo(job, account)) listed.append(job);
  std::stable_sort(listed.begin(), listed.end(),
                   [](const LocalRecordingJob& a, const LocalRecordingJob& b) { return b.createdAt < a.createdAt; });
  return listed;
}

}  // namespace job_owners
