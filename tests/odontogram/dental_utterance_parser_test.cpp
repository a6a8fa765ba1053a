/*
 * Runs spoken phrases through parseDentalUtterance and compares the whole result: tooth, finding
 * type, surfaces, follow-up flag, warnings and the text itself. The English, Swedish and Ukrainian
 * tables share one row layout and one checking helper, so a new phrase is one new row. The last
 * two tests call the helpers surfacesInText, copyWith and matchTypeKeyword directly, where the
 * position of a match or the effect of a known tooth matters. No state is shared between rows.
 */
#include <gtest/gtest.h>

#include "odontogram/dental_utterance_parser.h"
#include "odontogram_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace dental_utterance_parser_test {

namespace {

// The expected warnings come from the parser's own constants, so rewording a warning does not
// break the tables.
const QString kWordDigits = kWarningFdiFromWords.toString();
const QString kWholeTooth = kWarningWholeToothSurfaces.toString();

struct Case {
  const char* utterance;
  int fdi;           // 0: no tooth
  const char* type;  // nullptr: no type
  const char* surfaces;
  bool followUp;
  QStringList warnings;
};

// An absent tooth is compared as 0 and an absent type as an empty string. The warnings must match
// as a whole list, so an unexpected extra warning fails the row too.
void expectParses(const Case& c) {
  const QString utterance = QString::fromUtf8(c.utterance);
  SCOPED_TRACE(c.utterance);
  const ParsedFinding p = parseDentalUtterance(utterance);
  EXPECT_EQ(p.fdi.value_or(0), c.fdi);
  EXPECT_EQ(p.type ? p.type->name() : QString(), c.type ? QString::fromUtf8(c.type) : QString());
  EXPECT_EQ(shorthand(p.surfaces), QString::fromUtf8(c.surfaces));
  EXPECT_EQ(p.flagFollowUp, c.followUp);
  EXPECT_EQ(p.warnings, c.warnings);
  // The text must come back as given, even when it is only blanks and a tab.
  EXPECT_EQ(p.text, utterance);
}

}  // namespace

TEST(DentalUtteranceParser, English) {
  // Rows that look alike pin different rules: "tooth one six" is certain, "one six" alone adds a
  // warning, and "tooth two nine" gives no tooth. On tooth 11 the O of "MO" becomes I, and
  // "facial" is F without a tooth but B on 21. A crown drops its surface with a warning.
  const Case cases[] = {
      {"", 0, nullptr, "", false, {}},
      {"  \t ", 0, nullptr, "", false, {}},
      {"crown on 21", 21, "crown", "", false, {}},
      {"filling 11 MO", 11, "restoration", "MI", false, {}},
      {"facial caries 21", 21, "caries", "B", false, {}},
      {"palatal on 26", 26, nullptr, "L", false, {}},
      {"caries buccal", 0, "caries", "B", false, {}},
      {"facial", 0, nullptr, "F", false, {}},
      {"crown on 21 mesial", 21, "crown", "", false, {kWholeTooth}},
      {"Tooth one six caries", 16, "caries", "", false, {}},
      {"one six caries", 16, "caries", "", false, {kWordDigits}},
      {"tooth two nine", 0, nullptr, "", false, {}},
      {"16 and 17 with caries", 16, "caries", "", false, {}},
      {"follow-up caries 16", 16, "caries", "", true, {}},
      {"Crowned with root canal, 36.", 36, "crown", "", false, {}},
      {"root canal 46", 46, "endo", "", false, {}},
      {"endo on 46", 46, "endo", "", false, {}},
      {"endoscope 46", 46, nullptr, "", false, {}},
      {"decay 37 occlusal and distal", 37, "caries", "OD", false, {}},
      {"composite 24 palatally", 24, "restoration", "L", false, {}},
      {"watch 48, surface d", 48, "watch", "D", false, {}},
      {"caries 36 distobuccal", 36, "caries", "", false, {}},
      {"extracted 38", 38, "missing", "", false, {}},
      {"recall caries 17 mesial (MOD)", 17, "caries", "MOD", true, {}},
  };
  for (const auto& c : cases) expectParses(c);
}

