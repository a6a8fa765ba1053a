/*
 * Builds the builder's working copy of a form from nothing, a template, a draft or loose fields,
 * and turns it back into a template. Drafts go through the same path as templates, and apart from
 * the blank form every text map is completed by `_stringMap`. What fills a gap differs:
 * `fromTemplate` takes it from the caller's fallback state, `fromEditableState` from the built-in
 * default texts. Questions are copied by the template's own helper, so edits to a state leave its
 * source alone.
 */
#include "forms/health_form_editable_state.h"

#include "accounts/form_languages.h"

namespace {

// The table below fills these members by position and all have the same type, so reordering them
// without reordering the table still compiles and puts texts under the wrong heading.
struct DefaultTexts {
  OrderedMap<QString> titles;
  OrderedMap<QString> thankYouHeading;
  OrderedMap<QString> thankYouBody;
  OrderedMap<QString> submitLabel;
  OrderedMap<QString> submitAnotherLabel;
};

// The texts of a form that has none of its own. The Ukrainian title writes its apostrophe as a
// right single quotation mark.
const DefaultTexts& defaultTexts() {
  // Built once, on the first call, and shared from then on; callers copy the maps out of it and
  // never change them.
  static const DefaultTexts texts{
      {{QStringLiteral("sv"), QStringLiteral("Hälsodeklaration")},
       {QStringLiteral("en"), QStringLiteral("Health Declaration")},
       {QStringLiteral("uk"), QStringLiteral("Декларація про здоров\u2019я")},
       {QStringLiteral("ar"), QStringLiteral("الإقرار الصحي")}},
      {{QStringLiteral("sv"), QStringLiteral("Tack!")},
       {QStringLiteral("en"), QStringLiteral("Thank you!")},
       {QStringLiteral("uk"), QStringLiteral("Дякуємо!")},
       {QStringLiteral("ar"), QStringLiteral("شكرًا لك!")}},
      {{QStringLiteral("sv"), QStringLiteral("Din hälsodeklaration har skickats. Tack för din tid.")},
       {QStringLiteral("en"), QStringLiteral("Your declaration has been safely submitted. We appreciate your time.")},
       {QStringLiteral("uk"), QStringLiteral("Вашу декларацію успішно надіслано. Дякуємо за ваш час.")},
       {QStringLiteral("ar"), QStringLiteral("تم إرسال إقرارك الصحي بنجاح. شكرًا لوقتك.")}},
      {{QStringLiteral("sv"), QStringLiteral("Skicka")},
       {QStringLiteral("en"), QStringLiteral("Submit")},
       {QStringLiteral("uk"), QStringLiteral("Надіслати")},
       {QStringLiteral("ar"), QStringLiteral("إرسال")}},
      {{QStringLiteral("sv"), QStringLiteral("Skicka en ny")},
       {QStringLiteral("en"), QStringLiteral("Submit another response")},
       {QStringLiteral("uk"), QStringLiteral("Надіслати ще одну відповідь")},
       {QStringLiteral("ar"), QStringLiteral("إرسال رد آخر")}},
  };
  return texts;
}

}  // namespace

OrderedMap<QString> HealthFormEditableState::_stringMap(const OrderedMap<QString>& given,
                                                        const OrderedMap<QString>& defaults) {
  // Starting from the defaults lets every given entry win, even an empty one. With defaults
  // "Tack!" for sv and "Thank you!" for en, a given map holding only an empty sv text yields an
  // empty sv and "Thank you!" for en. The last loop tests for presence and not for emptiness, so
  // it leaves that empty sv text alone. Codes that are not form languages are kept as well.
  OrderedMap<QString> out = defaults;
  for (const auto& [code, text] : given) out.insert(code, text);
  for (const QString& code : FormLanguages::codes())
    if (!out.contains(code)) out.insert(code, QString());
  return out;
}

OrderedMap<bool> HealthFormEditableState::_boolMap(const OrderedMap<bool>& given) {
  // A value already given stands, so a map with only en set to true keeps it and gets false for
  // the other form languages.
  OrderedMap<bool> out = given;
  for (const QString& code : FormLanguages::codes())
    if (!out.contains(code)) out.insert(code, false);
  return out;
}

HealthFormEditableState HealthFormEditableState::blank() {
  const DefaultTexts& d = defaultTexts();
  HealthFormEditableState state;
  // This language is shown although `enabledLangs` below has it off: in a blank form the edited
  // language and the enabled ones are independent.
  state.selectedLang = QStringLiteral("sv");
  state.name = QStringLiteral("My health declaration");
  // The default maps are taken as they are, without `_stringMap`, so a form language added later
  // needs its texts in the table too, or a blank form would have no entry for it.
  state.titles = d.titles;
  state.questionsByLang = HealthFormTemplate::_copyQuestionsByLang({});
  state.enabledLangs = _boolMap({});
  state.thankYouHeadingByLang = d.thankYouHeading;
  state.thankYouBodyByLang = d.thankYouBody;
  state.submitLabelByLang = d.submitLabel;
  state.submitAnotherLabelByLang = d.submitAnotherLabel;
  return state;
}

