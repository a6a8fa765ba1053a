/*
 * Builds the PDF theme from font files in the module's data folder. Each file is registered with
 * Qt's font database, which yields a family name, and a QFont is then made from that family with
 * its weight and slant.
 */
#include "platform/pdf_fonts.h"

#include <QFontDatabase>
#include <QHash>

#include "base/errors/app_exception.h"
#include "base/files/module_folder.h"

namespace pdf_fonts {
namespace {

// Registers a bundled face once and gives its family.
QString loadFace(const QString& fileName) {
  // The cache has no lock, so calls must not overlap across threads.
  static QHash<QString, QString> loaded;  // file name → family
  if (auto it = loaded.constFind(fileName); it != loaded.constEnd()) return *it;
  const QString path = moduleDataFile(QStringLiteral("fonts/") + fileName);
  if (path.isEmpty()) {
    throw AppException(QStringLiteral("PDF font %1 is missing from %2")
                           .arg(fileName, moduleDataFolders().join(QStringLiteral(", "))));
  }
  const int id = QFontDatabase::addApplicationFont(path);
  // addApplicationFont gives -1 on failure; that becomes an empty list, so both failures meet in
  // one check.
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) throw AppException(QStringLiteral("PDF font %1 could not be loaded").arg(fileName));
  // Reached on success alone, so a face that failed is tried again next time.
  loaded.insert(fileName, families.first());
  return families.first();
}

QFont face(const QString& fileName, QFont::Weight weight, bool italic) {
  QFont font(loadFace(fileName));
  font.setWeight(weight);
  font.setItalic(italic);
  return font;
}

}  // namespace

Task<PdfTheme> loadPdfTheme() {
  PdfTheme theme;
  theme.base = face(QStringLiteral("NotoSans-Regular.ttf"), QFont::Normal, false);
  theme.bold = face(QStringLiteral("NotoSans-Bold.ttf"), QFont::Bold, false);
  theme.italic = face(QStringLiteral("NotoSans-Italic.ttf"), QFont::Normal, true);
  theme.boldItalic = face(QStringLiteral("NotoSans-BoldItalic.ttf"), QFont::Bold, true);
  co_return theme;
}

}  // namespace pdf_fonts
