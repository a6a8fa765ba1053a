/*
 * Defines the category object that the header's declaration refers to.
 */
#include "schedule/schedule_log.h"

Q_LOGGING_CATEGORY(lcSchedule, "app.schedule")
