// Logging category of the cloud layer: sign-in, HTTP, database, functions and storage.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)
