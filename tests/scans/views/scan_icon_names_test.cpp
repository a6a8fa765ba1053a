// Every icon of the scan screens draws the symbol its declaration names: each code point in the
// module's sources carries the glyph's name in a comment, and the bundled icon font gives that
// glyph that name. A code point copied from the wrong row of a chart shows another symbol without
// any error, so only the font itself can tell.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "support/font_glyph_names.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scan_icon_names_test {

TEST(ScanIconNames, EveryCodePointOfTheModuleIsTheGlyphItsCommentNames) {
  const std::optional<FontGlyphNames> font = FontGlyphNames::load(QStringLiteral(":/theme/icons/material-symbols-rounded.ttf"));
  ASSERT_TRUE(font.has_value());
  ASSERT_EQ(font->nameOf(0xE8B6), "search");  // the reader itself

  const QRegularExpression icon(QStringLiteral(R"(SymbolIcon\b[^{;]*\{\s*0x([0-9A-Fa-f]{4,5}))"));
  const QRegularExpression named(QStringLiteral(R"(//\s*([a-z0-9_]+)\s*$)"));
  int checked = 0;
  QDirIterator files(QStringLiteral(DR_SOURCE_DIR "/src/app/scans"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                     QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    int lineNumber = 0;
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine()).trimmed();
      ++lineNumber;
      const QRegularExpressionMatch match = icon.match(line);
      if (!match.hasMatch()) continue;
      const QString where = QStringLiteral("%1:%2").arg(path.section(QLatin1Char('/'), -2)).arg(lineNumber);
      const QRegularExpressionMatch comment = named.match(line);
      EXPECT_TRUE(comment.hasMatch()) << where.toStdString() << ": no glyph name in a comment";
      if (!comment.hasMatch()) continue;
      const char32_t codePoint = match.captured(1).toUInt(nullptr, 16);
      EXPECT_EQ(font->nameOf(codePoint).toStdString(), comment.captured(1).toStdString()) << where.toStdString();
      ++checked;
    }
  }
  EXPECT_GE(checked, 20);
}

}  // namespace scan_icon_names_test
