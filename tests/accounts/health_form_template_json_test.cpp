/*
 * Pins the JSON form of a health form template: reading, writing, and the id derived when none is
 * stored. fromJson fills gaps, infers the enabled languages and settles the question order, and
 * toJson writes the result so that it reads back equal. Reading is lenient about some details,
 * such as an unknown question type or a question order that is not a list, but throws TypeError
 * for parts such as a list in place of the languages. The ordered JSON type matters, as dumped
 * texts are compared with their members in order.
 */
#include <gtest/gtest.h>

#include "accounts/health_form_template.h"
#include "base/errors/format_error.h"
#include "forms/health_form_template_selection.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_template_json_test {

using Json = nlohmann::ordered_json;

namespace {

Json parse(const char* text) { return Json::parse(text); }

// Codes whose flag is on, in map order. A code stored as false looks the same here as one that is
// not in the map.
std::vector<QString> enabledOf(const HealthFormTemplate& t) {
  std::vector<QString> out;
  for (const auto& [code, on] : t.enabledLangs)
    if (on) out.push_back(code);
  return out;
}

}  // namespace

TEST(HealthFormTemplateJson, EmptyObjectGetsTheLegacyIdAndNoLanguages) {
  const HealthFormTemplate t = HealthFormTemplate::fromJson(Json::object());
  // Without a stored id one is derived from the content, so the same JSON has to give the same id
  // each time. A change to the hash or to the text it is fed would give such templates a new id.
  EXPECT_EQ(t.id, "legacy_5465b825");
  EXPECT_EQ(t.name, "Untitled form");
  EXPECT_TRUE(t.titles.isEmpty());
  EXPECT_TRUE(t.questionsByLang.isEmpty());
  EXPECT_TRUE(enabledOf(t).empty());
  // Checks the hash by itself with the known FNV-1a value of "abc", apart from the text built for
  // the id.
  EXPECT_EQ(HealthFormTemplate::_fnv1a32("abc"), "1a47e90b");
}

TEST(HealthFormTemplateJson, LegacyIdIgnoresMemberOrderAtAnyDepth) {
  // `a` and `b` have the same content; the members are swapped at the top and again inside the
  // question.
  const auto a = parse(R"({"name":"X","langs":{"sv":{"questions":{"q1":{"type":"string","label":"Å"}}}}})");
  const auto b = parse(R"({"langs":{"sv":{"questions":{"q1":{"label":"Å","type":"string"}}}},"name":"X"})");
  const QString id = HealthFormTemplate::fromJson(a).id;
  EXPECT_TRUE(id.startsWith("legacy_"));
  // Seven characters of "legacy_" and eight hex digits.
  EXPECT_EQ(id.size(), 15);
  EXPECT_EQ(HealthFormTemplate::fromJson(a).id, id);
  EXPECT_EQ(HealthFormTemplate::fromJson(b).id, id);
  EXPECT_NE(HealthFormTemplate::fromJson(parse(R"({"name":"Y"})")).id, HealthFormTemplate::fromJson(parse(R"({"name":"X"})")).id);
}

// With no flags given, a language is enabled if it has questions or a title that is not blank: sv
// with a question and ar with the title " " give sv alone. An empty flag map counts as absent, but
// {"sv":false} is an answer and enables nothing.
TEST(HealthFormTemplateJson, EnabledLanguagesAreInferredOnlyWhenTheMapIsAbsentOrEmpty) {
  struct Case {
    const char* json;
    std::vector<QString> enabled;
  };
  const Case cases[] = {
      {R"({"langs":{"sv":{"questions":{"q":{"type":"string"}}}},"titles":{"ar":" "}})", {"sv"}},
      {R"({"langs":{"sv":{"questions":{"q":{"type":"string"}}}},"titles":{"en":"Health"}})", {"sv", "en"}},
      {R"({"langs":{"sv":{"questions":{"q":{}}}},"enabledLangs":{}})", {"sv"}},
      {R"({"langs":{"sv":{"questions":{"q":{}}}},"enabledLangs":{"sv":false}})", {}},
      {R"({"langs":{"sv":{"questions":{}}},"titles":{"uk":"Форма"}})", {"uk"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(enabledOf(HealthFormTemplate::fromJson(parse(c.json))), c.enabled);
  }
}

// The unknown type "radio" reads as a one-line text, required counts only as a JSON true and not
// as the text "true", and the number 2 among the options becomes "2".
TEST(HealthFormTemplateJson, QuestionsAreReadLeniently) {
  const auto t = HealthFormTemplate::fromJson(parse(R"({"id":"t","langs":{"en":{"questions":{
      "a":{"type":"radio","label":"A"},
      "b":{"type":"choice","required":"true"},
      "c":{"type":"multichoice","required":true,"options":["x",2,"z"],"inputType":"text"}}}}})"));
  const auto& qs = *t.questionsByLang.find("en");
  // Fatal, because the indexes below need all three questions.
  ASSERT_EQ(qs.size(), 3u);
  EXPECT_EQ(qs[0], (HealthQuestion{"a", HFQType::string, "A", false, {}, std::nullopt}));
  EXPECT_EQ(qs[1], (HealthQuestion{"b", HFQType::choice, "", false, {}, std::nullopt}));
  EXPECT_EQ(qs[2], (HealthQuestion{"c", HFQType::multichoice, "", true, {"x", "2", "z"}, QStringLiteral("text")}));
  // Absent texts of a language read as empty.
  EXPECT_EQ(*t.thankYouHeadingByLang.find("en"), "");
  EXPECT_EQ(*t.submitAnotherLabelByLang.find("en"), "");
}

