/*
 * Pins how a form's language is chosen, how its questions are ordered and which defaults the core
 * questions get. The helpers turn short texts into maps and question lists and back again, so that
 * a table row reads as input and expected output. The language functions take a map from code to
 * on or off and answer in a fixed order, whatever order the map was filled in.
 */
#include <gtest/gtest.h>

#include "accounts/form_languages.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace form_languages_test {

namespace {

// Entries go in as listed, so a row can fill the map in another order than the answer must have,
// such as ar before sv.
OrderedMap<bool> flags(std::initializer_list<std::pair<QString, bool>> entries) {
  OrderedMap<bool> map;
  for (const auto& [code, on] : entries) map.insert(code, on);
  return map;
}

// "key" or "key:label".
HealthQuestion q(const QString& item) {
  // Only the first two parts are used, so a label can't hold a colon. Without a colon, value(1)
  // gives an empty label where parts[1] would be out of range.
  const QStringList parts = item.split(u':');
  HealthQuestion out;
  out.key = parts[0];
  out.label = parts.value(1);
  return out;
}

std::vector<HealthQuestion> list(const QStringList& items) {
  std::vector<HealthQuestion> out;
  for (const QString& item : items) out.push_back(q(item));
  return out;
}

// Undoes list(): an empty label is left out together with its colon, so "x" comes back as "x" and
// "phone:2" as "phone:2".
QStringList itemsOf(const std::vector<HealthQuestion>& questions) {
  QStringList out;
  for (const HealthQuestion& question : questions)
    out << (question.label.isEmpty() ? question.key : QString(question.key + u':' + question.label));
  return out;
}

}  // namespace

// An enabled code is kept, and a code that is not enabled gives way to the first enabled one: "en"
// with ar and uk on becomes "uk", as uk comes before ar. With nothing enabled the wanted code
// stays.
TEST(FormLanguages, EffectiveCodeFallsBackToTheFirstEnabledInFixedOrder) {
  struct Case {
    OrderedMap<bool> enabled;
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      {flags({{"uk", true}}), "ar", "uk"},
      {flags({}), "ar", "ar"},
      {flags({{"sv", false}, {"en", false}}), "ar", "ar"},
      {flags({{"ar", true}, {"sv", true}}), "ar", "ar"},
      {flags({{"ar", true}, {"uk", true}}), "en", "uk"},
      {flags({{"en", true}, {"ar", false}}), "ar", "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(FormLanguages::effectiveCode(c.enabled, c.code), c.expected);
  }
}

// Codes that are off, unknown codes such as "de" and the excepted code all drop out. Excepting a
// code that is not enabled changes nothing.
TEST(FormLanguages, EnabledCodesFollowTheFixedOrderAndLeaveOutTheException) {
  struct Case {
    OrderedMap<bool> enabled;
    std::optional<QString> except;
    QStringList expected;
  };
  const Case cases[] = {
      {flags({{"ar", true}, {"uk", true}, {"sv", true}}), std::nullopt, {"sv", "uk", "ar"}},
      {flags({{"ar", true}, {"uk", true}, {"sv", true}}), QStringLiteral("sv"), {"uk", "ar"}},
      {flags({{"ar", true}, {"uk", true}}), QStringLiteral("en"), {"uk", "ar"}},
      {flags({{"en", true}}), QStringLiteral("en"), {}},
      {flags({{"sv", false}, {"en", true}}), std::nullopt, {"en"}},
      {flags({{"de", true}, {"en", true}}), std::nullopt, {"en"}},
      {flags({}), std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.join(u',').toStdString());
    EXPECT_EQ(FormLanguages::enabledCodes(c.enabled, c.except), c.expected);
    // The single-code function has to agree with the head of the list, and gives nullopt, not an
    // empty text, when the list is empty.
    const std::optional<QString> first =
        c.expected.isEmpty() ? std::nullopt : std::optional<QString>(c.expected.first());
    EXPECT_EQ(FormLanguages::firstEnabledCode(c.enabled, c.except), first);
  }
}

// Core keys move to the front as firstname, lastname, personalId, email, phone. From phone:1, x,
// phone:2, lastname:1, lastname:2 the later phone and lastname stay, and x follows them. Absent
// core keys are not added here, and a repeated custom key such as c is kept twice.
TEST(FormLanguages, WithCoreFirstTakesTheLastOfEachCoreKeyAndKeepsTheCustomOrder) {
  struct Case {
    QStringList in;
    QStringList out;
  };
  const Case cases[] = {
      {{"a", "email", "firstname", "b"}, {"firstname", "email", "a", "b"}},
      {{"phone:1", "x", "phone:2", "lastname:1", "lastname:2"}, {"lastname:2", "phone:2", "x"}},
      {{"c", "b", "a"}, {"c", "b", "a"}},
      {{"personalId", "lastname", "firstname", "phone", "email"},
       {"firstname", "lastname", "personalId", "email", "phone"}},
      {{"c:1", "c:2"}, {"c:1", "c:2"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.join(u',').toStdString());
    EXPECT_EQ(itemsOf(withCoreFirst(list(c.in))), c.out);
  }
}

// The bool in each row is the required flag: the names and the personal id are required, while
// e-mail, phone and an unknown key are not. Only e-mail gets its own input type.
TEST(FormCore, DefaultQuestionsAreOneLineTextWithTheLanguagesLabel) {
  struct Case {
    const char* key;
    const char* lang;
    HealthQuestion expected;
  };
  const Case cases[] = {
      {"firstname", "uk", {"firstname", HFQType::string, QStringLiteral("\u0406\u043C\u2019\u044F"), true, {}, QStringLiteral("text")}},
      {"lastname", "en", {"lastname", HFQType::string, "Last name", true, {}, QStringLiteral("text")}},
      {"personalId", "sv", {"personalId", HFQType::string, "Personnummer", true, {}, QStringLiteral("text")}},
      {"email", "sv", {"email", HFQType::string, QStringLiteral("E\u2011postadress"), false, {}, QStringLiteral("email")}},
      {"phone", "ar", {"phone", HFQType::string, QStringLiteral("\u0631\u0642\u0645 \u0627\u0644\u0647\u0627\u062A\u0641"), false, {}, QStringLiteral("text")}},
      // A language or key without a label gets the key as its label.
      {"phone", "de", {"phone", HFQType::string, "phone", false, {}, QStringLiteral("text")}},
      {"nickname", "en", {"nickname", HFQType::string, "nickname", false, {}, QStringLiteral("text")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "/" + c.lang);
    EXPECT_EQ(FormCore::defaultQuestionForLang(c.key, c.lang), c.expected);
  }
  EXPECT_TRUE(FormCore::isCore("personalId"));
  // Core keys are matched with regard to case.
  EXPECT_FALSE(FormCore::isCore("personalid"));
}

}  // namespace form_languages_test
