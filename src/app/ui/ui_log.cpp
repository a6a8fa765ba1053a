/*
 * Defines the logging category app.ui that the header declares.
 */
#include "ui/ui_log.h"

Q_LOGGING_CATEGORY(lcUi, "app.ui")
