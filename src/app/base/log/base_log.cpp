/*
 * Holds the one definition of the category the header declares.
 */
#include "base/log/base_log.h"

Q_LOGGING_CATEGORY(lcAsync, "app.async")
