#include "jobs/job_owners.h"

#include <algorithm>
#include <vector>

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
  // Looked through without a copy of the list (it is shared with the store's last write).
  const QList<LocalRecordingJob>& listed = jobs;
  if (std::all_of(listed.cbegin(), listed.cend(), [](const LocalRecordingJob& job) { return job.ownerUid.has_value(); }))
    return false;
  bool claimed = false;
  for (LocalRecordingJob& job : jobs) {
    if (job.ownerUid) continue;
    job.ownerUid = job.signedByUid && !job.signedByUid->isEmpty() ? job.signedByUid : account;
    claimed = true;
  }
  return claimed;
}

QList<LocalRecordingJob> listFor(const QList<LocalRecordingJob>& jobs, const std::optional<QString>& account) {
  // Ordered by their places, then each job copied once into its place: a job is large, and a list
  // of a year of visits is made at every change of one.
  std::vector<qsizetype> order;
  order.reserve(size_t(jobs.size()));
  for (qsizetype i = 0; i < jobs.size(); ++i)
    if (belongsTo(jobs[i], account)) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&jobs](qsizetype a, qsizetype b) { return jobs[b].createdAt < jobs[a].createdAt; });
  QList<LocalRecordingJob> listed;
  listed.reserve(qsizetype(order.size()));
  for (const qsizetype i : order) listed.append(jobs[i]);
  return listed;
}

}  // namespace job_owners
