// Logging category of the analytics screen's data access ("app.analytics"). No line holds a
// question that was asked, a token or patient text.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAnalytics)