TEST(DentalUtteranceParser, Swedish) {
  // Case matters for bare surface letters: "MOD" is read but "mod" is not, and after "yta" a
  // single "d" counts while "mo" does not. "rotfyllning" must give endo although it contains
  // "fyllning", the word for a restoration.
  const Case cases[] = {
      {"karies 16 mesialt", 16, "caries", "M", false, {}},
      {"Karies 16 MOD", 16, "caries", "MOD", false, {}},
      {"karies 16 mod", 16, "caries", "", false, {}},
      {"tand 1 6 karies", 16, "caries", "", false, {}},
      {"tand ett sex karies", 16, "caries", "", false, {}},
      {"tand två åtta saknas", 28, "missing", "", false, {}},
      {"rotfyllning 46", 46, "endo", "", false, {}},
      {"rotfyllningen på 46 ocklusalt", 46, "endo", "", false, {kWholeTooth}},
      {"fyllning 46", 46, "restoration", "", false, {}},
      {"kronan 14", 14, "crown", "", false, {}},
      {"saknas 18", 18, "missing", "", false, {}},
      {"återbesök karies 16", 16, "caries", "", true, {}},
      {"karieshål 26 mesialytan", 26, "caries", "M", false, {}},
      {"karies på tand 36 yta d", 36, "caries", "D", false, {}},
      {"karies 36 yta mo", 36, "caries", "", false, {}},
      {"karies 36 yta MO", 36, "caries", "MO", false, {}},
      {"Karies på 16:e, tuggytan.", 16, "caries", "O", false, {}},
      {"komposit 21 incisalt och palatinalt", 21, "restoration", "IL", false, {}},
      {"observera 11 kindsida", 11, "watch", "B", false, {}},
      {"uppföljning av fyllning 45 buckalt", 45, "restoration", "B", true, {}},
  };
  for (const auto& c : cases) expectParses(c);
}

TEST(DentalUtteranceParser, Ukrainian) {
  // Digit words are read in Latin spelling ("dva try" is 23) but not in Cyrillic ("два три" gives
  // no tooth). "перевірити" sets both the watch type and the follow-up flag, "спостереження" the
  // type alone.
  const Case cases[] = {
      {"Зуб 36 карієс", 36, "caries", "", false, {}},
      {"зуб dva try пломба", 23, "restoration", "", false, {}},
      {"zub chotyry odyn коронка", 41, "crown", "", false, {}},
      {"dva dva реставрація", 22, "restoration", "", false, {kWordDigits}},
      {"зуб два три пломба", 0, "restoration", "", false, {}},
      {"канал 46", 46, "endo", "", false, {}},
      {"ендо 46", 46, "endo", "", false, {}},
      {"видалений 18", 18, "missing", "", false, {}},
      {"немає 48", 48, "missing", "", false, {}},
      {"перевірити 16", 16, "watch", "", true, {}},
      {"спостереження 27", 27, "watch", "", false, {}},
      {"повторний огляд, карієс 16 MO", 16, "caries", "MO", true, {}},
      {"коронка 21 mesial", 21, "crown", "", false, {kWholeTooth}},
  };
  for (const auto& c : cases) expectParses(c);
}

TEST(DentalUtteranceParser, SurfacesInTextAndCopy) {
  EXPECT_EQ(shorthand(surfacesInText(QStringLiteral("  facial, MO  "), std::nullopt)), "MOF");
  EXPECT_EQ(shorthand(surfacesInText(QStringLiteral("facial, MO"), 12)), "MIB");
  EXPECT_EQ(shorthand(surfacesInText(QString(), 12)), "");

  // The phrase names no tooth, so the copies below show the tooth being filled in while type and
  // surface stay.
  const ParsedFinding p = parseDentalUtterance(QStringLiteral("karies mesialt"));
  EXPECT_EQ(p.copyWith(std::nullopt).fdi, std::nullopt);
  EXPECT_EQ(p.copyWith(16).fdi, 16);
  EXPECT_EQ(p.copyWith(16).toString(), "ParsedFinding(fdi=16, surfaces=M, type=caries, warnings=[])");
}

TEST(DentalUtteranceParser, TypeKeywordMatchesInTheGivenText) {
  // Hides the outer Case, because these rows need a position. The type is an input here: the same
  // text can match for one type and not for another.
  struct Case {
    const char* lowerText;
    FindingType::Value type;
    int start;  // -1: no match
    const char* match;
  };
  // "rotfyllning 46" matches restoration at 3 and endo at 0, so this function alone does not
  // settle which type wins. A match may end inside a word, as "karies" in "karieshål", yet
  // "endoscope" is refused for endo.
  const Case cases[] = {
      {"karieshål på 16", FindingType::caries, 0, "karies"},
      {"rotfyllning 46", FindingType::restoration, 3, "fyllning"},
      {"rotfyllning 46", FindingType::endo, 0, "rotfyll"},
      {"tand 46 endo.", FindingType::endo, 8, "endo"},
      {"endoscope", FindingType::endo, -1, ""},
      {"på 16 немає карієсу", FindingType::missing, 6, "немає"},
      {"på 16 немає карієсу", FindingType::crown, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lowerText);
    const auto m = matchTypeKeyword(QString::fromUtf8(c.lowerText), c.type);
    if (c.start < 0) {
      EXPECT_FALSE(m.has_value());
      continue;
    }
    // Ends the test here if there is no match, since the lines below dereference it.
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->start, c.start);
    // Counted in UTF-16 units after decoding, not in bytes: "немає" starts at 6 and ends at 11,
    // though it takes ten bytes in UTF-8.
    EXPECT_EQ(m->end, c.start + QString::fromUtf8(c.match).size());
    EXPECT_EQ(m->text, QString::fromUtf8(c.match));
  }
}

}  // namespace dental_utterance_parser_test
