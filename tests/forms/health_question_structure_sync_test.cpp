/*
 * Exercises the operations that keep the question lists of several form languages in step:
 * mirroring, completing the core questions, enabling, adding, renaming, removing, reordering and
 * replaying option edits. A typical test builds a map from language code to question list with the
 * shared fixtures, runs one static operation on it together with the on/off flags, and compares
 * whole lists, so an unexpected change in any field shows. The operations work on the caller's map
 * and flags instead of returning new ones. Lists of languages that are off serve as controls: they
 * must come out as they went in, though their keys can still block a new key.
 */
#include <gtest/gtest.h>

#include "forms/health_question_options_sync.h"
#include "forms/health_question_sections.h"
#include "forms/health_question_structure_sync.h"
#include "question_fixtures.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_question_structure_sync_test {

using namespace fixtures;
using Sync = HealthQuestionStructureSync;

namespace {

// A language without a list reads as an empty one, through a static vector that outlives the call.
// An empty result therefore doesn't prove that the map has an entry; tests that care ask the map
// itself. The reference otherwise points into the map, so the map must outlive it.
const std::vector<HealthQuestion>& listOf(const HealthQuestionsByLang& map, const char* lang) {
  static const std::vector<HealthQuestion> none;
  const std::vector<HealthQuestion>* list = map.find(QString::fromLatin1(lang));
  return list ? *list : none;
}

// Works on its own copy, so the question passed in keeps its flag and the call can be nested
// inside an expected list.
HealthQuestion required(HealthQuestion q) {
  q.required = true;
  return q;
}

// Replaces what the fixtures set: text() gives the input type "text" and choice() gives none.
// Passing nullopt clears it.
HealthQuestion withInputType(HealthQuestion q, std::optional<QString> inputType) {
  q.inputType = std::move(inputType);
  return q;
}

}  // namespace