HealthFormEditableState HealthFormEditableState::fromTemplate(const HealthFormTemplate& formTemplate,
                                                              const std::optional<QString>& id,
                                                              const HealthFormEditableState& fallback,
                                                              const QString& selectedLang,
                                                              bool useFirstEnabledWhenSelectedDisabled) {
  HealthFormEditableState state;
  // Completed before the language is chosen, because the check below reads this map.
  state.enabledLangs = _boolMap(formTemplate.enabledLangs);
  state.selectedLang = selectedLang;
  const bool* selectedOn = state.enabledLangs.find(selectedLang);
  // A code missing from the map counts as off. With "en" selected and only "uk" on, the state
  // switches to "uk"; with no language on there is no first one, and "en" stays.
  if (useFirstEnabledWhenSelectedDisabled && !(selectedOn && *selectedOn)) {
    if (const std::optional<QString> first = FormLanguages::firstEnabledCode(state.enabledLangs))
      state.selectedLang = *first;
  }
  state.name = formTemplate.name;
  state.titles = _stringMap(formTemplate.titles, fallback.titles);
  state.questionsByLang = HealthFormTemplate::_copyQuestionsByLang(formTemplate.questionsByLang);
  state.thankYouHeadingByLang = _stringMap(formTemplate.thankYouHeadingByLang, fallback.thankYouHeadingByLang);
  state.thankYouBodyByLang = _stringMap(formTemplate.thankYouBodyByLang, fallback.thankYouBodyByLang);
  state.submitLabelByLang = _stringMap(formTemplate.submitLabelByLang, fallback.submitLabelByLang);
  state.submitAnotherLabelByLang = _stringMap(formTemplate.submitAnotherLabelByLang, fallback.submitAnotherLabelByLang);
  // The id comes from the caller and not from the template, so content can be loaded without tying
  // the state to the template it came from.
  state.id = id;
  return state;
}

HealthFormEditableState HealthFormEditableState::fromDraft(const HealthFormDraft& draft,
                                                           const HealthFormEditableState& fallback) {
  // The result no longer tells which template the draft belonged to; a caller that needs to know
  // must look at the draft itself.
  return fromTemplate(draft.formTemplate, std::nullopt, fallback, draft.selectedLang, false);
}

HealthFormEditableState HealthFormEditableState::fromEditableState(
    const std::optional<QString>& id, const QString& selectedLang, const QString& name,
    const OrderedMap<QString>& titles, const OrderedMap<std::vector<HealthQuestion>>& questionsByLang,
    const OrderedMap<bool>& enabledLangs, const OrderedMap<QString>& thankYouHeadingByLang,
    const OrderedMap<QString>& thankYouBodyByLang, const OrderedMap<QString>& submitLabelByLang,
    const OrderedMap<QString>& submitAnotherLabelByLang) {
  // Unlike `fromTemplate`, this does not check the selected language against the enabled ones: it
  // is kept even when it is off.
  const DefaultTexts& d = defaultTexts();
  HealthFormEditableState state;
  state.id = id;
  state.selectedLang = selectedLang;
  state.name = name;
  state.titles = _stringMap(titles, d.titles);
  state.questionsByLang = HealthFormTemplate::_copyQuestionsByLang(questionsByLang);
  state.enabledLangs = _boolMap(enabledLangs);
  state.thankYouHeadingByLang = _stringMap(thankYouHeadingByLang, d.thankYouHeading);
  state.thankYouBodyByLang = _stringMap(thankYouBodyByLang, d.thankYouBody);
  state.submitLabelByLang = _stringMap(submitLabelByLang, d.submitLabel);
  state.submitAnotherLabelByLang = _stringMap(submitAnotherLabelByLang, d.submitAnotherLabel);
  return state;
}

HealthFormTemplate HealthFormEditableState::toTemplate(const QString& templateId, bool normalizeName) const {
  // The selected language has no place in a template, which is why a draft carries it separately.
  // `enabledLangs` comes after the message maps here, unlike in `fromEditableState`, and the
  // neighbouring text maps share one type, so a swap among them would compile unnoticed.
  return HealthFormTemplate::fromEditableState(templateId, name, titles, questionsByLang, thankYouHeadingByLang,
                                               thankYouBodyByLang, submitLabelByLang, submitAnotherLabelByLang,
                                               enabledLangs, normalizeName);
}
