#include <gtest/gtest.h>

#include "base/errors/format_error.h"
#include "recording/transcript_turn.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace transcript_turn_test {

namespace {

using Json = nlohmann::ordered_json;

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

TEST(TranscriptTurn, StoredLabelsFollowTheSpeakerNumber) {
  const std::pair<int, const char*> cases[] = {
      {-3, "unknown"}, {-1, "unknown"}, {0, "dentist"}, {1, "patient"}, {2, "other2"}, {7, "other7"}, {12, "other12"}};
  for (const auto& [speaker, label] : cases) {
    EXPECT_EQ(TranscriptTurn::labelForSpeaker(speaker), QLatin1String(label)) << speaker;
    EXPECT_EQ((TranscriptTurn{speaker, QStringLiteral("x"), 0, 0}.label()), QLatin1String(label));
  }
}

TEST(TranscriptTurn, JsonFormHasItsKeysInOrderAndReadsBackWithTheLabelDerivedAgain) {
  const TranscriptTurn turn{0, QStringLiteral("Karies på 16"), 1.25, 3.0};
  EXPECT_EQ(turn.toJson().dump(),
            R"({"speaker":0,"label":"dentist","text":"Karies på 16","startSec":1.25,"endSec":3.0})");
  EXPECT_EQ(TranscriptTurn::fromJson(turn.toJson()), turn);

  // A stored label that disagrees with the speaker is not read.
  EXPECT_EQ(TranscriptTurn::fromJson(Json::parse(R"({"speaker":2,"label":"patient","text":"a"})"))->label(), "other2");
}

TEST(TranscriptTurn, ReadingFillsMissingMembersAndRefusesWrongKinds) {
  struct Case {
    const char* json;
    std::optional<TranscriptTurn> expected;
  } cases[] = {
      {R"({"text":"hej"})", TranscriptTurn{-1, QStringLiteral("hej"), 0.0, 0.0}},
      {R"({"speaker":null,"text":"hej","startSec":null,"endSec":null})", TranscriptTurn{-1, QStringLiteral("hej"), 0.0, 0.0}},
      {R"({"speaker":1.9,"text":"a","startSec":2,"endSec":4.5})", TranscriptTurn{1, QStringLiteral("a"), 2.0, 4.5}},
      {R"({"speaker":-1.9,"text":""})", TranscriptTurn{-1, QString(), 0.0, 0.0}},
      {R"({"speaker":1})", std::nullopt},
      {R"({"speaker":1,"text":null})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TranscriptTurn::fromJson(Json::parse(c.json)), c.expected) << c.json;

  for (const char* wrong : {R"({"text":5})", R"({"speaker":"1","text":"a"})", R"({"text":"a","startSec":"0"})",
                            R"({"speaker":"1"})", R"(["text"])"})
    EXPECT_THROW(TranscriptTurn::fromJson(Json::parse(wrong)), TypeError) << wrong;
}

TEST(TranscriptTurn, TextsOfAllTurnsAndOfTheDentist) {
  const QList<TranscriptTurn> turns = {{0, QStringLiteral("Karies"), 0, 1},
                                       {-1, QStringLiteral("på 16"), 1, 2},
                                       {1, QStringLiteral("Aj"), 2, 3},
                                       {2, QStringLiteral("Ja"), 3, 4}};
  EXPECT_TRUE(TranscriptTurn::hasSpeakers(turns));
  EXPECT_EQ(TranscriptTurn::plainText(turns), "Karies på 16 Aj Ja");
  // Unknown speakers count as the dentist's.
  EXPECT_EQ(TranscriptTurn::dentistText(turns), "Karies på 16");

  const QList<TranscriptTurn> unknownOnly = {{-1, QStringLiteral("a"), 0, 1}, {-1, QStringLiteral("b"), 1, 2}};
  EXPECT_FALSE(TranscriptTurn::hasSpeakers(unknownOnly));
  EXPECT_FALSE(TranscriptTurn::hasSpeakers({}));
  EXPECT_EQ(TranscriptTurn::plainText({}), "");

  const TranscriptTurn copy = turns[0].copyWith(QStringLiteral("Karies distalt"));
  EXPECT_EQ(copy, (TranscriptTurn{0, QStringLiteral("Karies distalt"), 0, 1}));
  EXPECT_EQ(turns[0].copyWith(QStringLiteral("x"), 9.5).end, 9.5);
}

TEST(TranscriptTurn, DentistFilterKeepsMarksInTheDentistsSpeech) {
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
    EXPECT_EQ(TranscriptTurn::filterMarksToDentist({markAt(c.start, c.end)}, turns).size(), c.kept ? 1 : 0) << c.why;
  }
  EXPECT_EQ(spans(TranscriptTurn::filterMarksToDentist(marks, turns)), expected) << "order is kept";

  // Without speakers (or without turns) nothing is filtered.
  const QList<TranscriptTurn> unknownOnly = {{-1, QStringLiteral("abcde"), 0, 1}, {-1, QStringLiteral("fghi"), 1, 2}};
  EXPECT_EQ(TranscriptTurn::filterMarksToDentist(marks, unknownOnly), marks);
  EXPECT_EQ(TranscriptTurn::filterMarksToDentist(marks, {}), marks);
}

TEST(TranscriptTurn, DentistFilterCountsUtf16UnitsOfEachTurn) {
  // "😀😀" spans four UTF-16 units, so the patient's turn starts at 5.
  const QList<TranscriptTurn> turns = {{0, QStringLiteral("😀😀"), 0, 1}, {1, QStringLiteral("ab"), 1, 2}};
  EXPECT_EQ(TranscriptTurn::filterMarksToDentist({markAt(3, 4)}, turns).size(), 1);
  EXPECT_EQ(TranscriptTurn::filterMarksToDentist({markAt(5, 7)}, turns).size(), 0);
}

}  // namespace transcript_turn_test
