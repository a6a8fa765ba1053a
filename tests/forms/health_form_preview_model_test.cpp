/*
 * Fills the preview's answer maps the way a screen would and checks how the model judges, prunes
 * and clears them. missingRequired decides what counts as an answer, trySubmit succeeds once the
 * required questions have one, and reconcile removes answers that no longer match an edited
 * question list. The flags for an attempted and a completed submission survive reconcile and are
 * cleared by reset. Two smaller helpers are covered at the end: the "required" message per
 * language and the date picker's range and starting day.
 */
#include <gtest/gtest.h>

#include <functional>

#include "forms/health_form_preview_model.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_preview_model_test {

using namespace Qt::StringLiterals;

namespace {

// The key doubles as the label, since the model tells questions apart by key and these tests don't
// look at the label.
HealthQuestion question(const QString& key, HFQType type, bool required, QStringList options = {}) {
  HealthQuestion out;
  out.key = key;
  out.type = type;
  out.label = key;
  out.required = required;
  out.options = std::move(options);
  return out;
}

}  // namespace

TEST(HealthFormPreviewModel, MissingRequiredCountsOnlyUsableAnswersOfFlaggedQuestions) {
  // With two options the usable indexes are 0 and 1; the cases below use 2 and -1 to step just
  // outside on either side.
  const QStringList two{QStringLiteral("a"), QStringLiteral("b")};
  struct Case {
    const char* name;
    HealthQuestion question;
    // Applied to a fresh model in the loop, so an answer from one case can't leak into the next.
    std::function<void(HealthFormPreviewModel&)> answer;
    bool missing;
  };
  // Text is judged after trimming, so "   " is missing and " x " is not. For multichoice one index
  // in range is enough: {7, 0} counts because of the 0, while {2, 5, -1} has none. An optional
  // question is not reported even with an impossible index such as 9.
  const std::vector<Case> cases = {
      {"text of spaces", question(u"t"_s, HFQType::string, true), [](auto& m) { m.textAnswers[u"t"_s] = u"   "_s; }, true},
      {"no text", question(u"t"_s, HFQType::longstring, true), [](auto&) {}, true},
      {"text", question(u"t"_s, HFQType::longstring, true), [](auto& m) { m.textAnswers[u"t"_s] = u" x "_s; }, false},
      {"choice past options", question(u"c"_s, HFQType::choice, true, two),
       [](auto& m) { m.singleChoiceAnswers[u"c"_s] = 2; }, true},
      {"negative choice", question(u"c"_s, HFQType::choice, true, two),
       [](auto& m) { m.singleChoiceAnswers[u"c"_s] = -1; }, true},
      {"valid choice", question(u"c"_s, HFQType::choice, true, two),
       [](auto& m) { m.singleChoiceAnswers[u"c"_s] = 1; }, false},
      {"multi out of range only", question(u"m"_s, HFQType::multichoice, true, two),
       [](auto& m) { m.multiChoiceAnswers[u"m"_s] = {2, 5, -1}; }, true},
      {"multi emptied", question(u"m"_s, HFQType::multichoice, true, two),
       [](auto& m) { m.multiChoiceAnswers[u"m"_s] = {}; }, true},
      {"multi one in range", question(u"m"_s, HFQType::multichoice, true, two),
       [](auto& m) { m.multiChoiceAnswers[u"m"_s] = {7, 0}; }, false},
      {"optional text unanswered", question(u"t"_s, HFQType::string, false), [](auto&) {}, false},
      {"optional choice out of range", question(u"c"_s, HFQType::choice, false, two),
       [](auto& m) { m.singleChoiceAnswers[u"c"_s] = 9; }, false},
      {"optional multi unanswered", question(u"m"_s, HFQType::multichoice, false, two), [](auto&) {}, false},
  };
  for (const Case& c : cases) {
    HealthFormPreviewModel model(u"sv"_s);
    c.answer(model);
    const QStringList missing = model.missingRequired({c.question});
    EXPECT_EQ(missing.contains(c.question.key), c.missing) << c.name;
  }
}

