/*
 * Defines the logging category of the scan code, which logging rules address as "app.scans".
 */
#include "scans/scans_log.h"

Q_LOGGING_CATEGORY(lcScans, "app.scans")