// In every row sv is the source, being the first enabled language, and en is the list that gets
// reshaped. Structure comes from sv: keys, order, type, flag, input type and number of options.
// Label and option texts stay with en wherever it has the key.
TEST(HealthQuestionStructureSync, MirrorFollowsTheFirstEnabledLanguageAndKeepsEachLanguagesTexts) {
  struct Case {
    const char* name;
    std::vector<HealthQuestion> sv, en;
    // wantSv differs from sv only in the row with the repeated key, since the source list is
    // otherwise left as it is.
    std::vector<HealthQuestion> wantSv, wantEn;
  };
  // Example from the third row: en holds an optional string question with four options and the
  // input type "email". sv has a required choice with three, so en loses "four" and the input
  // type, becomes required, and still says "Pick", "one", "two", "three".
  const Case cases[] = {
      {"en's extra question is dropped",
       {text("a", "A")},
       {text("a", "A en"), text("extra", "X")},
       {text("a", "A")},
       {text("a", "A en")}},
      {"a question en lacks is created with an empty label and empty options",
       {choice("c", "Välj", {"Ja", "Nej"})},
       {},
       {choice("c", "Välj", {"Ja", "Nej"})},
       {choice("c", "", {"", ""})}},
      {"labels and kept option texts stay; type, flag, input type and option count follow",
       {required(choice("c", "Välj", {"1", "2", "3"}))},
       {withInputType(HealthQuestion{"c", HFQType::string, "Pick", false, {"one", "two", "three", "four"}, {}}, "email")},
       {required(choice("c", "Välj", {"1", "2", "3"}))},
       {required(choice("c", "Pick", {"one", "two", "three"}))}},
      {"missing options are added empty at the end",
       {choice("c", "Välj", {"1", "2", "3"})},
       {choice("c", "Pick", {"one"})},
       {choice("c", "Välj", {"1", "2", "3"})},
       {choice("c", "Pick", {"one", "", ""})}},
      {"the order is the source's",
       {text("a", "A"), text("b", "B")},
       {text("b", "B en"), text("a", "A en")},
       {text("a", "A"), text("b", "B")},
       {text("a", "A en"), text("b", "B en")}},
      {"a blank core label takes the default, a blank custom label stays blank",
       {FormCore::defaultQuestionForLang("email", "sv"), text("a", "A")},
       {withInputType(text("email", "  "), "email"), text("a", " ")},
       {FormCore::defaultQuestionForLang("email", "sv"), text("a", "A")},
       {FormCore::defaultQuestionForLang("email", "en"), text("a", " ")}},
      {"a repeated key keeps its first place with the later question",
       {text("a", "first"), text("b", "B"), text("a", "second")},
       {text("a", "A1"), text("a", "A2")},
       {text("a", "second"), text("b", "B")},
       {text("a", "A2"), text("b", "")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HealthQuestionsByLang map;
    map.insert("sv", c.sv);
    map.insert("en", c.en);
    // Neither sv nor en wants "extra" in the result, so a mirror that ignored the flags would drop
    // it here.
    map.insert("uk", {text("extra", "Лишнє")});
    Sync::mirrorAcrossEnabled(flags({{"sv", true}, {"en", true}, {"uk", false}}), map);
    EXPECT_EQ(listOf(map, "sv"), c.wantSv);
    EXPECT_EQ(listOf(map, "en"), c.wantEn);
    EXPECT_EQ(listOf(map, "uk"), std::vector<HealthQuestion>{text("extra", "Лишнє")});  // disabled: untouched
  }
}

// Covers filling in, repairing and moving in one list: missing core questions are created, wrong
// ones corrected, and the custom question that stood first ends up behind all five.
TEST(HealthQuestionStructureSync, EnsureCorePresencePutsTheCoreQuestionsFirstWithTheirFixedSettings) {
  HealthQuestionsByLang map;
  // A custom question before the core ones, a core question with wrong settings and a blank label,
  // two "phone" questions; "firstname" and "personalId" missing.
  map.insert("en", {text("a", "A"), HealthQuestion{"lastname", HFQType::choice, " ", false, {}, std::nullopt},
                    text("phone", "Old phone"), required(text("phone", "Mobile")), text("email", "Mail")});
  Sync::ensureCorePresenceForEnabled(flags({{"en", true}}), map);

  // Starts from the untouched defaults and changes only what may survive. At index 1 "lastname" is
  // thus expected with its default label and type, although the input had a blank label and the
  // type choice.
  std::vector<HealthQuestion> want = core("en");
  want[3] = withInputType(text("email", "Mail"), "email");  // email keeps its label and its flag
  want[4] = required(text("phone", "Mobile"));              // of two, the last; its flag stays
  want.push_back(text("a", "A"));
  EXPECT_EQ(listOf(map, "en"), want);
  // Asks the map directly, because listOf would report a missing list as an empty one and hide the
  // difference.
  EXPECT_FALSE(map.contains("sv"));  // not enabled: no list made
}

// Enabling changes both arguments: it switches the flag on and gives the language a list matching
// those already on.
TEST(HealthQuestionStructureSync, EnablingALanguageFillsItFromTheLanguagesAlreadyOn) {
  {
    SCOPED_TRACE("uk beside sv: Ukrainian core labels, empty custom labels, Swedish options");
    OrderedMap<bool> enabled = flags({{"sv", true}});
    HealthQuestionsByLang map;
    map.insert("sv", coreThen("sv", {choice("smoking", "Röker du?", {"Ja", "Nej"}), text("notes", "Övrigt")}));
    Sync::enableLanguage(enabled, "uk", map);
    EXPECT_EQ(FormLanguages::enabledCodes(enabled), (QStringList{"sv", "uk"}));
    // The copied options keep their Swedish texts here, unlike in a plain mirror, where a question
    // the language lacks gets blank options. The new list had nothing of its own to show, so only
    // the custom labels are blank.
    EXPECT_EQ(listOf(map, "uk"), coreThen("uk", {choice("smoking", "", {"Ja", "Nej"}), text("notes", "")}));
  }
  {
    SCOPED_TRACE("the first language of an empty form gets the five core questions");
    OrderedMap<bool> enabled;
    HealthQuestionsByLang map;
    Sync::enableLanguage(enabled, "en", map);
    EXPECT_EQ(listOf(map, "en"), core("en"));
  }
}

// A returning language must not impose its old list on the others, even when it stands before them
// in the language order.
TEST(HealthQuestionStructureSync, ReEnablingALanguageKeepsTheStructureOfTheLanguagesAlreadyOn) {
  {
    SCOPED_TRACE("sv comes back while en is on: en keeps its questions, sv keeps its texts of shared keys");
    // sv comes first in the flags, so a mirror run right after switching it on would take sv as
    // its source. The expected result needs en, which was already on, to lead.
    OrderedMap<bool> enabled = flags({{"sv", false}, {"en", true}});
    HealthQuestionsByLang map;
    map.insert("sv", coreThen("sv", {text("old", "Gammal"), choice("shared", "Delad", {"Ja", "Nej", "Kanske"})}));
    const std::vector<HealthQuestion> en =
        coreThen("en", {choice("shared", "Shared", {"Yes", "No"}), text("added", "Added while sv was off")});
    map.insert("en", en);
    Sync::enableLanguage(enabled, "sv", map);
    EXPECT_EQ(listOf(map, "en"), en);
    // Traced per key: "old" is gone because en lacks it, "shared" drops "Kanske" to match en's two
    // options but keeps its Swedish texts, and "added" arrives with a blank label.
    EXPECT_EQ(listOf(map, "sv"), coreThen("sv", {choice("shared", "Delad", {"Ja", "Nej"}), text("added", "")}));
  }
  {
    SCOPED_TRACE("off and on again: the language shows its questions, completed and mirrored");
    OrderedMap<bool> enabled = flags({{"sv", true}, {"en", true}});
    HealthQuestionsByLang map;
    map.insert("sv", coreThen("sv", {text("a", "A sv")}));
    map.insert("en", coreThen("en", {text("a", "A en")}));
    // Gets the flags but not the map, so switching a language off can't touch its questions. That
    // is what lets them come back later.
    Sync::disableLanguage(enabled, "en");
    EXPECT_EQ(FormLanguages::enabledCodes(enabled), QStringList{"sv"});
    const auto added = Sync::addCustomQuestion("sv", enabled, map);
    // Stops the test on failure, because the key is dereferenced further down and is empty when
    // nothing was added.
    ASSERT_TRUE(added.added);
    EXPECT_EQ(listOf(map, "en"), coreThen("en", {text("a", "A en")}));  // a disabled list is left alone
    Sync::enableLanguage(enabled, "en", map);
    // The question added meanwhile in sv stands before "a", as new questions go right after the
    // core ones. It has no English text yet, so its label is blank.
    EXPECT_EQ(listOf(map, "en"), coreThen("en", {text(*added.key, ""), text("a", "A en")}));
    EXPECT_EQ(keysOf(listOf(map, "sv")), keysOf(listOf(map, "en")));
  }
}

// The base of the key is "question" plus the number of custom questions plus one: with "a" and "b"
// present it is "question3". The key must be free in all lists of the map, including those of
// languages that are off.
TEST(HealthQuestionStructureSync, AddingInsertsAfterTheCoreQuestionsUnderAFreeKey) {
  struct Case {
    const char* name;
    std::vector<HealthQuestion> ukExtra;  // uk is disabled; its keys still count as taken
    QString wantKey;
  };
  // Each collision appends another "_1" to the last candidate instead of counting up, so
  // "question3_1" is followed by "question3_1_1" and not by "question3_2".
  const Case cases[] = {
      {"free", {}, "question3"},
      {"question3 taken in some language", {text("question3")}, "question3_1"},
      {"both taken", {text("question3"), text("question3_1")}, "question3_1_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderedMap<bool> enabled = flags({{"sv", true}, {"en", true}});
    HealthQuestionsByLang map;
    map.insert("sv", coreThen("sv", {text("a", "A"), text("b", "B")}));
    map.insert("en", coreThen("en", {text("a", "A"), text("b", "B")}));
    map.insert("uk", c.ukExtra);
    const HealthQuestionAddResult result = Sync::addCustomQuestion("sv", enabled, map);
    EXPECT_TRUE(result.added);
    EXPECT_EQ(result.key, c.wantKey);
    for (const char* lang : {"sv", "en"}) {
      SCOPED_TRACE(lang);
      EXPECT_EQ(keysOf(listOf(map, lang)), (QStringList{"firstname", "lastname", "personalId", "email", "phone",
                                                        c.wantKey, "a", "b"}));
      // Index 5 is the first place after the five core questions. The new question is an optional
      // string with the input type "text", no options and a blank label.
      EXPECT_EQ(listOf(map, lang)[5], text(c.wantKey, ""));
    }
    EXPECT_EQ(listOf(map, "uk"), c.ukExtra);
  }

  HealthQuestionsByLang map;
  map.insert("sv", {text("a", "A")});
  // Adding from a language that is switched off is refused: no key is returned and the list stays
  // as it was.
  const HealthQuestionAddResult refused = Sync::addCustomQuestion("sv", flags({{"sv", false}}), map);
  EXPECT_FALSE(refused.added);
  EXPECT_EQ(refused.key, std::nullopt);
  EXPECT_EQ(listOf(map, "sv"), std::vector<HealthQuestion>{text("a", "A")});

  HealthQuestionsByLang noCore;
  noCore.insert("en", {text("a", "A")});
  // One custom question gives the number 2; the missing core questions don't affect the count.
  EXPECT_EQ(Sync::addCustomQuestion("en", flags({{"en", true}}), noCore).key, "question2");
  EXPECT_EQ(keysOf(listOf(noCore, "en")), (QStringList{"a", "question2"}));  // no core questions: at the end
}

// Characters other than ASCII letters, digits and underscore each become one underscore, so
// "åtgärd" turns into "_tg_rd". The prefix "q_" is only for input made entirely of digits: "42"
// gets it, "4 2" becomes "4_2" without it. Empty input stays empty, and callers must handle that.
TEST(HealthQuestionStructureSync, SanitizedKeys) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {"42", "q_42"},      {"007", "q_007"},    {"Allergies!", "Allergies_"}, {"a b", "a_b"},
      {"snake_case1", "snake_case1"}, {"åtgärd", "_tg_rd"}, {"", ""}, {"4 2", "4_2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(sanitizeKeyBase(c.in), c.out);
  }
}

// The wanted key is trimmed, sanitised and then made free. Trimming has to come first: otherwise
// the outer spaces of "  Allergies!  " would turn into underscores. A blank request or none keeps
// the old key.
TEST(HealthQuestionStructureSync, RenamingGivesASanitizedFreeKeyInEveryEnabledLanguage) {
  struct Case {
    const char* key;
    std::optional<QString> newKey;
    QString want;
  };
  // Asking for exactly the current key changes nothing, but "a b" on the question "a_b" only
  // becomes equal after sanitising. By then the key counts as taken, and the result is "a_b_1".
  const Case cases[] = {
      {"allergy", "42", "q_42"},
      {"allergy", "  Allergies!  ", "Allergies_"},
      {"allergy", "other", "other_1"},  // taken by another question
      {"allergy", "   ", "allergy"},
      {"allergy", "allergy", "allergy"},
      {"a_b", "a b", "a_b_1"},          // sanitises to itself, which is taken by the question itself
      {"allergy", std::nullopt, "allergy"},
      {"firstname", "name", "firstname"},  // core keys never change
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newKey.value_or("(none)").toStdString());
    const OrderedMap<bool> enabled = flags({{"sv", true}, {"en", true}, {"uk", false}});
    const std::vector<HealthQuestion> custom{text("allergy", "L"), text("a_b", "L"), text("other", "O")};
    HealthQuestionsByLang map;
    for (const char* lang : {"sv", "en", "uk"}) map.insert(lang, coreThen(lang, custom));
    const HealthQuestionStructureUpdateResult result = Sync::updateEverywhere(enabled, c.key, map, c.newKey);
    EXPECT_EQ(result.previousKey, c.key);
    EXPECT_EQ(result.key, c.want);
    EXPECT_EQ(result.keyChanged(), c.want != QLatin1String(c.key));
    for (const char* lang : {"sv", "en"}) {
      const auto& list = listOf(map, lang);
      // Exactly one match per list shows both that the rename reached the language and that it hit
      // no other question. Had "other" been accepted unsuffixed, the count would be 2.
      EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const HealthQuestion& q) { return q.key == c.want; }), 1)
          << lang;
    }
    EXPECT_EQ(listOf(map, "uk"), coreThen("uk", custom));  // disabled: keeps the old key
  }
}

