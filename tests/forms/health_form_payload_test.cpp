/*
 * Compares the JSON that a form template publishes with exact expected text, member order
 * included. A language is published when it is enabled and has questions; if no enabled language
 * has any, English alone goes out with an empty question set. Inside a published language, the
 * form's own questions follow a fixed set of core questions, and a text that is absent takes a
 * default while an empty one is kept. The list of language names inside a template covers the
 * enabled languages, even those that are not published.
 */
#include <gtest/gtest.h>

#include "accounts/health_form_template.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_payload_test {

using Json = nlohmann::ordered_json;

namespace {

// The indent of -1 gives compact output, and leaving non-ASCII letters unescaped lets the expected
// strings hold them directly. Since ordered_json keeps insertion order, a change in the order of
// writing fails these tests too.
std::string bytes(const Json& json) { return json.dump(-1, ' ', /*ensure_ascii=*/false); }

// Ends inside the language's object, so a caller has to append three braces: one for the language,
// one for templatesByLang and one for the whole payload.
const char* const kDefaultMessages =
    R"("messages":{"thankYou":{"heading":"Thank you!","body":"Your declaration has been safely submitted. We appreciate your time."}},)"
    R"("actions":{"submit":"Submit","submitAnother":"Submit another response"})";

}  // namespace

