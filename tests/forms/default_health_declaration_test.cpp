/*
 * Checks the built-in health form in its four languages. Each test builds the template afresh,
 * then looks at it directly, through its publish-ready copy, or as the JSON payload it publishes.
 * The two lists at the top fix the order of languages and questions for the structural tests,
 * while a payload file kept beside the tests fixes the full text.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>

#include "accounts/form_languages.h"
#include "forms/default_health_declaration.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace default_health_declaration_test {

using Json = nlohmann::ordered_json;

namespace {

// The order counts, since the maps' keys() are compared with this list: languages must come out as
// they were put in, Swedish first, not sorted.
const QStringList kLangs{"sv", "en", "uk", "ar"};

// Position counts here too: question i of each language must carry key i.
const QStringList kQuestionKeys{
    "generalHealth",     "underMedicalCare",         "regularMedication",   "allergies",
    "heartCondition",    "highBloodPressure",        "bleedingDisorder",    "diabetes",
    "respiratoryDisease", "liverKidneyDisease",      "infectiousDisease",   "infectiousDiseaseDetails",
    "neurologicalDisease", "pregnancy",              "smoking",             "previousOperations"};

// Returns a reference into t, so the template must outlive it; callers keep the template in a
// local variable. The language and the key must exist.
const HealthQuestion& question(const HealthFormTemplate& t, const QString& lang, const QString& key) {
  const auto& list = *t.questionsByLang.find(lang);
  const auto it = std::find_if(list.begin(), list.end(), [&](const HealthQuestion& q) { return q.key == key; });
  EXPECT_NE(it, list.end()) << key.toStdString();
  return *it;
}

}  // namespace

TEST(DefaultHealthDeclaration, HoldsSixteenOptionalQuestionsInEveryLanguage) {
  const HealthFormTemplate t = buildDefaultEuHealthDeclarationTemplate();
  EXPECT_EQ(t.id, "default_eu_health_declaration_v1");
  EXPECT_EQ(t.name, "Standard health declaration");
  EXPECT_EQ(t.questionsByLang.keys(), kLangs);
  EXPECT_EQ(t.enabledLanguageCodes(), kLangs);
  EXPECT_EQ(t.enabledLangs.keys(), kLangs);
  for (const auto* map : {&t.titles, &t.thankYouHeadingByLang, &t.thankYouBodyByLang, &t.submitLabelByLang,
                          &t.submitAnotherLabelByLang})
    EXPECT_EQ(map->keys(), kLangs);

  // English is the pattern for the others: a translation may change the words, but the type and
  // the number of options must match at each position.
  const auto& en = *t.questionsByLang.find("en");
  for (const QString& lang : kLangs) {
    SCOPED_TRACE(lang.toStdString());
    const auto& list = *t.questionsByLang.find(lang);
    // Stops here on a wrong count, because a longer list would index past the sixteen keys below.
    ASSERT_EQ(list.size(), 16u);
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].key, kQuestionKeys[qsizetype(i)]);
      EXPECT_EQ(list[i].type, en[i].type);
      EXPECT_EQ(list[i].options.size(), en[i].options.size());
      EXPECT_FALSE(list[i].required);
      EXPECT_FALSE(list[i].inputType.has_value());
      EXPECT_FALSE(list[i].label.isEmpty());
    }
  }
}

TEST(DefaultHealthDeclaration, PublishReadyCopyStartsEveryLanguageWithItsCoreQuestions) {
  const HealthFormTemplate ready = buildDefaultEuHealthDeclarationTemplate().publishReadyCopy();
  for (const QString& lang : kLangs) {
    SCOPED_TRACE(lang.toStdString());
    const auto& list = *ready.questionsByLang.find(lang);
    // Five core questions and the sixteen of the template.
    ASSERT_EQ(list.size(), 21u);
    for (qsizetype i = 0; i < 5; ++i)
      EXPECT_EQ(list[size_t(i)], FormCore::defaultQuestionForLang(FormCore::keys()[i], lang));
    // The template's own questions follow in their old order, moved by five: its first is at index
    // 5 and its last at index 20. They are compared by key, the core ones as whole questions.
    for (qsizetype i = 0; i < 16; ++i) EXPECT_EQ(list[size_t(i + 5)].key, kQuestionKeys[i]);
  }
}

// The easily lost characters, spelled out by code point.
TEST(DefaultHealthDeclaration, KeepsTheHyphenApostropheAndArabicDiacritics) {
  const HealthFormTemplate t = buildDefaultEuHealthDeclarationTemplate();
  // U+2011 is the non-breaking hyphen. It looks like the plain one but compares unequal, so an
  // editor that swaps it fails here.
  EXPECT_EQ(question(t, "en", "bleedingDisorder").label,
            QStringLiteral("Do you have a bleeding disorder or take blood\u2011thinning medicine?"));
  // The last word holds U+2019, the curly apostrophe, not the ASCII one.
  EXPECT_EQ(*t.titles.find("uk"),
            QStringLiteral("\u0421\u0442\u0430\u043D\u0434\u0430\u0440\u0442\u043D\u0430 "
                           "\u0434\u0435\u043A\u043B\u0430\u0440\u0430\u0446\u0456\u044F \u043F\u0440\u043E "
                           "\u0437\u0434\u043E\u0440\u043E\u0432\u2019\u044F"));
  EXPECT_TRUE(question(t, "uk", "generalHealth").label.contains(QStringLiteral("\u0437\u0434\u043E\u0440\u043E\u0432\u2019\u044F")));
  EXPECT_EQ(*t.thankYouHeadingByLang.find("ar"), QStringLiteral("\u0634\u0643\u0631\u064B\u0627 \u0644\u0643!"));
  EXPECT_TRUE(question(t, "ar", "underMedicalCare").label.contains(QStringLiteral("\u062D\u0627\u0644\u064A\u064B\u0627")));
  EXPECT_TRUE(question(t, "ar", "heartCondition").label.contains(QStringLiteral("\u0623\u064F\u0635\u0628\u062A")));
  // Three marks are checked here, U+064F, then U+0650 before U+0651. contains compares code units
  // without normalizing, so their order matters as well.
  EXPECT_TRUE(question(t, "ar", "infectiousDisease").label.contains(QStringLiteral("\u0634\u064F\u062E\u0650\u0651\u0635\u062A")));
  // The email and first name questions are not among the template's sixteen; they come in with the
  // core questions of the copy.
  const HealthFormTemplate ready = t.publishReadyCopy();
  EXPECT_EQ(question(ready, "sv", "email").label, QStringLiteral("E\u2011postadress"));
  EXPECT_EQ(question(ready, "uk", "firstname").label, QStringLiteral("\u0406\u043C\u2019\u044F"));
}

// The whole published form, byte for byte and in member order, against a reviewed copy.
TEST(DefaultHealthDeclaration, PublishesAllFourLanguagesWithSwedishFirst) {
  // DR_SOURCE_DIR must be a string literal, since it is joined to the path at compile time.
  QFile file(QStringLiteral(DR_SOURCE_DIR "/tests/forms/default_health_declaration_payload.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string expected = file.readAll().toStdString();

  const Json payload = buildDefaultEuHealthDeclarationTemplate().buildPublishedOverridePayload();
  EXPECT_EQ(payload["defaultLocale"], "sv");
  EXPECT_EQ(payload["templatesByLang"].size(), 4u);
  // ordered_json keeps members as inserted, so a moved member changes the dump. With ensure_ascii
  // off, letters stay UTF-8 as in the file. dump ends without a newline and the file has one,
  // hence the addition.
  EXPECT_EQ(payload.dump(2, ' ', /*ensure_ascii=*/false) + "\n", expected);
}

TEST(DefaultHealthDeclaration, TwoCallsGiveIndependentTemplates) {
  HealthFormTemplate first = buildDefaultEuHealthDeclarationTemplate();
  const HealthFormTemplate second = buildDefaultEuHealthDeclarationTemplate();
  EXPECT_EQ(first, second);
  // The edits go to several depths, a title, a flag, an option inside a question and a label, so
  // that data shared at one of these levels would show in second.
  first.titles.insert("sv", "changed");
  first.enabledLangs.insert("ar", false);
  first.questionsByLang.find("ar")->front().options[0] = QStringLiteral("changed");
  first.questionsByLang.find("sv")->front().label = QStringLiteral("changed");
  EXPECT_EQ(second, buildDefaultEuHealthDeclarationTemplate());
}

}  // namespace default_health_declaration_test
