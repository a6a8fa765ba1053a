// Logging category of the cloud recordings ("app.recordings"). No line holds a transcript, a
// summary, a patient's name or identity number; recordings are named by their file name only.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRecordings)
