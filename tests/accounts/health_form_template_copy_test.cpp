/*
 * Checks that copies of a form template are independent of their source, and what each way of
 * copying adds. sample() builds an equal template on every call and editEverything() changes one
 * in place, so comparing the source with a fresh sample shows whether an edit reached it. A deep
 * copy adds nothing, copies from editable state or from a question map add the missing languages,
 * and the publish-ready copy adds core questions to languages that have questions.
 */
#include <gtest/gtest.h>

#include "accounts/health_form_template.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_template_copy_test {

namespace {

// Optional and without an input type, whereas a default core question has one; the comparisons can
// therefore tell a question that was kept from one that was filled in.
HealthQuestion text(const QString& key, const QString& label) {
  return {key, HFQType::string, label, false, {}, std::nullopt};
}

// Each map holds "uk" alone, so a language added by a copy shows up at once in the keys.
HealthFormTemplate sample() {
  HealthFormTemplate t;
  t.id = QStringLiteral("t1");
  t.name = QStringLiteral("Mine");
  t.titles.insert("uk", "Форма");
  // The question has options, so a copy that shared the nested option list would be caught too.
  t.questionsByLang.insert("uk", {{"pick", HFQType::choice, "Pick", true, {"a", "b"}, std::nullopt}});
  t.thankYouHeadingByLang.insert("uk", "Дякуємо");
  t.thankYouBodyByLang.insert("uk", "B");
  t.submitLabelByLang.insert("uk", "S");
  t.submitAnotherLabelByLang.insert("uk", "SA");
  t.enabledLangs.insert("uk", true);
  return t;
}

// Changes every part of a template that a shared map, list or question would expose.
void editEverything(HealthFormTemplate& t) {
  t.name = QStringLiteral("changed");
  t.titles.insert("uk", "changed");
  t.titles.insert("sv", "new");
  // Edits the list inside the map through the pointer from find, not by inserting a new one, as
  // only that reveals a shared list. The template must have "uk" with a question that has an
  // option, as sample() gives.
  std::vector<HealthQuestion>& questions = *t.questionsByLang.find("uk");
  questions[0].label = QStringLiteral("changed");
  questions[0].options[0] = QStringLiteral("changed");
  questions[0].options << QStringLiteral("added");
  questions.push_back(text("extra", "X"));
  t.thankYouHeadingByLang.insert("uk", "changed");
  t.thankYouBodyByLang.insert("uk", "changed");
  t.submitLabelByLang.insert("uk", "changed");
  t.submitAnotherLabelByLang.insert("uk", "changed");
  t.enabledLangs.insert("uk", false);
}

QStringList keysOf(const std::vector<HealthQuestion>& questions) {
  QStringList out;
  for (const HealthQuestion& q : questions) out << q.key;
  return out;
}

}  // namespace

// Unicode blanks count as well: a no-break space, a tab and an ideographic space together make an
// empty name. Only the ends are trimmed, so the two blanks inside "Two  words" stay.
TEST(HealthFormTemplateCopies, NormalizedNameTrimsAndNamesTheEmptyForm) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {"", "Untitled form"},
      {"  ", "Untitled form"},
      {QStringLiteral("\u00A0\t\u3000"), "Untitled form"},
      {"  Intake  ", "Intake"},
      {"Two  words", "Two  words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(HealthFormTemplate::normalizedName(c.in), c.out);
  }
}

TEST(HealthFormTemplateCopies, EditingADeepCopyLeavesTheSourceUnchanged) {
  const HealthFormTemplate source = sample();
  // Comes from its own call and not from `source`, so an edit that leaked into the source could
  // not change both alike.
  const HealthFormTemplate before = sample();
  HealthFormTemplate copy = source.deepCopy();
  EXPECT_EQ(copy, source);
  EXPECT_EQ(copy.questionsByLang.keys(), QStringList{"uk"});  // no languages added
  editEverything(copy);
  EXPECT_EQ(source, before);
}

TEST(HealthFormTemplateCopies, FromEditableStateCopiesItsInputsAndAddsTheMissingLanguages) {
  const HealthFormTemplate given = sample();
  HealthFormTemplate made = HealthFormTemplate::fromEditableState(
      "id2", "  Spaced  ", given.titles, given.questionsByLang, given.thankYouHeadingByLang, given.thankYouBodyByLang,
      given.submitLabelByLang, given.submitAnotherLabelByLang, given.enabledLangs);
  EXPECT_EQ(made.id, "id2");
  // Blanks stay in the name by default; the call at the end of the test passes normalizeName and
  // gets "Spaced".
  EXPECT_EQ(made.name, "  Spaced  ");
  // The given "uk" keeps its first place and the missing codes follow as sv, en, ar. Only the
  // question lists are filled up; the titles and enabled flags still hold "uk" alone.
  EXPECT_EQ(made.questionsByLang.keys(), (QStringList{"uk", "sv", "en", "ar"}));
  EXPECT_EQ(*made.questionsByLang.find("uk"), *given.questionsByLang.find("uk"));
  EXPECT_TRUE(made.questionsByLang.find("sv")->empty());
  EXPECT_EQ(made.titles, given.titles);
  EXPECT_EQ(made.enabledLangs, given.enabledLangs);
  EXPECT_EQ(made.submitAnotherLabelByLang, given.submitAnotherLabelByLang);

  editEverything(made);
  EXPECT_EQ(given, sample());

  const HealthFormTemplate normalized = HealthFormTemplate::fromEditableState(
      "id2", "  Spaced  ", {}, {}, {}, {}, {}, {}, {}, /*normalizeName=*/true);
  EXPECT_EQ(normalized.name, "Spaced");
}

