// Logging category of the on-device jobs: the pipeline, the language model and the corrections.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcJobs)