// The updates build on each other: the second one starts from the question as the first left it.
TEST(HealthQuestionStructureSync, UpdatingTypesAndFlags) {
  const OrderedMap<bool> enabled = flags({{"sv", true}, {"en", true}, {"uk", false}});
  HealthQuestionsByLang map;
  map.insert("sv", coreThen("sv", {choice("smoking", "Röker du?", {"Ja", "Nej"})}));
  map.insert("en", coreThen("en", {choice("smoking", "Smoking?", {"Yes", "No"})}));
  map.insert("uk", coreThen("uk", {choice("smoking", "Курите?", {"Так", "Ні"})}));

  // Leaving a choice type clears the options in every enabled language, while the label and the
  // flag, which weren't asked to change, stay.
  Sync::updateEverywhere(enabled, "smoking", map, std::nullopt, HFQType::longstring);
  EXPECT_EQ(listOf(map, "sv").back(), (HealthQuestion{"smoking", HFQType::longstring, "Röker du?", false, {}, {}}));
  EXPECT_EQ(listOf(map, "en").back(), (HealthQuestion{"smoking", HFQType::longstring, "Smoking?", false, {}, {}}));
  EXPECT_EQ(listOf(map, "uk").back().options, (QStringList{"Так", "Ні"}));  // disabled: untouched

  // Going back to a type with options doesn't restore the earlier ones, so the list stays empty
  // until options are edited in.
  Sync::updateEverywhere(enabled, "smoking", map, std::nullopt, HFQType::multichoice, true, "date");
  EXPECT_EQ(listOf(map, "en").back(), (HealthQuestion{"smoking", HFQType::multichoice, "Smoking?", true, {}, "date"}));

  // A core question keeps its key and fixed settings whatever is asked; only the flag of email and
  // phone follows the request.
  Sync::updateEverywhere(enabled, "firstname", map, "name", HFQType::choice, false, "date");
  EXPECT_EQ(listOf(map, "sv")[0], FormCore::defaultQuestionForLang("firstname", "sv"));
  Sync::updateEverywhere(enabled, "email", map, std::nullopt, HFQType::choice, true, "text");
  EXPECT_EQ(listOf(map, "en")[3], required(FormCore::defaultQuestionForLang("email", "en")));
  // The flag set on email just above must not reach a language that is off.
  EXPECT_EQ(listOf(map, "uk")[3], FormCore::defaultQuestionForLang("email", "uk"));
}

