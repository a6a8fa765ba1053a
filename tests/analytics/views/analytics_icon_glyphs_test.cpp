// Every icon the Report tab names ("event_available_rounded", …) is drawn from a glyph that the
// bundled icon font holds. The font is cut at build time to the symbols the sources name; a name
// written with its style suffix once missed the cut, and the card showed the name's letters.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "analytics/views/analytics_kpi_cards.h"
#include "support/font_glyph_names.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_icon_glyphs_test {

TEST(AnalyticsIconGlyphs, EveryIconOfTheReportTabIsInTheBundledFont) {
  const std::optional<FontGlyphNames> font = FontGlyphNames::load(QStringLiteral(":/theme/icons/material-symbols-rounded.ttf"));
  ASSERT_TRUE(font.has_value());
  const QRegularExpression named(QStringLiteral(R"re("([a-z0-9_]+_rounded)")re"));
  QSet<QString> icons;
  QDirIterator files(QStringLiteral(DR_SOURCE_DIR "/src/app/analytics"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                     QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    for (const QRegularExpressionMatch& m : named.globalMatch(text)) icons.insert(m.captured(1));
  }
  for (const char* icon : {"event_available_rounded", "receipt_long_rounded", "account_balance_wallet_rounded"})
    EXPECT_TRUE(icons.contains(QString::fromLatin1(icon))) << icon << " is no longer named: the scan missed it";
  for (const QString& icon : icons) {
    const QString glyph = analyticsIconGlyphName(icon);
    EXPECT_TRUE(font->hasGlyph(glyph)) << icon.toStdString() << " draws " << glyph.toStdString()
                                       << ", which the bundled font lacks";
  }
}

}  // namespace analytics_icon_glyphs_test
