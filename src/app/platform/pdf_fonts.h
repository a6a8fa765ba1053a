// The fonts of every PDF the application writes: Noto Sans in four faces, bundled as resources.
#pragma once

#include <QFont>

#include "base/async/task.h"

struct PdfTheme {
  QFont base;
  QFont bold;
  QFont italic;
  QFont boldItalic;
};

namespace pdf_fonts {

// Loads the four faces one after another (once per process) and gives the theme. Fails with
// AppException naming the face when one cannot be loaded.
Task<PdfTheme> loadPdfTheme();

}  // namespace pdf_fonts
