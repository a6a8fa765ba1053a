// Logging category of the visit audit ("app.audits"). No line holds patient text or a note.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAudits)
