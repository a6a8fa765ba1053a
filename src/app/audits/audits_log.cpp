#include "audits/audits_log.h"

// Debug lines (the compliance report's reads that failed and show as unavailable, the audit
// settings' slow reads) are for development builds; a release build writes from info up unless the
// logging rules ask for more.
#ifdef NDEBUG
Q_LOGGING_CATEGORY(lcAudits, "app.audits", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcAudits, "app.audits")
#endif
