/*
 * Pins down how a transcript turn gets its label from the speaker number, travels through JSON and
 * joins with other turns into one text. The label is computed whenever it is asked for, so the
 * JSON cases write it out and then show that reading ignores it. Reading has three outcomes that
 * the cases keep apart: a turn, an empty optional when the text is absent or null, and a TypeError
 * when a member has the wrong kind. The tests share no state.
 */
#include <gtest/gtest.h>

#include "base/errors/format_error.h"
#include "recording/transcript_turn.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace transcript_turn_test {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

TEST(TranscriptTurn, StoredLabelsFollowTheSpeakerNumber) {
  const std::pair<int, const char*> cases[] = {
      {-3, "unknown"}, {-1, "unknown"}, {0, "dentist"}, {1, "patient"}, {2, "other2"}, {7, "other7"}, {12, "other12"}};
  for (const auto& [speaker, label] : cases) {
    EXPECT_EQ(TranscriptTurn::labelForSpeaker(speaker), QLatin1String(label)) << speaker;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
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
  // A fractional speaker is cut toward zero: -1.9 gives -1, where rounding down would give -2. An
  // empty text still makes a turn.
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

  // The fourth input lacks a text as well, yet it must throw: a speaker of the wrong kind outranks
  // the empty result for a missing text.
  for (const char* wrong : {R"({"text":5})", R"({"speaker":"1","text":"a"})", R"({"text":"a","startSec":"0"})",
                            R"({"speaker":"1"})", R"(["text"])"})
    EXPECT_THROW(TranscriptTurn::fromJson(Json::parse(wrong)), TypeError) << wrong;
}

TEST(TranscriptTurn, TextsOfAllTurnsAndOfTheDentist) {
  const QList<TranscriptTurn> turns = {{0, QStringLiteral("Karies"), 0, 1},
                                       {-1, QStringLiteral("på 16"), 1, 2},
                                       {1, QStringLiteral("Aj"), 2, 3},
                                       {2, QStringLiteral("Ja"), 3, 4}};
  // One numbered speaker is enough, even though the second turn is -1.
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
  // Without the second argument the end stays as it was, 1 in the check above.
  EXPECT_EQ(turns[0].copyWith(QStringLiteral("x"), 9.5).end, 9.5);
}

}  // namespace transcript_turn_test
