// Logging category of the scanned-documents screens ("app.scans"). No line holds a recognised text,
// a download address or a signed upload address: they carry patient data or access tokens.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcScans)
