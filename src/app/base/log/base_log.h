// Logging categories of the base layer. Enable or mute them with QT_LOGGING_RULES
// (for example "app.async.debug=false").
#pragma once

#include <QLoggingCategory>

// Started tasks and streams: failures that escaped their owner.
Q_DECLARE_LOGGING_CATEGORY(lcAsync)
