#include <gtest/gtest.h>

#include "odontogram/llm_mark_lines.h"
#include "odontogram_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace llm_mark_lines_test {

namespace {

// The visit the model was asked about.
const QString kTranscript = QStringLiteral(
    "Karies mesialt och ocklusalt på 46. Sedan karies på 46 igen. 46 är rotfylld. Fyllning på 46, "
    "tidigare rotfylld. 36 är rotfylld. Krona på 21. Karies palatinalt på 11. Labial fyllning på 21.");

struct Expected {
  const char* key;
  int start;
  int end;
  const char* sentence;
};

struct Case {
  const char* answer;
  std::vector<Expected> marks;
};

void expectMarks(const QList<TranscriptMark>& actual, const std::vector<Expected>& expected) {
  ASSERT_EQ(actual.size(), qsizetype(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const TranscriptMark& m = actual[qsizetype(i)];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.key);
    EXPECT_EQ(m.key(), QString::fromUtf8(e.key));
    EXPECT_EQ(m.start, e.start);
    EXPECT_EQ(m.end, e.end);
    EXPECT_EQ(m.sentence, QString::fromUtf8(e.sentence));
    EXPECT_FALSE(m.flagFollowUp);
  }
}

void expectLines(const Case& c, const QString& transcript = kTranscript) {
  SCOPED_TRACE(c.answer);
  expectMarks(parseLlmMarkLines(QString::fromUtf8(c.answer), transcript), c.marks);
}

}  // namespace

TEST(LlmMarkLines, FieldsAndSurfaces) {
  const Case cases[] = {
      {"", {}},
      {"INGA", {}},
      {"Inga fynd hittades i texten.", {}},
      // Surfaces survive only where the quote names them; the quote is found ignoring letter case, and
      // the mark keeps the transcript's own words.
      {R"(TAND=46; TYP=karies; YTOR=MO; CITAT="karies mesialt och ocklusalt på 46")",
       {{"46|caries|MO", 0, 34, "Karies mesialt och ocklusalt på 46"}}},
      {R"(TAND=46; TYP=karies; YTOR=MO; CITAT="karies på 46")", {{"46|caries|", 42, 54, "karies på 46"}}},
      {"TAND=46; TYP=karies; YTOR=MO", {{"46|caries|", -1, -1, ""}}},
      {"  tand = 46 ; typ = Karies  ", {{"46|caries|", -1, -1, ""}}},
      {R"(- Fynd: TAND=21; TYP=crown; YTOR=MO; CITAT=«Krona på 21» (säker))", {{"21|crown|", 128, 139, "Krona på 21"}}},
      {R"(TAND=11; TYP=karies; YTOR=P; CITAT="Karies palatinalt på 11")",
       {{"11|caries|L", 141, 164, "Karies palatinalt på 11"}}},
      {R"(TAND=21; TYP=fyllning; YTOR=F; CITAT=”Labial fyllning på 21”)",
       {{"21|restoration|B", 166, 187, "Labial fyllning på 21"}}},
      {"TAND=19; TYP=karies", {}},
      {"TAND=50; TYP=karies", {}},
      {"TAND=4; TYP=karies", {}},
      {"TAND=468; TYP=karies", {{"46|caries|", -1, -1, ""}}},
      {"TAND=46; TYP=abrasion", {}},
      {"TYP=karies; CITAT=\"karies på 46\"", {}},
      {"TAND=31; TYP=пломба", {{"31|restoration|", -1, -1, ""}}},
      {"TAND=36; TYP=saknas", {{"36|missing|", -1, -1, ""}}},
      {"TAND=36; TYP=Observera", {{"36|watch|", -1, -1, ""}}},
      // A quote shorter than four characters is never placed, even where it occurs.
      {R"(TAND=46; TYP=karies; CITAT="Kar")", {{"46|caries|", -1, -1, "Kar"}}},
  };
  for (const auto& c : cases) expectLines(c);
}

TEST(LlmMarkLines, RootFillingCorrection) {
  const Case cases[] = {
      {"TAND=46; TYP=rotfyllning", {{"46|endo|", -1, -1, ""}}},
      {R"(TAND=46; TYP=fyllning; YTOR=O; CITAT="46 är rotfylld")", {{"46|endo|", 61, 75, "46 är rotfylld"}}},
      // The quote also names a filling.
      {R"(TAND=46; TYP=fyllning; CITAT="Fyllning på 46, tidigare rotfylld")",
       {{"46|restoration|", 77, 110, "Fyllning på 46, tidigare rotfylld"}}},
      // The root filling belongs to another tooth.
      {R"(TAND=46; TYP=fyllning; CITAT="36 är rotfylld")", {{"46|restoration|", 112, 126, "36 är rotfylld"}}},
  };
  for (const auto& c : cases) expectLines(c);
}

TEST(LlmMarkLines, AnswerOrderAndMerge) {
  const Case cases[] = {
      {"Här är fynden:\r\n"
       R"(TAND=46; TYP=karies; YTOR=M; CITAT="Karies mesialt och ocklusalt på 46")"
       "\r\n\r\n"
       R"(TAND=21; TYP=krona; CITAT="Krona på 21")"
       "\n"
       R"(TAND=46; TYP=caries; YTOR=OM; CITAT="Karies mesialt och ocklusalt på 46")"
       "\n"
       R"(TAND=46; TYP=karies; YTOR=MO; CITAT="karies mesialt")",
       {{"46|caries|MO", 0, 34, "Karies mesialt och ocklusalt på 46"}, {"21|crown|", 128, 139, "Krona på 21"}}},
  };
  for (const auto& c : cases) expectLines(c);
}

// Offsets of a quote found only by ignoring letter case come from the transcript itself: a
// character before it whose lower-case form is longer ("İ") must not shift the range, and a match
// whose transcript text is shorter than the quote ("Weiß" for "WEISS") ends where that text ends.
TEST(LlmMarkLines, CaseInsensitiveAnchorUsesOffsetsOfTheTranscript) {
  const QString transcript = QStringLiteral("Patienten İlker Weiß kom in. Sedan karies på 46 hos Weiß.");
  const Case cases[] = {
      {R"(TAND=46; TYP=karies; CITAT="Karies på 46")", {{"46|caries|", 35, 47, "karies på 46"}}},
      {R"(TAND=46; TYP=karies; CITAT="KARIES PÅ 46 HOS WEISS")", {{"46|caries|", 35, 56, "karies på 46 hos Weiß"}}},
      {R"(TAND=46; TYP=karies; CITAT="karies på 47")", {{"46|caries|", -1, -1, "karies på 47"}}},
  };
  for (const auto& c : cases) expectLines(c, transcript);
  EXPECT_EQ(transcript.mid(35, 12), QStringLiteral("karies på 46"));
  EXPECT_EQ(transcript.mid(35, 21), QStringLiteral("karies på 46 hos Weiß"));
}

}  // namespace llm_mark_lines_test
