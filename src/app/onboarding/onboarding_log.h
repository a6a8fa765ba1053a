// The logging category of the onboarding views and services ("app.onboarding").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOnboarding)
