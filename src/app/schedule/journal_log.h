// Logging category of the bridge to the outside journal system ("app.journal"): deliveries,
// receipts, the bridge's reads and the upload metadata. No line holds an answer body, a summary,
// a patient's name or identity number, or a template text.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcJournal)
