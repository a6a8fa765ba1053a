/*
 * Defines the logging category that the header declares, once for the program.
 */
#include "recordings/recordings_log.h"

Q_LOGGING_CATEGORY(lcRecordings, "app.recordings")
