/*
 * Defines the category once; other sources see only its declaration.
 */
#include "forms/forms_log.h"

Q_LOGGING_CATEGORY(lcForms, "app.forms")