TEST(HealthFormPayload, WithoutAnyQuestionsOnlyEnglishIsPublishedWithTheTextsOfTheEffectiveLanguage) {
  HealthFormTemplate withEnglish;
  withEnglish.titles = {{"sv", "S"}, {"en", "E"}};
  withEnglish.questionsByLang = {{"sv", {}}, {"en", {}}};
  withEnglish.enabledLangs = {{"sv", true}, {"en", true}};

  HealthFormTemplate withoutEnglish;
  withoutEnglish.titles = {{"en", "E"}, {"uk", "У"}, {"ar", "ع"}};
  withoutEnglish.questionsByLang = {{"ar", {}}};
  withoutEnglish.submitLabelByLang = {{"uk", "Надіслати"}};
  // English has a title but is off, so its "E" must not appear. The texts come from "uk", although
  // "ar" stands first here and is the only one with a question entry: the fixed language order
  // decides. "uk" supplies the title and the submit label, and the texts it lacks fall back to
  // English.
  withoutEnglish.enabledLangs = {{"ar", true}, {"en", false}, {"uk", true}};

  const struct {
    const char* name;
    HealthFormTemplate t;
    std::string payload;
  } cases[] = {
      {"english enabled", withEnglish,
       std::string(R"({"defaultLocale":"en","languages":{"en":"English"},"templatesByLang":{"en":{)"
                   R"("titles":{"form":"E"},"languages":{"sv":"Svenska","en":"English"},"questions":{},)") +
           kDefaultMessages + "}}}"},
      {"english disabled", withoutEnglish,
       std::string(R"({"defaultLocale":"en","languages":{"en":"English"},"templatesByLang":{"en":{)"
                   R"("titles":{"form":"У"},"languages":{"uk":"Українська","ar":"العربية"},"questions":{},)"
                   R"("messages":{"thankYou":{"heading":"Thank you!","body":"Your declaration has been safely submitted. We appreciate your time."}},)"
                   R"("actions":{"submit":"Надіслати","submitAnother":"Submit another response"}}}})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither payload contains the core questions: they are added only where a language has
    // questions of its own.
    EXPECT_EQ(bytes(c.t.buildPublishedOverridePayload()), c.payload);
  }
}

TEST(HealthFormPayload, AnEnabledLanguageWithoutQuestionsIsNamedButNotPublished) {
  HealthFormTemplate t;
  t.titles = {{"en", "Health"}};
  t.questionsByLang = {{"sv", {}}, {"en", {{"allergy", HFQType::longstring, "Allergies?", false, {}, std::nullopt}}}};
  // Three situations in one form: "sv" is on without questions, so it is named inside the template
  // but missing from the outer languages; "en" is on with one question and is published; "uk" is
  // off and appears nowhere.
  t.enabledLangs = {{"sv", true}, {"en", true}, {"uk", false}};
  const HealthFormTemplate before = t;

  // The five core questions come before "allergy". Its required flag is false and its options are
  // empty, and both are left out of the JSON instead of being written as false or an empty list.
  EXPECT_EQ(bytes(t.buildPublishedOverridePayload()),
            std::string(R"({"defaultLocale":"en","languages":{"en":"English"},"templatesByLang":{"en":{)"
                        R"("titles":{"form":"Health"},"languages":{"sv":"Svenska","en":"English"},"questions":{)"
                        R"("firstname":{"type":"string","label":"First name","required":true,"inputType":"text"},)"
                        R"("lastname":{"type":"string","label":"Last name","required":true,"inputType":"text"},)"
                        R"("personalId":{"type":"string","label":"Personal identity number","required":true,"inputType":"text"},)"
                        R"("email":{"type":"string","label":"Email address","inputType":"email"},)"
                        R"("phone":{"type":"string","label":"Telephone number","inputType":"text"},)"
                        R"("allergy":{"type":"longstring","label":"Allergies?"}},)") +
                kDefaultMessages + "}}}");
  EXPECT_EQ(t, before);  // the core questions went into a copy
}

TEST(HealthFormPayload, OnlyAnAbsentTextTakesTheEnglishDefault) {
  HealthFormTemplate t;
  // The title, the body and the second button label are present but empty, whereas the heading and
  // the submit label are absent. Only the last two may come back with English text.
  t.titles = {{"en", ""}};
  t.questionsByLang = {{"en", {{"q", HFQType::string, "", false, {}, std::nullopt}}}};
  t.thankYouBodyByLang = {{"en", ""}};
  t.submitAnotherLabelByLang = {{"en", ""}};
  t.enabledLangs = {{"en", true}};

  // Held by value on purpose: the payload is a temporary, and a reference into it would dangle
  // after this statement.
  const Json en = t.buildPublishedOverridePayload()["templatesByLang"]["en"];
  EXPECT_EQ(bytes(en["titles"]), R"({"form":""})");
  EXPECT_EQ(bytes(en["messages"]), R"({"thankYou":{"heading":"Thank you!","body":""}})");
  EXPECT_EQ(bytes(en["actions"]), R"({"submit":"Submit","submitAnother":""})");

  HealthFormTemplate untitled = t;
  // Removing the entry, as opposed to emptying its text, is what brings the default title back.
  untitled.titles = {};
  EXPECT_EQ(bytes(untitled.buildTemplateForLang("en")["titles"]), R"({"form":"Health Declaration"})");
}

TEST(HealthFormPayload, EachPublishedLanguageUsesItsOwnTexts) {
  HealthFormTemplate t;
  t.titles = {{"sv", "Hälsa"}, {"ar", "صحة"}};
  // "ar" is put in before "sv" here and in the enabled flags, while the payload lists "sv" first
  // and makes it the default locale. Insertion order therefore has no influence on the output.
  t.questionsByLang = {{"ar", {{"a", HFQType::string, "ع", false, {}, std::nullopt}}},
                       {"sv", {{"s", HFQType::string, "S", false, {}, std::nullopt}}}};
  t.enabledLangs = {{"ar", true}, {"sv", true}};

  const Json payload = t.buildPublishedOverridePayload();
  EXPECT_EQ(bytes(payload["languages"]), R"({"sv":"Svenska","ar":"العربية"})");
  EXPECT_EQ(payload["defaultLocale"], "sv");
  EXPECT_EQ(bytes(payload["templatesByLang"]["sv"]["titles"]), R"({"form":"Hälsa"})");
  EXPECT_EQ(bytes(payload["templatesByLang"]["ar"]["titles"]), R"({"form":"صحة"})");
  // The form's own question is the last one, after the core questions, so back() finds it without
  // knowing how many of those there are.
  EXPECT_EQ(payload["templatesByLang"]["ar"]["questions"].back()["label"], "ع");
  // The core questions are labelled in the language they are published in: the same key reads
  // "First name" in the English payload above.
  EXPECT_EQ(payload["templatesByLang"]["sv"]["questions"]["firstname"]["label"], "Förnamn");
}

}  // namespace health_form_payload_test