// Present languages keep their places, even "de", which is not one of those that get added. Then
// sv, en and uk follow, and ar is not repeated.
TEST(HealthFormTemplateCopies, CopyOfQuestionListsKeepsItsOrderAndAddsTheMissingLanguages) {
  OrderedMap<std::vector<HealthQuestion>> source;
  source.insert("ar", {text("b", "B"), text("a", "A")});
  source.insert("de", {});
  const auto copy = HealthFormTemplate::_copyQuestionsByLang(source);
  EXPECT_EQ(copy.keys(), (QStringList{"ar", "de", "sv", "en", "uk"}));
  EXPECT_EQ(keysOf(*copy.find("ar")), (QStringList{"b", "a"}));
  EXPECT_EQ(source.keys(), (QStringList{"ar", "de"}));
}

// An absent core question is filled in with its default, and custom questions follow in their old
// order. An empty list stays empty and does not get the five, as the "uk" row shows.
TEST(HealthFormTemplateCopies, EnsureCoreQuestionsPutsTheFiveCoreQuestionsFirst) {
  // Differs from the default e-mail question in type, label, required flag and input type, so its
  // row proves that none of these is reset.
  const HealthQuestion mail{"email", HFQType::longstring, "Mail", true, {}, std::nullopt};
  const struct Case {
    const char* lang;
    std::vector<HealthQuestion> in;
    std::vector<HealthQuestion> out;
  } cases[] = {
      {"sv",
       {text("x", "X")},
       {{"firstname", HFQType::string, "Förnamn", true, {}, QStringLiteral("text")},
        {"lastname", HFQType::string, "Efternamn", true, {}, QStringLiteral("text")},
        {"personalId", HFQType::string, "Personnummer", true, {}, QStringLiteral("text")},
        {"email", HFQType::string, QStringLiteral("E\u2011postadress"), false, {}, QStringLiteral("email")},
        {"phone", HFQType::string, "Telefonnummer", false, {}, QStringLiteral("text")},
        text("x", "X")}},
      // Existing core questions keep their label and flags; of two with one key the last stays.
      {"en",
       {text("y", "Y"), mail, text("lastname", "L1"), text("z", "Z"), text("lastname", "L2")},
       {{"firstname", HFQType::string, "First name", true, {}, QStringLiteral("text")},
        text("lastname", "L2"),
        {"personalId", HFQType::string, "Personal identity number", true, {}, QStringLiteral("text")},
        mail,
        {"phone", HFQType::string, "Telephone number", false, {}, QStringLiteral("text")},
        text("y", "Y"),
        text("z", "Z")}},
      // A language without default labels gets the keys as labels.
      {"de",
       {text("q", "Q")},
       {{"firstname", HFQType::string, "firstname", true, {}, QStringLiteral("text")},
        {"lastname", HFQType::string, "lastname", true, {}, QStringLiteral("text")},
        {"personalId", HFQType::string, "personalId", true, {}, QStringLiteral("text")},
        {"email", HFQType::string, "email", false, {}, QStringLiteral("email")},
        {"phone", HFQType::string, "phone", false, {}, QStringLiteral("text")},
        text("q", "Q")}},
      {"uk", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    HealthFormTemplate t;
    t.questionsByLang.insert(c.lang, c.in);
    t.ensureCoreQuestions();
    EXPECT_EQ(*t.questionsByLang.find(c.lang), c.out);
  }
}

TEST(HealthFormTemplateCopies, PublishReadyCopyEnsuresCoreQuestionsOnTheCopyOnly) {
  HealthFormTemplate source = sample();
  // A language without questions, to show that publishing does not fill it with core questions.
  source.questionsByLang.insert("sv", {});
  const HealthFormTemplate ready = source.publishReadyCopy();
  EXPECT_EQ(keysOf(*ready.questionsByLang.find("uk")),
            (QStringList{"firstname", "lastname", "personalId", "email", "phone", "pick"}));
  EXPECT_TRUE(ready.questionsByLang.find("sv")->empty());
  // The five added keys are in the copy alone; the source still has just its own question.
  EXPECT_EQ(keysOf(*source.questionsByLang.find("uk")), QStringList{"pick"});
}

}  // namespace health_form_template_copy_test
