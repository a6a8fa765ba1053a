#include <gtest/gtest.h>

#include <QHash>

#include "odontogram/transcript_mark_extractor.h"
#include "odontogram_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace transcript_mark_extractor_test {

namespace {

struct Expected {
  const char* key;  // "!" appended when a follow-up is asked for
  int start;
  int end;
  const char* sentence;
};

struct Case {
  const char* text;
  std::vector<Expected> marks;
};

QString keyOf(const TranscriptMark& m) { return m.key() + (m.flagFollowUp ? QStringLiteral("!") : QString()); }

void expectMarks(const QString& text, const QList<TranscriptMark>& actual, const std::vector<Expected>& expected) {
  ASSERT_EQ(actual.size(), qsizetype(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const TranscriptMark& m = actual[qsizetype(i)];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.key);
    EXPECT_EQ(keyOf(m), QString::fromUtf8(e.key));
    EXPECT_EQ(m.start, e.start);
    EXPECT_EQ(m.end, e.end);
    EXPECT_EQ(m.sentence, QString::fromUtf8(e.sentence));
    // Every range holds its sentence, so that the transcript can highlight it.
    EXPECT_EQ(text.mid(m.start, m.end - m.start), m.sentence);
  }
}

void expectExtracts(const Case& c) {
  const QString text = QString::fromUtf8(c.text);
  SCOPED_TRACE(c.text);
  expectMarks(text, extractOdontogramMarks(text), c.marks);
}

TranscriptMark mark(int fdi, FindingType type, const char* surfaces, const char* sentence, int start, int end) {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = type;
  m.surfaces = parseSurfacesShorthand(QString::fromUtf8(surfaces));
  m.sentence = QString::fromUtf8(sentence);
  m.start = start;
  m.end = end;
  return m;
}

}  // namespace

TEST(TranscriptMarkExtraction, ClausesAndTheNeighbourRule) {
  const Case cases[] = {
      {"", {}},
      {" \n\t\r ", {}},
      // A bare tooth borrows the finding of the previous clause; its range is the whole sentence.
      {"Karies på 16 mesialt och 17.",
       {{"16|caries|M", 0, 20, "Karies på 16 mesialt"}, {"17|caries|M", 0, 27, "Karies på 16 mesialt och 17"}}},
      // The borrowed surface is made canonical for the receiving tooth.
      {"karies på 11 incisalt och 16",
       {{"11|caries|I", 0, 21, "karies på 11 incisalt"}, {"16|caries|O", 0, 28, "karies på 11 incisalt och 16"}}},
      {"16 krona, 17", {{"16|crown|", 0, 8, "16 krona"}, {"17|crown|", 0, 12, "16 krona, 17"}}},
      // The next clause lends first; marks come in clause order.
      {"16 och 17 karies", {{"16|caries|", 0, 16, "16 och 17 karies"}, {"17|caries|", 7, 16, "17 karies"}}},
      // Between a comma and a conjunction, the clause joined by the word wins.
      {"karies 15 och 16, 17 krona",
       {{"15|caries|", 0, 9, "karies 15"},
        {"16|caries|", 0, 26, "karies 15 och 16, 17 krona"},
        {"17|crown|", 18, 26, "17 krona"}}},
      {"karies 15, 16 och 17 krona",
       {{"15|caries|", 0, 9, "karies 15"},
        {"16|crown|", 0, 26, "karies 15, 16 och 17 krona"},
        {"17|crown|", 18, 26, "17 krona"}}},
      // Chains resolve over several passes.
      {"karies på 16, 17 och 18",
       {{"16|caries|", 0, 12, "karies på 16"},
        {"17|caries|", 0, 23, "karies på 16, 17 och 18"},
        {"18|caries|", 0, 23, "karies på 16, 17 och 18"}}},
      {"återbesök karies 16 och tand 17",
       {{"16|caries|!", 0, 19, "återbesök karies 16"}, {"17|caries|!", 0, 31, "återbesök karies 16 och tand 17"}}},
      {"Caries 16 AND 17", {{"16|caries|", 0, 9, "Caries 16"}, {"17|caries|", 0, 16, "Caries 16 AND 17"}}},
      {"карієс на 16 і 17", {{"16|caries|", 0, 12, "карієс на 16"}, {"17|caries|", 0, 17, "карієс на 16 і 17"}}},
      // A clause with a tooth and other words is not bare.
      {"16 ser bra ut och 17 karies", {{"17|caries|", 18, 27, "17 karies"}}},
      // "and" inside a word does not split.
      {"caries 16 sand 17", {{"16|caries|", 0, 17, "caries 16 sand 17"}}},
      // A sentence with one tooth number is never split.
      {"karies, mesialt, på 16", {{"16|caries|M", 0, 22, "karies, mesialt, på 16"}}},
  };
  for (const auto& c : cases) expectExtracts(c);
}

