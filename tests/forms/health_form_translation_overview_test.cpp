/*
 * Checks the summary that shows how far each language of a form is translated. It is built in one
 * step from the enabled flags and the question lists: one language is chosen as the base, its
 * questions become the rows, and the other languages are measured against them. The lookups by
 * language and key return pointers into the lists passed in, so those lists must outlive the
 * summary and stay unchanged while it is used.
 */
#include <gtest/gtest.h>

#include "forms/health_form_translation_overview.h"
#include "question_fixtures.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_translation_overview_test {

using namespace fixtures;

// The lists differ in their keys, so the keys alone reveal which language was the base. With "sv"
// off, "en" is chosen before "uk" and "ukOnly" makes no row. Swedish steps in only when nothing is
// enabled: "ar" enabled without a list gives no rows.
TEST(HealthFormTranslationOverviewTest, RowsFollowTheFirstEnabledLanguageOrSwedishWhenNone) {
  HealthQuestionsByLang lists;
  lists.insert(QStringLiteral("sv"), {text("a", "A"), text("svOnly", "S")});
  lists.insert(QStringLiteral("en"), {text("a", "A"), text("b", "B")});
  lists.insert(QStringLiteral("uk"), {text("a", "A"), text("b", "B"), text("ukOnly", "U")});
  const struct {
    OrderedMap<bool> enabled;
    QStringList keys;
  } cases[] = {
      {flags({{"sv", false}, {"en", true}, {"uk", true}}), {"a", "b"}},
      {flags({{"sv", true}, {"en", true}}), {"a", "svOnly"}},
      {flags({{"sv", false}, {"en", false}}), {"a", "svOnly"}},
      {flags({}), {"a", "svOnly"}},
      {flags({{"ar", true}}), {}},  // the base language has no list
  };
  for (const auto& c : cases) {
    const auto overview = HealthFormTranslationOverview::from(c.enabled, lists);
    QStringList keys;
    for (const HealthQuestion& q : overview.baseQuestions()) keys << q.key;
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(overview.totalQuestions(), c.keys.size());
  }
}

// Of the base keys a, b and c, "en" lacks only "c" and counts 1; its blank "extra" is no base key.
// "uk" has "a" twice, and the later, filled one counts, so nothing is missing.
TEST(HealthFormTranslationOverviewTest, CountsBlankOrAbsentLabelsOfTheBaseQuestionsInEnabledLanguages) {
  HealthQuestionsByLang lists;
  lists.insert(QStringLiteral("sv"), {text("a", "A"), text("b", "  "), text("c", "C")});
  // "b" filled, "c" absent; a key found only here is not counted
  lists.insert(QStringLiteral("en"), {text("a", "A"), text("b", "B"), text("extra", "")});
  lists.insert(QStringLiteral("uk"), {text("a", ""), text("a", "later wins"), text("b", "B"), text("c", "C")});
  // "ar" is disabled and has no list
  const auto overview = HealthFormTranslationOverview::from(
      flags({{"sv", true}, {"en", true}, {"uk", true}, {"ar", false}}), lists);
  EXPECT_EQ(overview.missingCount(QStringLiteral("sv")), 1);  // the base counts its own blanks
  EXPECT_EQ(overview.missingCount(QStringLiteral("en")), 1);
  EXPECT_EQ(overview.missingCount(QStringLiteral("uk")), 0);
  EXPECT_EQ(overview.missingCount(QStringLiteral("ar")), 0);
  EXPECT_EQ(overview.missingCount(QStringLiteral("xx")), 0);
  // The disabled "ar" has an entry of its own, with zero. The unknown "xx" has none, and asking
  // for its count above did not add one.
  EXPECT_EQ(overview.missingByLang().size(), 4u);

  EXPECT_EQ(overview.labelFor(QStringLiteral("uk"), QStringLiteral("a")), QStringLiteral("later wins"));
  // An absent question and an unknown language both give an empty label, the same as a blank one.
  // questionFor tells them apart by returning null.
  EXPECT_EQ(overview.labelFor(QStringLiteral("en"), QStringLiteral("c")), QString());
  EXPECT_EQ(overview.labelFor(QStringLiteral("xx"), QStringLiteral("a")), QString());
  EXPECT_EQ(overview.questionFor(QStringLiteral("en"), QStringLiteral("c")), nullptr);
  // The page's own objects, not copies.
  EXPECT_EQ(overview.questionFor(QStringLiteral("sv"), QStringLiteral("b")), &lists.find(QStringLiteral("sv"))->at(1));
}

// "en" has no list, so both base questions lack a label there, and yet it counts 0 because it is
// switched off.
TEST(HealthFormTranslationOverviewTest, ADisabledLanguageCountsNothing) {
  HealthQuestionsByLang lists;
  lists.insert(QStringLiteral("sv"), {text("a", "A"), text("b", "B")});
  const auto overview = HealthFormTranslationOverview::from(flags({{"sv", true}, {"en", false}}), lists);
  EXPECT_EQ(overview.missingCount(QStringLiteral("en")), 0);
  EXPECT_EQ(overview.totalQuestions(), 2);
}

}  // namespace health_form_translation_overview_test