TEST(HealthQuestionStructureSync, RemovingACustomQuestionFromTheEnabledLanguages) {
  const OrderedMap<bool> enabled = flags({{"sv", true}, {"en", true}, {"uk", false}});
  // Builds the same map anew on each call, so it serves both as input and as the baseline for
  // "nothing changed". The key "a" occurs twice to show that removal takes every question with the
  // key, not just the first.
  const auto fresh = [] {
    HealthQuestionsByLang map;
    for (const char* lang : {"sv", "en", "uk"})
      map.insert(lang, coreThen(lang, {text("a", "A"), text("b", "B"), text("a", "A again")}));
    return map;
  };
  {
    HealthQuestionsByLang map = fresh();
    EXPECT_TRUE(Sync::removeEverywhereByKey(enabled, "a", map).allowed);
    EXPECT_EQ(listOf(map, "sv"), coreThen("sv", {text("b", "B")}));
    EXPECT_EQ(listOf(map, "en"), coreThen("en", {text("b", "B")}));
    EXPECT_EQ(*map.find("uk"), *fresh().find("uk"));
  }
  for (const char* key : {"email", "missing"}) {
    SCOPED_TRACE(key);
    HealthQuestionsByLang map = fresh();
    // The result tells whether the key may be removed, not whether anything was: "email" is a core
    // key and is refused, "missing" is allowed although no list has it. The map stays the same in
    // both cases.
    EXPECT_EQ(Sync::removeEverywhereByKey(enabled, key, map).allowed, QLatin1String(key) != QLatin1String("email"));
    EXPECT_EQ(map, fresh());
  }
}

