/*
 * Checks how long text is cut into pieces under a length limit. Sentences are packed into chunks,
 * and one that is too long is sliced; turn lines and larger texts are only grouped, never cut.
 * Lengths count UTF-16 units and include the separators between joined parts, so the cases sit
 * right at the limits.
 */
#include "jobs/text_chunker.h"

#include <gtest/gtest.h>

// The file's own names, apart from those of the files compiled in one batch with it.
namespace text_chunker_test {

namespace {

struct SentenceCase {
  const char* name;
  QString text;
  qsizetype max;
  QStringList expected;
};

TEST(TextChunkerTest, ChunkBySentencePacksSentencesAndSlicesOverlongOnes) {
  // Exactly 12,000 units with its full stop, so the slices are 5000, 5000 and 2000.
  const QString sentence12000 = QString(11999, u'a') + u'.';
  // Two UTF-16 units. In "abc", emoji, "d" a cut at 4 would fall between them, so the first slice
  // stops at 3.
  const QString emoji = QString::fromUtf16(u"\U0001F600");
  const SentenceCase cases[] = {
      {"one 12,000-character sentence", sentence12000, 5000,
       {sentence12000.mid(0, 5000), sentence12000.mid(5000, 5000), sentence12000.mid(10000)}},
      {"blank text is its own chunk", QStringLiteral("   "), 5000, {QStringLiteral("   ")}},
      {"empty text is its own chunk", QString(), 5000, {QString()}},
      {"packs whole sentences", QStringLiteral("Aaaa. Bbbb. Cccc."), 11,
       {QStringLiteral("Aaaa. Bbbb."), QStringLiteral("Cccc.")}},
      {"breaks only after an end followed by white space", QStringLiteral("3.5 mm! Ja? Nej"), 8,
       {QStringLiteral("3.5 mm!"), QStringLiteral("Ja? Nej")}},
      {"line breaks and runs of white space", QStringLiteral("Hej.\n\n  Då."), 4,
       {QStringLiteral("Hej."), QStringLiteral("Då.")}},
      {"the buffer goes out before an overlong sentence", QStringLiteral("Kort. xxxxxxxxxxxx. Sist."), 10,
       {QStringLiteral("Kort."), QStringLiteral("xxxxxxxxxx"), QStringLiteral("xx."), QStringLiteral("Sist.")}},
      {"a slice never splits a surrogate pair", QStringLiteral("abc") + emoji + QStringLiteral("d"), 4,
       {QStringLiteral("abc"), emoji + QStringLiteral("d")}},
  };
  // After slicing, packing starts afresh: "xx." and "Sist." would fit 10 together (3 + 1 + 5 = 9)
  // but stay apart.
  for (const SentenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_chunker::chunkBySentence(c.text, c.max), c.expected);
  }
}

QList<qsizetype> groupSizes(const QList<QStringList>& groups) {
  QList<qsizetype> sizes;
  for (const QStringList& g : groups) sizes << g.size();
  return sizes;
}

TEST(TextChunkerTest, GroupsCountTheirSeparatorsAgainstTheLimit) {
  const QString line1200(1200, u'x');
  // 1200 + 1 + 1200 = 2401 fits 2500; a third line would not.
  EXPECT_EQ(groupSizes(text_chunker::chunkTurnLines({line1200, line1200, line1200})), (QList<qsizetype>{2, 1}));
  // 2500 fills a group exactly; the separator and "y" would make 2502.
  EXPECT_EQ(groupSizes(text_chunker::chunkTurnLines({QString(2500, u'x'), QString(1, u'y')})),
            (QList<qsizetype>{1, 1}));
  // An overlong line gets a group of its own, uncut.
  EXPECT_EQ(groupSizes(text_chunker::chunkTurnLines({QString(3000, u'x')})), (QList<qsizetype>{1}));

  // 2499 + 2 + 2499 = 5000 fits; one character more does not.
  EXPECT_EQ(groupSizes(text_chunker::binByLength({QString(2499, u'a'), QString(2499, u'b')})),
            (QList<qsizetype>{2}));
  EXPECT_EQ(groupSizes(text_chunker::binByLength({QString(2499, u'a'), QString(2500, u'b')})),
            (QList<qsizetype>{1, 1}));
  // 3000 + 2 + 1000 + 2 + 900 = 4904 fits; the fourth text starts a new group.
  EXPECT_EQ(groupSizes(text_chunker::binByLength({QString(3000, u'a'), QString(1000, u'b'), QString(900, u'c'),
                                                  QString(4000, u'd')})),
            (QList<qsizetype>{3, 1}));

  // No input gives no groups, whereas chunkBySentence turns empty text into one empty chunk.
  EXPECT_TRUE(text_chunker::binByLength({}).isEmpty());
  EXPECT_TRUE(text_chunker::chunkTurnLines({}).isEmpty());
}

}  // namespace

}  // namespace text_chunker_test