TEST(HealthFormPreviewModel, MissingKeysFollowListOrder) {
  HealthFormPreviewModel model(u"en"_s);
  const std::vector<HealthQuestion> questions = {question(u"z"_s, HFQType::string, true),
                                                 question(u"a"_s, HFQType::string, true),
                                                 question(u"m"_s, HFQType::string, true)};
  model.textAnswers[u"a"_s] = u"ok"_s;
  // "z" before "m" shows that the keys are not sorted. The extra parentheses keep the macro from
  // splitting the braced list at its comma.
  EXPECT_EQ(model.missingRequired(questions), (QStringList{u"z"_s, u"m"_s}));
}

TEST(HealthFormPreviewModel, SubmitFailsUntilAnsweredThenResetClearsEverything) {
  const std::vector<HealthQuestion> questions = {
      question(u"name"_s, HFQType::string, true),
      question(u"pick"_s, HFQType::choice, true, {u"x"_s, u"y"_s}),
      question(u"many"_s, HFQType::multichoice, false, {u"x"_s})};
  HealthFormPreviewModel model(u"sv"_s);
  EXPECT_FALSE(model.trySubmit(questions));
  // A failed attempt still leaves its mark, separate from the flag for success, so the two states
  // can be told apart.
  EXPECT_TRUE(model.submitAttempted);
  EXPECT_FALSE(model.submitted);

  model.textAnswers[u"name"_s] = u"Eva"_s;
  // Index 5 with two options is no answer, so the second attempt must fail although the name is
  // now filled in.
  model.singleChoiceAnswers[u"pick"_s] = 5;
  EXPECT_FALSE(model.trySubmit(questions));
  // Index 0 is a real choice and must not be mistaken for "nothing chosen".
  model.singleChoiceAnswers[u"pick"_s] = 0;
  // This question is optional and not needed for the submission. It is answered so that reset has
  // a multichoice entry to clear.
  model.toggleMulti(u"many"_s, 0);
  EXPECT_TRUE(model.trySubmit(questions));
  EXPECT_TRUE(model.submitted);

  model.reset();
  EXPECT_TRUE(model.textAnswers.isEmpty());
  EXPECT_TRUE(model.singleChoiceAnswers.isEmpty());
  EXPECT_TRUE(model.multiChoiceAnswers.isEmpty());
  EXPECT_FALSE(model.submitAttempted);
  EXPECT_FALSE(model.submitted);
  // The language is not an answer, so reset leaves it alone.
  EXPECT_EQ(model.language, u"sv"_s);
}

TEST(HealthFormPreviewModel, ToggleMultiFlipsAndKeepsAnEmptiedSetUntilReconcile) {
  const std::vector<HealthQuestion> questions = {
      question(u"m"_s, HFQType::multichoice, false, {u"a"_s, u"b"_s})};
  HealthFormPreviewModel model(u"en"_s);
  model.toggleMulti(u"m"_s, 1);
  model.toggleMulti(u"m"_s, 0);
  EXPECT_EQ(model.multiChoiceAnswers.value(u"m"_s), (QSet<int>{0, 1}));
  // Toggling the same indexes again takes them out one by one: {0, 1} becomes {0} and then an
  // empty set.
  model.toggleMulti(u"m"_s, 1);
  model.toggleMulti(u"m"_s, 0);
  // The key has to be checked first, because value() also gives an empty set for a key that isn't
  // there, and the next line alone would pass in that case.
  ASSERT_TRUE(model.multiChoiceAnswers.contains(u"m"_s));
  EXPECT_TRUE(model.multiChoiceAnswers.value(u"m"_s).isEmpty());
  model.reconcile(questions);
  EXPECT_FALSE(model.multiChoiceAnswers.contains(u"m"_s));
}

