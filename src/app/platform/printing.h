// The host's printing facility as the module sees it: PDF documents handed to the platform for
// sharing (on the desktop a save dialog that offers the caller's file name).
#pragma once

#include <QByteArray>
#include <QString>

#include "base/async/task.h"

namespace printing {

inline constexpr const char* kShareMethod = "sharePdf";

// Hands the PDF file to the host's share operation under `fileName`. Completes when the host has
// dealt with it: true when the document was kept, false when the user cancelled. Fails with
// PlatformException when the host could not keep it and MissingPluginException when nobody answers.
Task<bool> sharePdf(QByteArray bytes, QString fileName);

}  // namespace printing
