// The printing plugin: shares a PDF from the module by offering it in a save dialog under the
// caller's file name and writing the bytes where the user chose. A cancelled dialog writes nothing.
//
// Method "sharePdf" on plugin_channels::kPrinting with {"bytes": bytes, "name": file name};
// answers true when the file was written, false when the dialog was cancelled, and the error
// "write-failed" when the file could not be written.
//
// Method "printDocument" with {"picture": bytes, "name": document name}: one page recorded with
// QPicture in points from the page's corner, offered in the print dialog with A4 proposed under
// that document name and drawn at the same scale on whatever paper is chosen. Answers true when
// printed, false when the dialog was cancelled, and the error "print-failed" when the printer (or
// the page) could not be used.
#pragma once

#include <QString>
#include <functional>

namespace engine {
class PluginRegistrar;
}

struct PrintingPluginOptions {
  // The platform's own file dialog; tests use Qt's, which they can fill in.
  bool nativeDialog = true;
  // The folder the dialog opens in. Default: the user's documents folder.
  std::function<QString()> startFolder;
  // A file the print dialog proposes to print into as PDF (tests pick it); none: the dialog's own
  // choice.
  QString printToFile;
};

void PrintingPluginRegisterWithOptions(engine::PluginRegistrar* registrar, PrintingPluginOptions options);
