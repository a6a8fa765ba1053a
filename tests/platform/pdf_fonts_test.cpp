#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>

#include "base/files/module_folder.h"
#include "platform/pdf_fonts.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace pdf_fonts_test {

TEST(PdfFonts, TheFourNotoSansFacesAreBundledAndLoaded) {
  for (const char* file : {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoSans-Italic.ttf", "NotoSans-BoldItalic.ttf"}) {
    const QString path = moduleDataFile(QStringLiteral("fonts/") + QString::fromLatin1(file));
    ASSERT_FALSE(path.isEmpty()) << file;
    QRawFont raw(path, 12);
    ASSERT_TRUE(raw.isValid()) << file;
    EXPECT_EQ(raw.familyName(), "Noto Sans") << file;
  }

  const PdfTheme theme = runTask(pdf_fonts::loadPdfTheme());
  struct Face {
    const QFont& font;
    bool bold;
    bool italic;
  };
  for (const Face& f : {Face{theme.base, false, false}, Face{theme.bold, true, false}, Face{theme.italic, false, true},
                        Face{theme.boldItalic, true, true}}) {
    EXPECT_EQ(f.font.family(), "Noto Sans");
    EXPECT_EQ(f.font.bold(), f.bold);
    EXPECT_EQ(f.font.italic(), f.italic);
    const QFontInfo info(f.font);
    EXPECT_EQ(info.family(), "Noto Sans");
    EXPECT_EQ(info.bold(), f.bold);
    EXPECT_EQ(info.italic(), f.italic);
  }
  // A second export loads nothing again and gets the same faces.
  const PdfTheme again = runTask(pdf_fonts::loadPdfTheme());
  EXPECT_EQ(again.boldItalic, theme.boldItalic);
}

}  // namespace pdf_fonts_test
