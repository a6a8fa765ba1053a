/*
 * Pins the text helpers at their edges: word splitting, names and initials, clipping, chunking and
 * the light handling of HTML. Lengths are counted in UTF-16 units, as QString does, so the
 * clipping tests place a surrogate pair across the cut. The size limits of clipMiddle and
 * chunkText are not passed in; the inputs are built to sit exactly at them and one unit above.
 */
#include <gtest/gtest.h>

#include "base/text/text_fmt.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace text_fmt_test {

namespace {
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one surrogate pair
const QChar kEllipsis(0x2026);
}  // namespace

TEST(TextFmt, WordsNamesAndInitialsSplitAtEcmaWhiteSpace) {
  // No-break spaces, the narrow no-break space and the byte-order mark separate words; NEL does not.
  EXPECT_EQ(text_fmt::whitespaceWords(QString::fromUtf8("  Anna\u00A0Maria\u202FLind\uFEFF\tx\n")),
            (QStringList{"Anna", "Maria", "Lind", "x"}));
  // QChar::isSpace counts U+0085 as white space and U+FEFF as none, so a split built on it would
  // fail both here and above.
  EXPECT_EQ(text_fmt::whitespaceWords(QString::fromUtf8("a\u0085b")), QStringList{QString::fromUtf8("a\u0085b")});
  EXPECT_EQ(text_fmt::whitespaceWords(std::nullopt), QStringList{});
  EXPECT_EQ(text_fmt::whitespaceWords(QString(" \t ")), QStringList{});

  // The first word is the first name and the rest is joined with single spaces. Initials come from
  // the first two words, not from the first and last: "anna maria von lind" gives "AM". Without
  // words the result is "?".
  struct Case {
    QString text;
    NameParts parts;
    QString initials;
  } cases[] = {
      {"", {"", ""}, "?"},
      {"   ", {"", ""}, "?"},
      {"Anna", {"Anna", ""}, "A"},
      {" anna  maria\u00A0von   lind ", {"anna", "maria von lind"}, "AM"},
      {QString::fromUtf8("\u00e5sa \u00f6berg"), {QString::fromUtf8("\u00e5sa"), QString::fromUtf8("\u00f6berg")},
       QString::fromUtf8("\u00c5\u00d6")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_fmt::splitFullName(c.text), c.parts) << c.text.toStdString();
    EXPECT_EQ(text_fmt::initials(c.text), c.initials) << c.text.toStdString();
  }
}

