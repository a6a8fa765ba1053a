/*
 * Defines the category object once for all files including the header.
 */
#include "jobs/jobs_log.h"

Q_LOGGING_CATEGORY(lcJobs, "app.jobs")
