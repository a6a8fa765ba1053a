// Logging category of the visit audit and the compliance report ("app.audits"); its debug lines are
// written by development builds only. No line holds patient text or a note.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAudits)
