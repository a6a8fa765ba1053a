// Logging category of the shell ("app.shell"): its frame, the recorder pill and the live views. No
// line carries transcript text or a patient's name.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)
