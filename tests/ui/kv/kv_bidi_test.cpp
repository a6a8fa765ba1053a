// Mixed-direction text: a label's paragraph takes its direction from its text, and a line joined
// from isolated runs keeps its separators between them. Each case is read back from the laid-out
// text: the characters in the order their glyphs stand on screen, from left to right.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "base/text/bidi_text.h"
#include "ui/kv/kv_label.h"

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

TEST(KvBidi, IsolatingLeavesEmptyPartsOutAndControlsCanBeDropped) {
  EXPECT_EQ(bidi_text::isolated(QString()), QString());
  const QString joined = bidi_text::joinIsolated({QStringLiteral("a"), QString(), QStringLiteral("b")}, QStringLiteral(" · "));
  EXPECT_EQ(joined, QStringLiteral("\u2068a\u2069 · \u2068b\u2069"));
  EXPECT_EQ(bidi_text::withoutControls(joined), QStringLiteral("a · b"));
  EXPECT_FALSE(bidi_text::firstStrong(joined).has_value()) << "isolated runs lend the line no direction";
}

}  // namespace kv_bidi_test
