/*
 * Holds the single definition behind the logging category the header declares.
 */
#include "shell/shell_log.h"

Q_LOGGING_CATEGORY(lcShell, "app.shell")
