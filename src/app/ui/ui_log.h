// Logging category of the UI layer: theme, fonts, pages and shared views.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUi)