TEST(TranscriptMarkExtraction, NegatedClaimsGiveNoMark) {
  const Case cases[] = {
      {"No caries on 46.", {}},
      {"Inga kariesangrepp på 36.", {}},
      {"46 kariesfri", {}},
      {"karies fritt på 46", {}},
      {"caries-free 46", {}},
      {"caries 46, no caries 47", {{"46|caries|", 0, 9, "caries 46"}}},
      // The bare 17 takes over the denial.
      {"ingen karies 16, 17", {}},
      {"немає карієсу на 16", {}},
      {"зуб 16 відсутній", {{"16|missing|", 0, 16, "зуб 16 відсутній"}}},
      {"на 16 немає", {{"16|missing|", 0, 11, "на 16 немає"}}},
      // Only the last four words before the finding word count.
      {"no sign of any visible caries 46", {{"46|caries|", 0, 32, "no sign of any visible caries 46"}}},
  };
  for (const auto& c : cases) expectExtracts(c);
}

TEST(TranscriptMarkExtraction, SentencesAndOffsets) {
  const Case cases[] = {
      // A period between digits stays inside the sentence.
      {"karies 16.5 mm djup", {{"16|caries|", 0, 19, "karies 16.5 mm djup"}}},
      {"karies 16. 17 fyllning", {{"16|caries|", 0, 9, "karies 16"}, {"17|restoration|", 11, 22, "17 fyllning"}}},
      {"  Karies 16!\n\n 17 krona?? ", {{"16|caries|", 2, 11, "Karies 16"}, {"17|crown|", 15, 23, "17 krona"}}},
      // Offsets count UTF-16 code units (the emoji is two).
      {"Patient 😀 ok. Karies 16.", {{"16|caries|", 15, 24, "Karies 16"}}},
      // Seen keys hold for the whole transcript; nested surfaces merge into the larger set.
      {"Karies 16. Karies på 16 igen.", {{"16|caries|", 0, 9, "Karies 16"}}},
      {"Karies 16. Karies 16 mesialt.", {{"16|caries|M", 11, 28, "Karies 16 mesialt"}}},
  };
  for (const auto& c : cases) expectExtracts(c);
}

TEST(TranscriptMarkExtractor, ParsesEachClauseOnceOverItsLifetime) {
  QHash<QString, int> calls;
  TranscriptMarkExtractor extractor([&calls](const QString& clause) {
    ++calls[clause];
    return parseDentalUtterance(clause);
  });

  const QString first = QStringLiteral("Karies på 16 mesialt och 17. Nu tittar vi. 46 krona, 47");
  const QList<TranscriptMark> once = extractor.extract(first);
  EXPECT_EQ(once, extractOdontogramMarks(first));
  EXPECT_EQ(extractor.extract(first), once);

  // The live text grows: only the new clauses are read.
  const QString grown = first + QStringLiteral(". Nu tittar vi. Fyllning 36 distalt.");
  EXPECT_EQ(extractor.extract(grown), extractOdontogramMarks(grown));

  const QStringList clauses{QStringLiteral("Karies på 16 mesialt"), QStringLiteral("17"), QStringLiteral("Nu tittar vi"),
                            QStringLiteral("46 krona"),             QStringLiteral("47"),
                            QStringLiteral("Fyllning 36 distalt")};
  EXPECT_EQ(calls.size(), clauses.size());
  for (const QString& clause : clauses) EXPECT_EQ(calls.value(clause), 1) << clause.toStdString();
}

TEST(ReanchorMarks, KeepsMovedMarksAndHonoursRemovedKeys) {
  // The language model's marks of the first text; none of them is found by the rules.
  const QList<TranscriptMark> old{
      mark(46, FindingType::watch, "", "46 ser sliten ut", 0, 16),
      mark(36, FindingType::caries, "M", "misstänkt på 36", 17, 32),
      mark(11, FindingType::restoration, "", "", -1, -1),
  };
  const QString corrected = QStringLiteral("Vi tittade. 46 ser sliten ut. Karies 16 och 17.");

  const QList<TranscriptMark> result = reanchorMarks(old, corrected, {});
  expectMarks(corrected, result.mid(0, 2),
              {{"16|caries|", 30, 39, "Karies 16"}, {"17|caries|", 30, 46, "Karies 16 och 17"}});
  ASSERT_EQ(result.size(), 5);
  EXPECT_EQ(result[2], old[0].copyWith({.start = 12, .end = 28}));
  EXPECT_EQ(result[3], old[1].copyWith({.start = -1, .end = -1}));  // its quote is gone
  EXPECT_EQ(result[4], old[2]);                                     // an empty sentence stays unplaced

  // A removed key stays removed even when the new text yields it again, and a fresh mark replaces
  // an old one of the same key.
  const QList<TranscriptMark> withFresh{mark(16, FindingType::caries, "", "karies 16", 0, 9),
                                        mark(17, FindingType::caries, "", "karies 17", 10, 19)};
  const QList<TranscriptMark> again =
      reanchorMarks(withFresh, corrected, {QStringLiteral("17|caries|"), QStringLiteral("46|watch|")});
  expectMarks(corrected, again, {{"16|caries|", 30, 39, "Karies 16"}});

  // Marks of the same tooth and type with nested surfaces are not merged here.
  const QList<TranscriptMark> nested =
      reanchorMarks({mark(16, FindingType::caries, "MO", "16 MO", 0, 5)}, corrected, {QStringLiteral("17|caries|")});
  ASSERT_EQ(nested.size(), 2);
  EXPECT_EQ(nested[0].key(), "16|caries|");
  EXPECT_EQ(nested[1].key(), "16|caries|MO");
  EXPECT_EQ(nested[1].start, -1);
}

}  // namespace transcript_mark_extractor_test
