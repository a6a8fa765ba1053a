#include <gtest/gtest.h>

#include "odontogram/dentist_marks.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace dentist_marks_test {

namespace {

TranscriptMark markAt(int start, int end) {
  TranscriptMark m;
  m.fdi = 16;
  m.type = FindingType::caries;
  m.start = start;
  m.end = end;
  return m;
}

QList<std::pair<int, int>> spans(const QList<TranscriptMark>& marks) {
  QList<std::pair<int, int>> out;
  for (const auto& m : marks) out.append({m.start, m.end});
  return out;
}

}  // namespace

TEST(DentistMarks, DentistFilterKeepsMarksInTheDentistsSpeech) {
  // Plain text "abcde fghi jkl": dentist ranges [0, 5) and [11, 14); the patient's [6, 10).
  const QList<TranscriptTurn> turns = {
      {0, QStringLiteral("abcde"), 0, 1}, {1, QStringLiteral("fghi"), 1, 2}, {0, QStringLiteral("jkl"), 2, 3}};
  struct Case {
    int start, end;
    bool kept;
    const char* why;
  } cases[] = {
      {6, 9, false, "inside the patient's turn"},
      {4, 7, true, "overlaps the first dentist range"},
      {-1, 3, true, "no valid range"},
      {3, 3, true, "empty range counts as unanchored"},
      {7, 2, true, "end before start counts as unanchored"},
      {5, 6, false, "only the joining space"},
      {10, 11, false, "ends where the dentist's range starts"},
      {13, 20, true, "runs past the end of the text"},
      {0, 5, true, "the whole first turn"},
  };
  QList<TranscriptMark> marks;
  QList<std::pair<int, int>> expected;
  for (const auto& c : cases) {
    marks.append(markAt(c.start, c.end));
    if (c.kept) expected.append({c.start, c.end});
    EXPECT_EQ(filterMarksToDentist({markAt(c.start, c.end)}, turns).size(), c.kept ? 1 : 0) << c.why;
  }
  EXPECT_EQ(spans(filterMarksToDentist(marks, turns)), expected) << "order is kept";

  // Without speakers (or without turns) nothing is filtered.
  const QList<TranscriptTurn> unknownOnly = {{-1, QStringLiteral("abcde"), 0, 1}, {-1, QStringLiteral("fghi"), 1, 2}};
  EXPECT_EQ(filterMarksToDentist(marks, unknownOnly), marks);
  EXPECT_EQ(filterMarksToDentist(marks, {}), marks);
}

TEST(DentistMarks, DentistFilterCountsUtf16UnitsOfEachTurn) {
  // "😀😀" spans four UTF-16 units, so the patient's turn starts at 5.
  const QList<TranscriptTurn> turns = {{0, QStringLiteral("😀😀"), 0, 1}, {1, QStringLiteral("ab"), 1, 2}};
  EXPECT_EQ(filterMarksToDentist({markAt(3, 4)}, turns).size(), 1);
  EXPECT_EQ(filterMarksToDentist({markAt(5, 7)}, turns).size(), 0);
}

}  // namespace dentist_marks_test
