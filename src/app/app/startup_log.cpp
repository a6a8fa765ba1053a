/*
 * Defines the logging category that the start-up code writes to.
 */
#include "app/startup_log.h"

Q_LOGGING_CATEGORY(lcStartup, "app.startup")
