/*
 * Defines the chart's logging category, which the header only declares.
 */
#include "odontogram/odontogram_log.h"

Q_LOGGING_CATEGORY(lcOdontogram, "app.odontogram")
