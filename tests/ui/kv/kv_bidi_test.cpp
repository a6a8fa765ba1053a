// Mixed-direction text: a label's paragraph takes its direction from its text, a line joined from
// isolated runs keeps its separators between them, and a line too long for its width loses its
// end in its own direction. Each case is read back from the laid-out text: the characters in the
// order their glyphs stand on screen, from left to right.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <utility>
#include <vector>

#include "base/text/bidi_text.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace kv_bidi_test {

namespace {

// The characters of `text` laid out on one line with `option`, by the position of their glyphs
// from left to right; the isolate controls, which take no room, are left out.
QString visualOrder(const QString& text, const QFont& font, QTextOption option) {
  option.setWrapMode(QTextOption::NoWrap);
  QTextLayout layout(text, font);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(100000);
  layout.endLayout();
  std::vector<std::pair<double, int>> placed;
  for (int i = 0; i < text.size(); ++i) {
    if (bidi_text::withoutControls(text.mid(i, 1)).isEmpty()) continue;
    const QList<QGlyphRun> runs = layout.glyphRuns(i, 1);
    if (runs.isEmpty() || runs.front().positions().isEmpty()) continue;
    placed.emplace_back(runs.front().positions().front().x(), i);
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QString out;
  for (const auto& [x, i] : placed) out += text.at(i);
  return out;
}

const QString kNumber = QStringLiteral("19800101-1234");

}  // namespace

TEST(KvBidi, ALabelReadsInTheDirectionOfItsOwnText) {
  const Qt::LayoutDirection rtl = Qt::RightToLeft, ltr = Qt::LeftToRight;
  struct Case {
    Qt::LayoutDirection ui;
    QString text;
    QString shown;  // left to right
    Qt::LayoutDirection paragraph;
  };
  const Case cases[] = {
      // Latin text in the Arabic interface keeps its punctuation and figures where they belong.
      {rtl, QStringLiteral("How many new patients this quarter?"), QStringLiteral("How many new patients this quarter?"), ltr},
      {rtl, QStringLiteral("42 nya patienter."), QStringLiteral("42 nya patienter."), ltr},
      {rtl, QStringLiteral("مرحبا: 3"), QStringLiteral("3 :ابحرم"), rtl},
      {ltr, QStringLiteral("مرحبا"), QStringLiteral("ابحرم"), rtl},
      {ltr, QStringLiteral("Hej!"), QStringLiteral("Hej!"), ltr},
      // No strong character: the interface's direction.
      {rtl, QStringLiteral("42"), QStringLiteral("42"), rtl},
      // Joined lines of isolated runs follow the interface; each run reads in its own direction.
      {rtl, bidi_text::joinIsolated({QStringLiteral("Anna Berg"), kNumber}, QStringLiteral(" · ")),
       kNumber + QStringLiteral(" · Anna Berg"), rtl},
      {ltr, bidi_text::joinIsolated({QStringLiteral("Anna Berg"), kNumber}, QStringLiteral(" · ")),
       QStringLiteral("Anna Berg · ") + kNumber, ltr},
      {rtl, bidi_text::joinIsolated({QStringLiteral("مرحبا"), QStringLiteral("anna@example.se")}, QStringLiteral(" · ")),
       QStringLiteral("anna@example.se · ابحرم"), rtl},
      {rtl, QStringLiteral(" · ") + bidi_text::isolated(kNumber), kNumber + QStringLiteral(" · "), rtl},
      {ltr, bidi_text::startingIn(rtl, QStringLiteral(" · ") + bidi_text::isolated(kNumber)), kNumber + QStringLiteral(" · "), rtl},
      {rtl, QStringLiteral("التسجيل: ") + bidi_text::isolated(QStringLiteral("2024-05-31 09.30.wav")),
       QStringLiteral("2024-05-31 09.30.wav :ليجستلا"), rtl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    KvLabel label({.text = c.text, .maxLines = 1});
    label.setLayoutDirection(c.ui);
    const QTextOption option = label.textOption();
    EXPECT_EQ(option.textDirection(), c.paragraph);
    EXPECT_EQ(visualOrder(c.text, label.font(), option), c.shown);
    // The line starts at the interface's leading edge whatever the text's direction.
    EXPECT_EQ(int(option.alignment() & (Qt::AlignLeft | Qt::AlignRight)), int(c.ui == rtl ? Qt::AlignRight : Qt::AlignLeft));
  }
}

// A checklist's row, a plan's segment: cut to a width, the line keeps its start and loses its end in
// reading order; the ellipsis ends the line on its own side (the right of a left-to-right line in
// the Arabic interface, the left of a right-to-left one), also when the cut falls inside a run of
// the other direction or inside an isolated part; and the line fits its width, so nothing is
// clipped at the edge it is aligned away from.
TEST(KvBidi, ALineTooLongLosesItsEndInItsOwnDirection) {
  const Qt::LayoutDirection rtl = Qt::RightToLeft, ltr = Qt::LeftToRight;
  const QString ellipsis(QChar(0x2026));
  struct Case {
    Qt::LayoutDirection ui;
    QString text;
    QString cutBefore;  // the width is that of the text up to here (the cut falls inside it)
    QString startSide;  // what stands at the start of the shown line, read left to right
  };
  const QString checklist = QStringLiteral("Försäkringskassan — journalunderlag • مضمن");
  const QString plan = bidi_text::joinIsolated({QStringLiteral("Plus"), QStringLiteral("ذكاء اصطناعي سحابي")},
                                               QStringLiteral(" · "));
  const Case cases[] = {
      // Left to right in the Arabic interface, cut in its Latin part and in its Arabic end.
      {rtl, checklist, QStringLiteral("Försäkringskassan — journal"), QStringLiteral("Försäkringskassan")},
      {rtl, QStringLiteral("Försäkringskassan • مضمن في التطبيق"), QStringLiteral("Försäkringskassan • مضمن في الت"),
       QStringLiteral("Försäkringskassan")},
      {ltr, checklist, QStringLiteral("Försäkringskassan — journal"), QStringLiteral("Försäkringskassan")},
      // Right to left, cut in its Latin end.
      {ltr, QStringLiteral("موعد مع Anna Berg-Lindqvist"), QStringLiteral("موعد مع Anna"), QStringLiteral("دعوم")},
      {rtl, QStringLiteral("موعد مع Anna Berg-Lindqvist"), QStringLiteral("موعد مع Anna"), QStringLiteral("دعوم")},
      // Isolated parts in the Arabic interface, cut inside the second.
      {rtl, plan, QStringLiteral("\u2068Plus\u2069 · \u2068ذكاء اصط"), QStringLiteral("Plus")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.text + QStringLiteral(" / ") + c.cutBefore).toStdString());
    KvLabel label({.text = c.text, .maxLines = 1});
    label.setLayoutDirection(c.ui);
    const QTextOption option = label.textOption();
    const QFont font = label.font();
    const int width = qCeil(kv_paint::lineWidth(c.cutBefore, font, option));
    ASSERT_LT(width, kv_paint::lineWidth(c.text, font, option));
    const QStringList lines = label.linesForWidth(width);
    ASSERT_EQ(lines.size(), 1);
    const QString shown = lines.first();
    EXPECT_LE(kv_paint::lineWidth(shown, font, option), width) << "fits, nothing clipped";
    // The start of the text in reading order, then the ellipsis.
    const QString kept = bidi_text::withoutControls(shown);
    ASSERT_TRUE(kept.endsWith(ellipsis)) << kept.toStdString();
    EXPECT_TRUE(bidi_text::withoutControls(c.text).startsWith(kept.chopped(1).trimmed())) << kept.toStdString();
    EXPECT_GT(kept.size(), 4) << "most of the room is used";
    // On screen: the start on the paragraph's leading side, the ellipsis on its trailing side.
    const QString onScreen = visualOrder(shown, font, option);
    if (option.textDirection() == Qt::LeftToRight) {
      EXPECT_TRUE(onScreen.startsWith(c.startSide)) << onScreen.toStdString();
      EXPECT_TRUE(onScreen.endsWith(ellipsis)) << onScreen.toStdString();
    } else {
      EXPECT_TRUE(onScreen.endsWith(c.startSide)) << onScreen.toStdString();
      EXPECT_TRUE(onScreen.startsWith(ellipsis)) << onScreen.toStdString();
    }
  }
  // Not even the ellipsis fits: nothing is shown.
  KvLabel tiny({.text = checklist, .maxLines = 1});
  EXPECT_EQ(kv_paint::elidedLine(checklist, tiny.font(), 1, tiny.textOption()), QString());
}

TEST(KvBidi, ClosingControlsEndWhatAPieceLeavesOpen) {
  const QString fsi(QChar(bidi_text::kFirstStrongIsolate)), pdi(QChar(bidi_text::kPopIsolate));
  const QString rle(QChar(0x202B)), pdf(QChar(bidi_text::kPopFormatting));
  struct Case {
    QString piece;
    QString closers;
  };
  const Case cases[] = {
      {QStringLiteral("plain"), QString()},
      {fsi + QStringLiteral("a") + pdi + QStringLiteral(" · ") + fsi + QStringLiteral("b"), pdi},
      {fsi + QStringLiteral("a") + rle + QStringLiteral("b"), pdf + pdi},
      {rle + QStringLiteral("a") + fsi + QStringLiteral("b") + pdf, pdi + pdf},  // a PDF inside an isolate closes nothing
      {fsi + rle + QStringLiteral("a") + pdi, QString()},                        // a PDI closes the embeddings inside it
      {pdi + pdf + QStringLiteral("a"), QString()},                              // closers of nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece.toStdString());
    EXPECT_EQ(bidi_text::closingControls(c.piece), c.closers);
  }
}

TEST(KvBidi, IsolatingLeavesEmptyPartsOutAndControlsCanBeDropped) {
  EXPECT_EQ(bidi_text::isolated(QString()), QString());
  const QString joined = bidi_text::joinIsolated({QStringLiteral("a"), QString(), QStringLiteral("b")}, QStringLiteral(" · "));
  EXPECT_EQ(joined, QStringLiteral("\u2068a\u2069 · \u2068b\u2069"));
  EXPECT_EQ(bidi_text::withoutControls(joined), QStringLiteral("a · b"));
  EXPECT_FALSE(bidi_text::firstStrong(joined).has_value()) << "isolated runs lend the line no direction";
}

}  // namespace kv_bidi_test
