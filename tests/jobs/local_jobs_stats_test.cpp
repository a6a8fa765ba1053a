#include <gtest/gtest.h>

#include "jobs/local_jobs_stats.h"
#include "jobs/local_recording_job.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace local_jobs_stats_test {

TEST(LocalJobsStats, StaleMeansUnfinishedAndCreatedMoreThan86400SecondsAgo) {
  // The day before the spring clock change had 23 hours: the cut-off is an exact duration, not
  // the same clock time on the day before.
  ScopedTimeZone tz("Europe/Stockholm");
  const QDateTime now(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime);
  const PreciseDateTime cutoff(QDateTime(QDate(2024, 3, 30), QTime(11, 0), Qt::LocalTime));
  ASSERT_EQ(cutoff.dateTime().secsTo(now), 86400);

  const auto job = [](LocalJobStatus status, PreciseDateTime createdAt) {
    LocalRecordingJob j;
    j.status = status;
    j.createdAt = createdAt;
    return j;
  };
  const PreciseDateTime twoDaysAgo(now.addDays(-2));
  const QList<LocalRecordingJob> jobs{
      job(LocalJobStatus::queued, cutoff.addMicros(-1)),     // stale
      job(LocalJobStatus::correcting, cutoff),               // exactly 24 hours: not yet
      job(LocalJobStatus::summarizing, PreciseDateTime(QDateTime(QDate(2024, 3, 30), QTime(11, 30), Qt::LocalTime))),
      job(LocalJobStatus::auditing, twoDaysAgo),             // stale
      job(LocalJobStatus::done, twoDaysAgo),                 // finished
      job(LocalJobStatus::failed, twoDaysAgo),               // failed, not stale
      job(LocalJobStatus::failed, PreciseDateTime(now)),     // failed however new
      job(LocalJobStatus::queued, PreciseDateTime(now)),
  };
  EXPECT_EQ(localJobsStatsAt(jobs, now), (LocalJobsStats{2, 2}));
  EXPECT_EQ(localJobsStatsAt({}, now), (LocalJobsStats{0, 0}));
}

}  // namespace local_jobs_stats_test
