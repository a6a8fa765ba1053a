/*
 * Defines the logging category that the header declares for other sources.
 */
#include "analytics/analytics_log.h"

Q_LOGGING_CATEGORY(lcAnalytics, "app.analytics")
