#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>

#include "audits/views/audit_texts.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace audit_texts_test {

namespace {

// The middle of the glyph of the character at `index` as the line shows it.
qreal centreOf(const QTextLine& line, int index) {
  const QList<QGlyphRun> runs = line.glyphRuns(index, 1);
  EXPECT_EQ(runs.size(), 1);
  return runs.isEmpty() ? 0 : runs.front().boundingRect().center().x();
}

}  // namespace

TEST(AuditTexts, AFileNameInArabicReadsLeftToRightWithItsDotInFront) {
  for (const AuditText* text : {&audit_texts::importMarkdown, &audit_texts::cardExplanation}) {
    const QString arabic = text->inLanguage(QStringLiteral("ar"));
    SCOPED_TRACE(arabic.toStdString());
    const int md = static_cast<int>(arabic.indexOf(QStringLiteral(".md"))) + 1;
    ASSERT_GT(md, 0);
    QTextLayout layout(arabic, QFont());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    EXPECT_LT(centreOf(line, md - 1), centreOf(line, md)) << "the dot left of the m";
    EXPECT_LT(centreOf(line, md), centreOf(line, md + 1)) << "the m left of the d";
  }
}

}  // namespace audit_texts_test