TEST(HealthQuestionStructureSync, ReorderingMovesACustomQuestionInEveryEnabledLanguage) {
  // Both indexes count custom questions only, so 0 is the first one after the core questions. A
  // target past the end is cut to the end (10 acts like 3), while a source outside the list, 5 or
  // -1, leaves the order alone.
  const struct {
    int oldIndex;
    int newIndex;
    QStringList want;
  } cases[] = {
      {0, 2, {"b", "a", "c"}},  // newIndex counts positions before the move: index 0 to 2 lands at 1
      {2, 0, {"c", "a", "b"}},
      {0, 3, {"b", "c", "a"}},
      {0, 10, {"b", "c", "a"}},
      {5, 0, {"a", "b", "c"}},
      {-1, 1, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.oldIndex << " -> " << c.newIndex);
    const OrderedMap<bool> enabled = flags({{"sv", true}, {"en", true}});
    HealthQuestionsByLang map;
    for (const char* lang : {"sv", "en"}) map.insert(lang, coreThen(lang, {text("a"), text("b"), text("c")}));
    Sync::reorderCustomEverywhere(enabled, c.oldIndex, c.newIndex, map);
    const QStringList want = FormCore::keys() + c.want;
    EXPECT_EQ(keysOf(listOf(map, "sv")), want);
    EXPECT_EQ(keysOf(listOf(map, "en")), want);
  }

  // A custom question standing between core questions ends up after all of them.
  HealthQuestionsByLang map;
  map.insert("en", {text("firstname"), text("x"), text("phone"), text("y")});
  // Among the custom questions x has index 0 and y index 1, so this puts y before x. Rebuilding
  // the list as core plus custom is what moves x behind "phone".
  Sync::reorderCustomEverywhere(flags({{"en", true}}), 1, 0, map);
  EXPECT_EQ(keysOf(listOf(map, "en")), (QStringList{"firstname", "phone", "y", "x"}));
}

