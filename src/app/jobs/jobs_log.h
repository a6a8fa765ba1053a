// Logging category of the on-device jobs: the job store, the pipeline, the language model, note
// signing and the corrections dictionary ("app.jobs"). No line holds patient text, a name or an
// identity number.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcJobs)
