// The highlighted transcript: which passages are tinted (and how strongly), where the anchor of the
// selected mark stands, and what becomes of the anchor when the page rebuilds the view.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include "recordings/views/highlighted_transcript_text.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace highlighted_transcript_text_test {

namespace {

// "Karies på 16 mesialt. Fyllning 36 ocklusalt. Krona på 21."
const QString kText = QStringLiteral("Karies på 16 mesialt. Fyllning 36 ocklusalt. Krona på 21.");

TranscriptMark mark(int fdi, FindingType type, const QString& sentence, int start, int end) {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = type;
  m.sentence = sentence;
  m.start = start;
  m.end = end;
  return m;
}

// A mark over the passage of `kText` that starts with `phrase`.
TranscriptMark markAt(int fdi, FindingType type, const QString& phrase) {
  const int start = int(kText.indexOf(phrase));
  return mark(fdi, type, phrase, start, start + int(phrase.size()));
}

const TranscriptMark kCaries = markAt(16, FindingType::caries, QStringLiteral("Karies på 16 mesialt."));
const TranscriptMark kFilling = markAt(36, FindingType::restoration, QStringLiteral("Fyllning 36 ocklusalt."));
const TranscriptMark kCrown = markAt(21, FindingType::crown, QStringLiteral("Krona på 21."));
// Overlaps the caries mark from its middle into the filling mark.
const TranscriptMark kOverlap = markAt(17, FindingType::watch, QStringLiteral("16 mesialt. Fyllning"));

enum class Tint { none, other, selected };

// The tint of every character of the view's document.
QList<Tint> tints(const HighlightedTranscriptText& view) {
  QList<Tint> out;
  QTextDocument* doc = view.document();
  QTextCursor cursor(doc);
  for (int i = 0; i < kText.size(); ++i) {
    cursor.setPosition(i + 1);  // the format of the character before the cursor
    const QTextCharFormat format = cursor.charFormat();
    if (!format.hasProperty(QTextFormat::BackgroundBrush)) {
      out.append(Tint::none);
      continue;
    }
    const double alpha = format.background().color().alphaF();
    if (qAbs(alpha - HighlightedTranscriptText::kSelectedOpacity) < 0.01 &&
        format.fontWeight() == HighlightedTranscriptText::kSelectedWeight) {
      out.append(Tint::selected);
    } else if (qAbs(alpha - HighlightedTranscriptText::kOtherOpacity) < 0.01 && format.fontWeight() < 600) {
      out.append(Tint::other);
    } else {
      ADD_FAILURE() << "unexpected tint at " << i << ": alpha " << alpha << " weight " << format.fontWeight();
      out.append(Tint::none);
    }
  }
  return out;
}

QList<Tint> expected(const QList<std::pair<TranscriptMark, Tint>>& tinted) {
  QList<Tint> out(kText.size(), Tint::none);
  for (const auto& [m, tint] : tinted)
    for (int i = m.start; i < m.end; ++i) out[i] = tint;
  return out;
}

TEST(HighlightedTranscriptText, TintsTheUsablePassages) {
  TranscriptMark stale = kFilling;
  stale.sentence = QStringLiteral("Fyllning 37 ocklusalt.");  // the text was corrected since
  TranscriptMark outside = kCrown;
  outside.start = int(kText.size()) - 3;
  outside.end = int(kText.size()) + 9;
  const QString cariesKey = kCaries.key();
  const QString overlapKey = kOverlap.key();

  struct Case {
    const char* name;
    QList<TranscriptMark> marks;
    std::optional<QString> selected;
    QList<std::pair<TranscriptMark, Tint>> tinted;
    bool anchor;
  };
  const Case cases[] = {
      {"no marks: plain text", {}, std::nullopt, {}, false},
      {"marks outside the text: plain text", {outside}, cariesKey, {}, false},
      {"selected mark strong, others light",
       {kCaries, kFilling, kCrown},
       cariesKey,
       {{kCaries, Tint::selected}, {kFilling, Tint::other}, {kCrown, Tint::other}},
       true},
      {"offsets that no longer cut the sentence", {kCaries, stale}, std::nullopt, {{kCaries, Tint::other}}, false},
      {"overlap, none selected: the first wins",
       {kOverlap, kCaries, kFilling},
       std::nullopt,
       {{kCaries, Tint::other}, {kFilling, Tint::other}},
       false},
      {"overlap: the selected one wins", {kCaries, kOverlap, kFilling}, overlapKey, {{kOverlap, Tint::selected}}, true},
      {"selected key without a usable range: all light, no anchor",
       {kCaries, stale, kCrown},
       stale.key(),
       {{kCaries, Tint::other}, {kCrown, Tint::other}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = std::make_shared<TranscriptAnchorKey>();
    HighlightedTranscriptText view({.text = kText, .marks = c.marks, .selectedKey = c.selected, .anchorKey = key});
    view.resize(300, 200);
    EXPECT_EQ(view.toPlainText(), kText);
    EXPECT_EQ(tints(view), expected(c.tinted));
    EXPECT_EQ(key->currentAnchor() != nullptr, c.anchor);
    if (c.anchor) {
      const TranscriptMark& selected = c.tinted.front().first;
      EXPECT_EQ(view.anchorOffset(), selected.start);
      EXPECT_EQ(key->currentAnchor()->size(), QSize(0, 0));
    } else {
      EXPECT_EQ(view.anchorOffset(), -1);
    }
  }
}

TEST(HighlightedTranscriptText, KeepsItsAnchorUntilTheKeyChanges) {
  auto first = std::make_shared<TranscriptAnchorKey>();
  const QList<TranscriptMark> marks{kCaries, kFilling};
  HighlightedTranscriptText view({.text = kText, .marks = marks, .selectedKey = kCaries.key(), .anchorKey = first});
  view.resize(240, 200);
  view.show();
  const QPointer<QWidget> anchor = first->currentAnchor();
  ASSERT_TRUE(anchor);
  const QPoint atCaries = anchor->pos();

  // Another mark selected with the same key: the same anchor, moved to the new passage.
  view.setProps({.text = kText, .marks = marks, .selectedKey = kFilling.key(), .anchorKey = first});
  EXPECT_EQ(first->currentAnchor(), anchor.data());
  EXPECT_EQ(view.anchorOffset(), kFilling.start);
  EXPECT_NE(anchor->pos(), atCaries);

  // Nothing selected: no anchor to scroll to, and it comes back when a mark is selected again.
  view.setProps({.text = kText, .marks = marks, .selectedKey = std::nullopt, .anchorKey = first});
  EXPECT_EQ(first->currentAnchor(), nullptr);
  view.setProps({.text = kText, .marks = marks, .selectedKey = kCaries.key(), .anchorKey = first});
  EXPECT_EQ(first->currentAnchor(), anchor.data());

  // A new key replaces the anchor; the old key finds nothing any more.
  auto second = std::make_shared<TranscriptAnchorKey>();
  view.setProps({.text = kText, .marks = marks, .selectedKey = kCaries.key(), .anchorKey = second});
  EXPECT_FALSE(anchor);
  EXPECT_EQ(first->currentAnchor(), nullptr);
  ASSERT_NE(second->currentAnchor(), nullptr);
  EXPECT_EQ(second->currentAnchor(), view.anchorChild());
}

TEST(HighlightedTranscriptText, GrowsWithItsTextAndKeepsOffsetsAcrossLineBreaks) {
  const QString text = QStringLiteral("Hej.\nJa. Karies på 16 mesialt. Tack.\n\nHej då.");
  const QString sentence = QStringLiteral("Karies på 16 mesialt.");
  const int start = int(text.indexOf(sentence));
  const TranscriptMark caries = mark(16, FindingType::caries, sentence, start, start + int(sentence.size()));
  auto key = std::make_shared<TranscriptAnchorKey>();
  HighlightedTranscriptText view({.text = text,
                                  .marks = {caries},
                                  .selectedKey = caries.key(),
                                  .anchorKey = key});
  EXPECT_EQ(view.toPlainText(), text);
  // The format of the character before each position: the mark's first and last are tinted, their
  // neighbours are not.
  const auto tinted = [&](int position) {
    QTextCursor cursor(view.document());
    cursor.setPosition(position);
    return cursor.charFormat().hasProperty(QTextFormat::BackgroundBrush);
  };
  EXPECT_FALSE(tinted(start));
  EXPECT_TRUE(tinted(start + 1));
  EXPECT_TRUE(tinted(start + int(sentence.size())));
  EXPECT_FALSE(tinted(start + int(sentence.size()) + 1));
  EXPECT_GT(view.heightForWidth(120), view.heightForWidth(600));
}

}  // namespace

}  // namespace highlighted_transcript_text_test