TEST(HealthQuestionStructureSync, SectionsSplitCoreAndCustom) {
  // Each half keeps the order of the input, so "email" stays before "firstname" though the core
  // order is the other way round.
  const HealthQuestionSections sections =
      HealthQuestionSections::from({text("a"), text("email"), text("b"), text("firstname")});
  EXPECT_EQ(keysOf(sections.core()), (QStringList{"email", "firstname"}));
  EXPECT_EQ(keysOf(sections.custom()), (QStringList{"a", "b"}));
  EXPECT_EQ(sections.nextCustomKeyBase(), "question3");
}

// The edit is worked out by comparing the list stored for sv with the new one. One option fewer
// counts as a removal at the first position that differs; the other languages lose the option at
// that position and keep their own texts. Other changes of length just cut the list or fill it
// with blanks at the end.
TEST(HealthQuestionOptionsSync, AnOptionEditIsReplayedOnTheOtherEnabledLanguages) {
  const struct {
    const char* name;
    QStringList svBefore, svAfter, enBefore, enAfter;
  } cases[] = {
      {"append", {"A", "B"}, {"A", "B", "C"}, {"a", "b"}, {"a", "b", ""}},
      {"remove in the middle", {"A", "B", "C"}, {"A", "C"}, {"a", "b", "c"}, {"a", "c"}},
      {"texts only", {"A", "B"}, {"A", "X"}, {"a", "b"}, {"a", "b"}},
      {"remove where position 0 differs", {"A", "B"}, {"X"}, {"a", "b"}, {"b"}},
      {"remove the last", {"A", "B", "C"}, {"A", "B"}, {"a", "b", "c"}, {"a", "b"}},
      {"remove beyond the other list takes its last, then fits", {"A", "B", "C"}, {"A", "B"}, {"a"}, {"", ""}},
      {"remove onto an empty list gives the new length", {"A", "B"}, {"A"}, {}, {""}},
      {"an insert that is no append reshapes", {"A", "B"}, {"X", "A", "B"}, {"a", "b"}, {"a", "b", ""}},
      {"two removed reshape", {"A", "B", "C"}, {"A"}, {"a", "b", "c"}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderedMap<bool> enabled = flags({{"sv", true}, {"en", true}, {"uk", false}});
    HealthQuestionsByLang map;
    // The old options must still be in the map when the update runs, as they are what the new list
    // is compared with.
    map.insert("sv", {choice("q", "Fråga", c.svBefore)});
    map.insert("en", {choice("q", "Question", c.enBefore)});
    map.insert("uk", {choice("q", "Питання", {"x", "y"})});
    EXPECT_TRUE(HealthQuestionOptionsSync::updateForLang(enabled, "q", "sv", c.svAfter, map));
    EXPECT_EQ(listOf(map, "sv")[0].options, c.svAfter);
    EXPECT_EQ(listOf(map, "en")[0].options, c.enAfter);
    EXPECT_EQ(listOf(map, "uk")[0].options, (QStringList{"x", "y"}));
  }

  HealthQuestionsByLang map;
  map.insert("en", {choice("q", "Question", {"a"})});
  const HealthQuestionsByLang before = map;
  // Both refusals, an unknown key and a language that has no list and isn't enabled, return false
  // and leave the map as it was.
  EXPECT_FALSE(HealthQuestionOptionsSync::updateForLang(flags({{"en", true}}), "missing", "en", {"x"}, map));
  EXPECT_FALSE(HealthQuestionOptionsSync::updateForLang(flags({{"en", true}}), "q", "sv", {"x"}, map));
  EXPECT_EQ(map, before);
}

// The builder holds the four lists of its form; every operation changes them where they stand.
TEST(HealthQuestionStructureSync, OperationsChangeTheCallersListsInPlace) {
  OrderedMap<bool> enabled = flags({{"sv", true}, {"en", true}, {"uk", false}, {"ar", false}});
  HealthQuestionsByLang map;
  for (const char* lang : {"sv", "en", "uk", "ar"}) map.insert(lang, {});
  std::vector<const std::vector<HealthQuestion>*> lists;
  // Takes the address of each list before any operation runs. An operation that replaced an entry
  // instead of changing its vector could leave these pointers, and the reference to sv below,
  // dangling.
  for (const char* lang : {"sv", "en", "uk", "ar"}) lists.push_back(map.find(lang));
  std::vector<HealthQuestion>& sv = *map.find("sv");

  Sync::ensureCorePresenceForEnabled(enabled, map);
  const QString key = *Sync::addCustomQuestion("sv", enabled, map).key;
  Sync::updateEverywhere(enabled, key, map, std::nullopt, HFQType::choice);
  HealthQuestionOptionsSync::updateForLang(enabled, key, "sv", {"Ja"}, map);
  Sync::addCustomQuestion("sv", enabled, map);
  // The second question was inserted before the first, right after the core ones; this moves it
  // behind the first again.
  Sync::reorderCustomEverywhere(enabled, 0, 2, map);
  Sync::enableLanguage(enabled, "uk", map);
  Sync::mirrorAcrossEnabled(enabled, map);
  Sync::removeEverywhereByKey(enabled, key, map);

  EXPECT_EQ(map.keys(), (QStringList{"sv", "en", "uk", "ar"}));
  // Compares addresses, not contents: each language must still have the very vector it started
  // with.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(map.find(FormLanguages::codes()[i]), lists[i]);
  EXPECT_EQ(keysOf(sv), keysOf(listOf(map, "uk")));
  // Five core questions and the second added one; the first was removed by its key.
  EXPECT_EQ(sv.size(), 6u);
}

}  // namespace health_question_structure_sync_test
