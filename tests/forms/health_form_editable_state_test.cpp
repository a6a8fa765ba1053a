/*
 * Builds the editable form state from a blank start, a stored template, a restored draft and the
 * builder's own maps, then turns it back into a template. The rule under test is that an entry
 * which is present wins, even with an empty text, while an absent one is filled in. After filling,
 * the language maps checked here have entries for the same four languages, so later code can look
 * one up without testing for a gap. The last test closes the circle from state to template to
 * draft and back.
 */
#include <gtest/gtest.h>

#include "forms/health_form_editable_state.h"
#include "question_fixtures.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_editable_state_test {

using namespace fixtures;
using State = HealthFormEditableState;
using HealthQuestionsMap = OrderedMap<std::vector<HealthQuestion>>;

namespace {

// The order counts as well as the content, because QStringList compares element by element.
const QStringList kCodes{"sv", "en", "uk", "ar"};

// A stored template as the storage reads it back: only the languages it was written with.
HealthFormTemplate stored(const OrderedMap<bool>& enabled) {
  // Holds one case of each kind for titles: "sv" has a text, "uk" is present but empty, and "en"
  // and "ar" are absent. Giving "uk" a text or dropping it would leave the difference between
  // empty and absent untested.
  HealthFormTemplate t;
  t.id = QStringLiteral("t-1");
  t.name = QStringLiteral("Intake");
  t.titles.insert("sv", "Intag");
  t.titles.insert("uk", "");
  t.questionsByLang.insert("sv", {text("a", "A")});
  t.thankYouHeadingByLang.insert("sv", "Tack så mycket");
  t.enabledLangs = enabled;
  return t;
}

}  // namespace

TEST(HealthFormEditableState, BlankIsANewSwedishFormWithEveryLanguageOff) {
  const State s = State::blank();
  EXPECT_EQ(s.id, std::nullopt);
  EXPECT_EQ(s.selectedLang, "sv");
  EXPECT_EQ(s.name, "My health declaration");
  EXPECT_EQ(s.enabledLangs, flags({{"sv", false}, {"en", false}, {"uk", false}, {"ar", false}}));
  EXPECT_EQ(s.questionsByLang.keys(), kCodes);
  for (const auto& [code, list] : s.questionsByLang) EXPECT_TRUE(list.empty()) << code.toStdString();
  // The apostrophe is the typographic U+2019, written as an escape because a plain ASCII one looks
  // much the same and would not compare equal.
  EXPECT_EQ(*s.titles.find("uk"), QStringLiteral("Декларація про здоров\u2019я"));
  EXPECT_EQ(*s.submitAnotherLabelByLang.find("en"), "Submit another response");
  EXPECT_EQ(*s.thankYouBodyByLang.find("sv"), "Din hälsodeklaration har skickats. Tack för din tid.");
  for (const OrderedMap<QString>* map : {&s.titles, &s.thankYouHeadingByLang, &s.thankYouBodyByLang,
                                         &s.submitLabelByLang, &s.submitAnotherLabelByLang})
    EXPECT_EQ(map->keys(), kCodes);
}

TEST(HealthFormEditableState, FromTemplateFillsOnlyWhatTheTemplateLacks) {
  State fallback = State::blank();
  // Makes the fallback differ visibly from the stored empty "uk" title, so the check below can
  // tell a kept empty text from one that was overwritten.
  fallback.titles.insert("uk", "Резервна назва");
  const State s = State::fromTemplate(stored(flags({{"sv", true}})), QStringLiteral("t-1"), fallback, "sv");

  EXPECT_EQ(s.id, "t-1");
  EXPECT_EQ(s.name, "Intake");
  EXPECT_EQ(*s.titles.find("sv"), "Intag");
  EXPECT_EQ(*s.titles.find("uk"), "");                   // held empty: stays empty
  EXPECT_EQ(*s.titles.find("en"), "Health Declaration");  // absent: the fallback's
  EXPECT_EQ(*s.thankYouHeadingByLang.find("sv"), "Tack så mycket");
  EXPECT_EQ(*s.thankYouHeadingByLang.find("en"), "Thank you!");
  EXPECT_EQ(s.enabledLangs, flags({{"sv", true}, {"en", false}, {"uk", false}, {"ar", false}}));
  // The template held questions for "sv" alone, yet the keys come back complete and in the
  // standard order.
  EXPECT_EQ(s.questionsByLang.keys(), kCodes);
  EXPECT_EQ(*s.questionsByLang.find("sv"), std::vector<HealthQuestion>{text("a", "A")});
}