TEST(HealthFormPreviewModel, ReconcileDropsWhatNoLongerFitsAndKeepsTheFlags) {
  HealthFormPreviewModel model(u"sv"_s);
  model.submitAttempted = true;
  model.submitted = true;
  // Two texts still have a text question. "removed" has no question left, and "retyped" has become
  // a choice, for which a text is no use.
  model.textAnswers = {{u"kept"_s, u"a"_s},
                       {u"long"_s, u"b"_s},
                       {u"removed"_s, u"c"_s},
                       {u"retyped"_s, u"d"_s}};
  // Only "choice" fits: its index 1 lies within two options. "shrunk" points at 2, one past the
  // end, "nowMulti" changed type and "gone" has no question.
  model.singleChoiceAnswers = {{u"choice"_s, 1}, {u"shrunk"_s, 2}, {u"nowMulti"_s, 0}, {u"gone"_s, 0}};
  // A set is trimmed before it is judged: {0, 3} keeps 0, {4} becomes empty and goes with its key,
  // and "nowChoice" is dropped for its type.
  model.multiChoiceAnswers = {{u"multi"_s, {0, 3}}, {u"allOut"_s, {4}}, {u"nowChoice"_s, {0}}};

  const QStringList ab{u"a"_s, u"b"_s};
  const std::vector<HealthQuestion> questions = {
      question(u"kept"_s, HFQType::string, false),
      question(u"long"_s, HFQType::longstring, false),
      question(u"retyped"_s, HFQType::choice, false, ab),
      question(u"choice"_s, HFQType::choice, false, ab),
      question(u"shrunk"_s, HFQType::choice, false, ab),
      question(u"nowMulti"_s, HFQType::multichoice, false, ab),
      question(u"multi"_s, HFQType::multichoice, false, ab),
      question(u"allOut"_s, HFQType::multichoice, false, ab),
      question(u"nowChoice"_s, HFQType::choice, false, ab)};

  const QSet<QString> dropped = model.reconcile(questions);
  // The returned set names dropped text answers only. Choice answers such as "gone" and "allOut"
  // are removed without being mentioned, so a caller can't use the result as a full list of
  // changes.
  EXPECT_EQ(dropped, (QSet<QString>{u"removed"_s, u"retyped"_s}));
  EXPECT_EQ(QSet<QString>(model.textAnswers.keyBegin(), model.textAnswers.keyEnd()),
            (QSet<QString>{u"kept"_s, u"long"_s}));
  EXPECT_EQ(model.singleChoiceAnswers, (QHash<QString, int>{{u"choice"_s, 1}}));
  EXPECT_EQ(model.multiChoiceAnswers, (QHash<QString, QSet<int>>{{u"multi"_s, {0}}}));
  // Pruning doesn't undo a submission, even when answers that belonged to it have gone.
  EXPECT_TRUE(model.submitAttempted);
  EXPECT_TRUE(model.submitted);
}

TEST(HealthFormPreviewModel, RequiredMessageFollowsTheFormLanguage) {
  // "de" is not one of the form languages and takes the English word instead of an empty string.
  const std::vector<std::pair<const char*, QString>> cases = {{"sv", u"Obligatorisk"_s},
                                                             {"en", u"Required"_s},
                                                             {"uk", u"Обов’язкове"_s},
                                                             {"ar", u"إلزامي"_s},
                                                             {"de", u"Required"_s}};
  for (const auto& [code, text] : cases) EXPECT_EQ(healthFormRequiredMessage(QString::fromLatin1(code)), text) << code;
}

TEST(HealthFormDatePickerDefaults, StartsOnAUsableAnswerElseToday) {
  // A fixed clock keeps the expected range constant: from June 2025 the last selectable day is the
  // end of the following year, 2026-12-31.
  const QDateTime now(QDate(2025, 6, 10), QTime(9, 30));
  struct Case {
    const char* answer;
    QDate initial;
  };
  // Both ends of the range are usable, while one day outside either end falls back to today.
  // 2023-02-29 has the right shape but isn't a day of that year, so it is treated like text that
  // is no date.
  const std::vector<Case> cases = {{"1899-12-31", now.date()},
                                   {"not a date", now.date()},
                                   {"", now.date()},
                                   {"2024-02-29", QDate(2024, 2, 29)},
                                   {"2023-02-29", now.date()},
                                   {"1900-01-01", QDate(1900, 1, 1)},
                                   {"2026-12-31", QDate(2026, 12, 31)},
                                   {"2027-01-01", now.date()}};
  for (const Case& c : cases) {
    const auto resolved =
        HealthFormDatePickerDefaults::resolve(now, HealthFormDatePickerDefaults::parseAnswer(QString::fromUtf8(c.answer)));
    // The range is the same for good and bad answers; only the starting day depends on what was
    // typed.
    EXPECT_EQ(resolved.first, QDate(1900, 1, 1)) << c.answer;
    EXPECT_EQ(resolved.last, QDate(2026, 12, 31)) << c.answer;
    EXPECT_EQ(resolved.initial, c.initial) << c.answer;
  }
}

}  // namespace health_form_preview_model_test