// A choice gets its options even when there are none, while a text question drops those it holds.
// The required flag is written only when true, and the input type only for a one-line text and
// only when not empty.
TEST(HealthFormTemplateJson, QuestionsAreWrittenWithOnlyTheMembersTheirTypeUses) {
  struct Case {
    HealthQuestion q;
    const char* json;
  };
  const Case cases[] = {
      {{"k", HFQType::choice, "Pick", false, {}, std::nullopt}, R"({"type":"choice","label":"Pick","options":[]})"},
      {{"k", HFQType::string, "Name", true, {"ignored"}, QStringLiteral("")}, R"({"type":"string","label":"Name","required":true})"},
      {{"k", HFQType::string, "Mail", false, {}, QStringLiteral("email")}, R"({"type":"string","label":"Mail","inputType":"email"})"},
      {{"k", HFQType::longstring, "Note", false, {}, QStringLiteral("email")}, R"({"type":"longstring","label":"Note"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(c.q.toJson().dump(), std::string(c.json));
  }
}

TEST(HealthFormTemplateJson, WritingAndReadingKeepsTheOrderOfLanguagesQuestionsAndOptions) {
  // The orders here differ from sorted ones: uk before sv, zeta before alpha, options 3, 1, 2.
  // Sorting at any step would change the text.
  const char* text =
      R"({"id":"t1","name":"Hälsa","titles":{"uk":"Т","sv":"S"},"enabledLangs":{"uk":true,"sv":false},)"
      R"("langs":{"uk":{"questions":{"zeta":{"type":"choice","label":"Z","options":["3","1","2"]},)"
      R"("alpha":{"type":"string","label":"A","required":true}},"questionOrder":["zeta","alpha"],)"
      R"("messages":{"thankYou":{"heading":"Дякуємо","body":"B"}},"actions":{"submit":"S","submitAnother":"SA"}},)"
      R"("sv":{"questions":{},"questionOrder":[],"messages":{"thankYou":{"heading":"","body":""}},"actions":{"submit":"","submitAnother":""}}}})";
  const HealthFormTemplate t = HealthFormTemplate::fromJson(parse(text));
  // The -1 keeps the dump on one line, and the false leaves letters beyond ASCII unescaped, as
  // they are in `text`.
  EXPECT_EQ(t.toJson().dump(-1, ' ', false), std::string(text));
  EXPECT_EQ(HealthFormTemplate::fromJson(t.toJson()), t);
}

TEST(HealthFormTemplateJson, TheQuestionOrderListOutranksTheMemberOrderOfTheQuestions) {
  struct Case {
    const char* order;  // the "questionOrder" member of "sv", or none
    QStringList keys;
  };
  const Case cases[] = {
      {nullptr, {"b", "a", "c"}},                     // stored before the list existed: map order
      {R"(["c","a","b"])", {"c", "a", "b"}},
      {R"(["c"])", {"c", "b", "a"}},                  // the keys it leaves out follow in map order
      {R"(["x","a","a",7,"c","b"])", {"a", "c", "b"}},  // unknown keys, repeats and non-texts count for nothing
      {R"({"c":0})", {"b", "a", "c"}},                // not a list: map order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order ? c.order : "none");
    Json json = parse(R"({"id":"t","langs":{"sv":{"questions":{"b":{},"a":{},"c":{}}}}})");
    if (c.order) json["langs"]["sv"]["questionOrder"] = parse(c.order);
    QStringList keys;
    // Held in a variable because the loop runs over a list inside it; a temporary in the loop's
    // range expression could be destroyed before the first pass.
    const HealthFormTemplate t = HealthFormTemplate::fromJson(json);
    for (const HealthQuestion& q : *t.questionsByLang.find("sv")) keys << q.key;
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(HealthFormTemplateJson, ATemplateReadsBackInItsOrderWhateverTheMemberOrderOfItsMaps) {
  HealthFormTemplate t = HealthFormTemplate::fromJson(parse(R"({"id":"t","name":"n"})"));
  std::vector<HealthQuestion> questions;
  // Not in sorted order, so that sorting the map below really moves the questions.
  for (const char* key : {"m", "z", "a", "k", "b"}) questions.push_back({key, HFQType::string, key, false, {}, std::nullopt});
  t.questionsByLang.insert("sv", questions);
  t = HealthFormTemplate::fromJson(t.toJson());  // with the texts a stored language reads with
  Json json = t.toJson();
  // A store that gives the members of a map back sorted by name.
  Json& stored = json["langs"]["sv"]["questions"];
  // The map's keys now run a, b, k, m, z, while the question order list still says m, z, a, k, b
  // and has to win.
  stored = HealthFormTemplate::_canonicalizeForId(stored);
  EXPECT_EQ(HealthFormTemplate::fromJson(json), t);
  EXPECT_TRUE(HealthFormTemplateSelection::sameExceptQuestionOrder(HealthFormTemplate::fromJson(json), t));
  // Without the list only the sorted map is left, so the order is lost. The templates are then
  // unequal, yet still match once question order is set aside.
  json["langs"]["sv"].erase("questionOrder");
  EXPECT_NE(HealthFormTemplate::fromJson(json), t);
  EXPECT_TRUE(HealthFormTemplateSelection::sameExceptQuestionOrder(HealthFormTemplate::fromJson(json), t));
}

// A JSON object has one member for each key, so the second "a" replaces the content of the first
// but not its place before "b". The order list names the key once as well.
TEST(HealthFormTemplateJson, RepeatedQuestionKeyKeepsItsFirstPlaceWithTheLaterContent) {
  HealthFormTemplate t = HealthFormTemplate::fromJson(parse(R"({"id":"t","name":"n"})"));
  t.questionsByLang.insert("sv", {{"a", HFQType::string, "first", false, {}, std::nullopt},
                                  {"b", HFQType::string, "B", false, {}, std::nullopt},
                                  {"a", HFQType::longstring, "later", false, {}, std::nullopt}});
  EXPECT_EQ(t.toJson()["langs"]["sv"]["questions"].dump(),
            R"({"a":{"type":"longstring","label":"later"},"b":{"type":"string","label":"B"}})");
  EXPECT_EQ(t.toJson()["langs"]["sv"]["questionOrder"].dump(), R"(["a","b"])");
}

TEST(HealthFormTemplateJson, PartsOfTheWrongKindFail) {
  const char* bad[] = {
      R"({"langs":[]})",
      R"({"langs":{"sv":"x"}})",
      R"({"langs":{"sv":{"questions":[]}}})",
      R"({"langs":{"sv":{"questions":{"q":"x"}}}})",
      R"({"langs":{"sv":{"messages":"x"}}})",
      R"({"langs":{"sv":{"messages":{"thankYou":[]}}}})",
      R"({"langs":{"sv":{"actions":1}}})",
      R"({"langs":{"sv":{"questions":{"q":{"options":"a,b"}}}}})",
      R"({"titles":{"sv":1}})",
      R"({"titles":[]})",
      R"({"enabledLangs":{"sv":"yes"}})",
      R"([])",
  };
  for (const char* json : bad) {
    SCOPED_TRACE(json);
    // The rows have to be well-formed JSON: the parser throws its own exception type for broken
    // text, which would not pass as a TypeError.
    EXPECT_THROW(HealthFormTemplate::fromJson(parse(json)), TypeError);
  }
}

}  // namespace health_form_template_json_test