TEST(HealthFormEditableState, TheSelectedLanguageAndIdOfTemplatesAndDrafts) {
  struct Case {
    const char* name;
    OrderedMap<bool> enabled;
    const char* given;
    // Reaches fromTemplate only. The draft row sets it to true as well, but fromDraft takes no
    // such argument.
    bool useFirstEnabled;
    bool asDraft;
    const char* wantLang;
  };
  // In the first row the flags list "en" before "sv" and the result is still "sv", so "first
  // enabled" goes by the form's language order and not by the order of the flags. With no language
  // enabled there is nothing to move to, and "ar" stays.
  const Case cases[] = {
      {"a disabled selection moves to the first enabled", flags({{"en", true}, {"sv", true}}), "ar", true, false, "sv"},
      {"nothing enabled keeps the selection", flags({{"ar", false}}), "ar", true, false, "ar"},
      {"an enabled selection stays", flags({{"sv", true}, {"uk", true}}), "uk", true, false, "uk"},
      {"asked to keep it", flags({{"sv", true}}), "ar", false, false, "ar"},
      {"a language the form does not know counts as off", flags({{"sv", true}}), "de", true, false, "sv"},
      {"a draft keeps its disabled language", flags({{"sv", true}, {"en", true}}), "ar", true, true, "ar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HealthFormTemplate t = stored(c.enabled);
    const State s = c.asDraft ? State::fromDraft({t, c.given}, State::blank())
                              : State::fromTemplate(t, QStringLiteral("t-1"), State::blank(), c.given, c.useFirstEnabled);
    EXPECT_EQ(s.selectedLang, c.wantLang);
    // A restored draft is a form not yet saved, whatever id its template carries.
    EXPECT_EQ(s.id, c.asDraft ? std::nullopt : std::optional<QString>("t-1"));
  }
}

TEST(HealthFormEditableState, FromEditableStateCompletesTheBuildersMaps) {
  const OrderedMap<QString> titles{{"en", ""}};
  const HealthQuestionsMap questions{{"en", {text("a", "A")}}};
  // The four empty maps at the end are the thank-you and button texts, so whatever the state holds
  // for them was filled in.
  const State s =
      State::fromEditableState(std::nullopt, "en", "Mine", titles, questions, flags({{"en", true}}), {}, {}, {}, {});
  EXPECT_EQ(*s.titles.find("en"), "");
  EXPECT_EQ(*s.titles.find("sv"), "Hälsodeklaration");
  EXPECT_EQ(*s.submitLabelByLang.find("ar"), QStringLiteral("إرسال"));
  // The caller's own key stays in front and the missing ones follow in standard order: "en" was
  // given, then come "sv", "uk" and "ar".
  EXPECT_EQ(s.questionsByLang.keys(), (QStringList{"en", "sv", "uk", "ar"}));
  EXPECT_EQ(s.enabledLangs, flags({{"en", true}, {"sv", false}, {"uk", false}, {"ar", false}}));
}

TEST(HealthFormEditableState, ToTemplateTakesTheGivenIdAndNormalizesTheNameOnRequest) {
  // The state's own id differs from both ids passed to toTemplate below, so a result carrying
  // "own-id" would show that the argument was ignored.
  State s = State::fromTemplate(stored(flags({{"sv", true}})), QStringLiteral("own-id"), State::blank(), "sv");
  // Blank but not empty: without the second argument the three spaces go through untouched, with
  // it they become "Untitled form".
  s.name = QStringLiteral("   ");
  const HealthFormTemplate kept = s.toTemplate(QStringLiteral("draft"));
  EXPECT_EQ(kept.id, "draft");
  EXPECT_EQ(kept.name, "   ");
  EXPECT_EQ(s.toTemplate(QStringLiteral("new-id"), true).name, "Untitled form");

  EXPECT_EQ(kept.titles, s.titles);
  EXPECT_EQ(kept.questionsByLang, s.questionsByLang);
  EXPECT_EQ(kept.enabledLangs, s.enabledLangs);
  EXPECT_EQ(kept.thankYouHeadingByLang, s.thankYouHeadingByLang);
  EXPECT_EQ(kept.thankYouBodyByLang, s.thankYouBodyByLang);
  EXPECT_EQ(kept.submitLabelByLang, s.submitLabelByLang);
  EXPECT_EQ(kept.submitAnotherLabelByLang, s.submitAnotherLabelByLang);
  // Back through the draft, the form is the same.
  const State back = State::fromDraft({kept, s.selectedLang}, State::blank());
  // fromDraft drops the id, so it has to be given again for the two templates to be equal. The
  // maps were already complete in the first state, which leaves the blank fallback nothing to add.
  EXPECT_EQ(back.toTemplate(QStringLiteral("draft")), kept);
}

}  // namespace health_form_editable_state_test
