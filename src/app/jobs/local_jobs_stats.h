// The compliance figures of the device's local job queue.
#pragma once

#include <QDateTime>
#include <QList>

#include "audits/compliance_stats.h"

struct LocalRecordingJob;

// Failed jobs, and stale ones: neither done nor failed, created strictly before now − 86,400 s
// (an exact duration, also across a clock change).
LocalJobsStats localJobsStatsAt(const QList<LocalRecordingJob>& jobs, const QDateTime& now);

// The figures of the process's local pipeline's jobs now.
LocalJobsStats currentLocalJobsStats();