// ellipsize adds its mark on top of the limit, while ellipsizeToLength counts it in: limit 5
// leaves 4 units, the fourth is the high half of the pair, so "abc" and the mark remain.
TEST(TextFmt, ClippingNeverSplitsASurrogatePair) {
  const QString text = "abc" + kEmoji + "de";  // units: a b c H L d e; unit 4 is the low half
  struct Case {
    QString actual;
    QString expected;
  } cases[] = {
      {text_fmt::clip(text, 4), "abc"},
      {text_fmt::clip(text, 5), "abc" + kEmoji},
      {text_fmt::clip(text, 3), "abc"},
      {text_fmt::clip(text, 7), text},
      {text_fmt::clip(text, 100), text},
      {text_fmt::clip(text, 0), ""},
      {text_fmt::ellipsize(text, 4), "abc" + QString(kEllipsis)},
      {text_fmt::ellipsize(text, 7), text},
      {text_fmt::ellipsizeToLength(text, 0), ""},
      {text_fmt::ellipsizeToLength(text, -3), ""},
      {text_fmt::ellipsizeToLength(text, 1), QString(kEllipsis)},
      {text_fmt::ellipsizeToLength(text, 5), "abc" + QString(kEllipsis)},
      {text_fmt::ellipsizeToLength(text, 6), "abc" + kEmoji + kEllipsis},
      {text_fmt::ellipsizeToLength(text, 7), text},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
  // Covers limits before, inside and after the pair, and beyond the 7 units of the text; dropping
  // half a pair may make the result shorter than the limit, never longer.
  for (int n = 0; n < 10; ++n) EXPECT_LE(text_fmt::ellipsizeToLength(text, n).size(), n);
}

TEST(TextFmt, ClipMiddleKeepsBothEnds) {
  const QString marker = QString::fromUtf8("\n[\u2026 avsnitt utel\u00e4mnat \u2026]\n");
  const QString exact(3200, 'x');
  EXPECT_EQ(text_fmt::clipMiddle(exact), exact);

  // One unit over the limit of 3200. The marker takes 25 units, which leaves 3175, halved and
  // rounded down to 1587 for each end; the result is 3199 units long.
  const QString longer = QString(1600, 'a') + QString(1601, 'b');
  const QString clipped = text_fmt::clipMiddle(longer);
  EXPECT_EQ(clipped, QString(1587, 'a') + marker + QString(1587, 'b'));

  // A pair straddling either cut is dropped rather than split.
  const QString pairs = QString(1586, 'a') + kEmoji + QString(1630, 'm') + kEmoji + QString(1586, 'z');
  // Both cuts of 1587 units fall between the halves of an emoji, so each end shrinks to 1586.
  const QString result = text_fmt::clipMiddle(pairs);
  EXPECT_EQ(result, QString(1586, 'a') + marker + QString(1586, 'z'));
}

TEST(TextFmt, ChunkTextCutsAtWhiteSpaceRuns) {
  const QString a(1000, 'a'), b(1000, 'b');
  // The limit is 1800 units: 900 + 1 + 899 fits, 900 + 1 + 900 does not. The white space at a cut
  // is dropped. A longer word is kept whole, but a text of white space alone is cut by length into
  // 1800 and 200.
  struct Case {
    const char* name;
    QString text;
    QStringList chunks;
  } cases[] = {
      {"empty", "", {}},
      {"two short words", "x y", {"x y"}},
      {"two long words", a + " " + b, {a, b}},
      {"fits exactly", QString(900, 'a') + " " + QString(899, 'b'), {QString(900, 'a') + " " + QString(899, 'b')}},
      {"one unit over", QString(900, 'a') + " " + QString(900, 'b'), {QString(900, 'a'), QString(900, 'b')}},
      {"overlong word stands alone", "x " + QString(2000, 'w') + " y", {"x", QString(2000, 'w'), "y"}},
      {"no-break space is white space", a + QString::fromUtf8("\u00A0") + b, {a, b}},
      {"white space only", QString(2000, ' '), {QString(1800, ' '), QString(200, ' ')}},
  };
  for (const auto& c : cases) EXPECT_EQ(text_fmt::chunkText(c.text), c.chunks) << c.name;
}

TEST(TextFmt, HtmlDetectionUsesAsciiCaseAndWordBoundaries) {
  // A tag name must end at a word boundary: "<pre>" and "<p_x>" go on with word characters after
  // the p and so do not count as "<p". Unicode case folding would turn the long s into s and
  // wrongly accept the last tag.
  struct Case {
    const char* text;
    bool html;
  } cases[] = {
      {"<p>Hej</p>", true},
      {"  \n<DIV class='x'>", true},
      {"text then <b>bold</b>", true},
      {"<br/>", true},
      {"<h3>Rubrik", true},
      {"<StRoNg>", true},
      {"<p\u00e9", true},  // é is no word character, so a boundary follows the p
      {"<h7>", false},
      {"<pre>", false},
      {"<p_x>", false},
      {"<table>", false},
      {"a < b", false},
      {"<\u017Ftrong>", false},  // long s is not an upper- or lower-case s here
      {"plain text", false},
  };
  for (const auto& c : cases) EXPECT_EQ(text_fmt::looksLikeHtml(QString::fromUtf8(c.text)), c.html) << c.text;
}

TEST(TextFmt, HtmlCleanupAndPendingTail) {
  // Something must stand between the brackets for a tag, so "<>" stays; a tag may run over a line
  // break, as the next case shows.
  EXPECT_EQ(text_fmt::stripHtmlTags("<p>Hej <b>du</b></p>\n<br/>x <> y"), "Hej du\nx <> y");
  EXPECT_EQ(text_fmt::stripHtmlTags("<a\nhref='x'>länk</a>"), "länk");
  // The line feeds go, but the carriage return stays.
  EXPECT_EQ(text_fmt::normalizeHtmlInline("<p>a</p>\n<p>b</p>\r\n"), "<p>a</p><p>b</p>\r");
  EXPECT_EQ(text_fmt::splitPendingTailText("hello there"), (PendingTailTextParts{"hello there", ""}));
}

}  // namespace text_fmt_test
