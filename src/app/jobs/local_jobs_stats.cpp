/*
 * Counts a list's failed and stale jobs in one pass, against a moment the caller passes in, or
 * AppClock's for the process's own pipeline.
 */
#include "jobs/local_jobs_stats.h"

#include "base/time/app_clock.h"
#include "base/time/precise_date_time.h"
#include "jobs/local_pipeline_service.h"
#include "jobs/local_recording_job.h"

LocalJobsStats localJobsStatsAt(const QList<LocalRecordingJob>& jobs, const QDateTime& now) {
  const PreciseDateTime cutoff(now.addSecs(-86400));
  LocalJobsStats stats;
  for (const LocalRecordingJob& job : jobs) {
    // A failed job counts as failed however old it is; a noWords job is in neither figure.
    if (job.status == LocalJobStatus::failed) {
      ++stats.failed;
    } else if (job.status != LocalJobStatus::done && job.status != LocalJobStatus::noWords && job.createdAt < cutoff) {
      ++stats.stale;
    }
  }
  return stats;
}

LocalJobsStats currentLocalJobsStats() {
  return localJobsStatsAt(LocalPipelineService::instance().jobs.value(), AppClock::now());
}
