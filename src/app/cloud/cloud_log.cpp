/*
 * Defines the shared category once, under the name that logging rules filter by.
 */
#include "cloud/cloud_log.h"

Q_LOGGING_CATEGORY(lcCloud, "app.cloud")
