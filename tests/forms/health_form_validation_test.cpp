/*
 * Checks the rules that decide whether a form can be saved. The validator takes the enabled flags
 * and the questions of each language and returns the first problem it meets, or nothing, so the
 * order of its checks is part of what is tested. A second test covers the text by which a problem
 * names its question.
 */
#include <gtest/gtest.h>

#include "forms/health_form_validation.h"
#include "question_fixtures.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_validation_test {

using namespace fixtures;
using Issue = HealthFormValidationIssue;

TEST(HealthFormValidation, TheFirstReasonAFormCannotBeSaved) {
  struct Case {
    const char* name;
    OrderedMap<bool> enabled;
    std::vector<HealthQuestion> sv, en;
    std::optional<Issue> want;
  };
  // Passes every check, so a row that uses it for one language gets its result from the other
  // language or from the flags.
  const std::vector<HealthQuestion> filled{text("a", "A"), choice("c", "C", {"1", "2"})};
  // Labels are checked in all enabled languages before any option is: the blank label of "c" in
  // "en" is reported although "sv" comes first and has a blank option. Blank includes tabs and the
  // no-break space U+00A0, and the option index counts from 0, so 1 means the second option.
  const Case cases[] = {
      {"nothing enabled", flags({{"sv", false}}), filled, filled, Issue::noEnabledLanguage},
      {"labels before options: en's label beats sv's option",
       flags({{"sv", true}, {"en", true}}),
       {text("a", "A"), choice("c", "C", {"1", " "})},
       {text("a", "A"), choice("c", "\t", {"1", "2"})},
       Issue::missingQuestionLabel("c", "en")},
      {"languages in fixed order, whatever the map's order",
       flags({{"en", true}, {"sv", true}}),
       {text("a", "")},
       {text("a", "")},
       Issue::missingQuestionLabel("a", "sv")},
      {"a blank option of a choice question",
       flags({{"sv", true}, {"en", true}}),
       filled,
       {text("a", "A"), HealthQuestion{"c", HFQType::multichoice, "C", false, {"1", "\u00A0"}, {}}},
       Issue::missingOptionLabel("c", "en", 1)},
      {"a choice question without options and a text question's stray options pass",
       flags({{"sv", true}}),
       {choice("c", "C", {}), HealthQuestion{"t", HFQType::longstring, "T", false, {""}, {}}},
       {},
       std::nullopt},
      {"a duplicate key in the first enabled language",
       flags({{"sv", true}, {"en", true}}),
       {text("allergies", "A"), text("x", "X"), text("allergies", "B")},
       filled,
       Issue::duplicateKey("allergies")},
      {"a duplicate in the second enabled language only is not reported",
       flags({{"sv", true}, {"en", true}}),
       filled,
       {text("allergies", "A"), text("allergies", "B")},
       std::nullopt},
      {"disabled languages are not checked", flags({{"sv", true}, {"en", false}}), filled, {text("a", "")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both lists go in even when a language is off, so the flags alone decide what is checked.
    OrderedMap<std::vector<HealthQuestion>> questions;
    questions.insert("sv", c.sv);
    questions.insert("en", c.en);
    EXPECT_EQ(HealthFormValidation::firstIssue(c.enabled, questions), c.want);
  }
  // An enabled language without a list has nothing to complain about.
  EXPECT_EQ(HealthFormValidation::firstIssue(flags({{"ar", true}}), {}), std::nullopt);
}

// The index is stored from 0 and shown from 1, so 2 reads "option 3". The language is not part of
// the text, and an issue that concerns no question gives an empty one.
TEST(HealthFormValidation, DisplayKeys) {
  EXPECT_EQ(Issue::missingOptionLabel("smoking", "sv", 0).displayKey(), "smoking (option 1)");
  EXPECT_EQ(Issue::missingOptionLabel("allergies", "en", 2).displayKey(), "allergies (option 3)");
  EXPECT_EQ(Issue::missingQuestionLabel("allergies", "en").displayKey(), "allergies");
  EXPECT_EQ(Issue::noEnabledLanguage.displayKey(), "");
}

}  // namespace health_form_validation_test
