#include "audits/audits_log.h"

Q_LOGGING_CATEGORY(lcAudits, "app.audits")
