// Logging category of the chart ("app.odontogram"). No line holds a personal identity number, an
// utterance or a note: findings are named by id, tooth and type only.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOdontogram)
