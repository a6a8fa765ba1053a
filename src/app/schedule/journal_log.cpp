/*
 * Defines the single category object behind the declaration in the header.
 */
#include "schedule/journal_log.h"

Q_LOGGING_CATEGORY(lcJournal, "app.journal")
