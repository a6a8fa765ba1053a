// The host's printing facility as the module sees it: PDF documents handed to the platform for
// sharing (on the desktop a save dialog that offers the caller's file name), and pages printed
// through the platform's print dialog.
#pragma once

#include <QByteArray>
#include <QString>

#include "base/async/task.h"

namespace printing {

inline constexpr const char* kShareMethod = "sharePdf";
inline constexpr const char* kPrintMethod = "printDocument";

// Hands the PDF file to the host's share operation under `fileName`. Completes when the host has
// dealt with it: true when the document was kept, false when the user cancelled. Fails with
// PlatformException when the host could not keep it and MissingPluginException when nobody answers.
Task<bool> sharePdf(QByteArray bytes, QString fileName);

// Opens the host's print dialog for one A4 page under the document name `name`; `picture` is the
// page recorded with QPicture in points from the page's top-left corner. The page is drawn at that
// scale whatever paper the user picks. True when it was printed, false when the dialog was
// cancelled; PlatformException when the printer could not be started.
Task<bool> printDocument(QByteArray picture, QString name);

}  // namespace printing
