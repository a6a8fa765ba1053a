// The form builder's working copy of one form: every field of a template as loose values plus the
// language shown in the editor, and the draft that the builder keeps of it. Every constructor gives
// maps with an entry for each of "sv", "en", "uk" and "ar", copied, never shared with the source.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "accounts/health_form_template.h"
#include "base/text/ordered_map.h"

// A snapshot of a form being edited and the language the editor showed. (`template` is a keyword
// here, hence `formTemplate`.)
struct HealthFormDraft {
  HealthFormTemplate formTemplate;
  QString selectedLang;
};

struct HealthFormEditableState {
  // The template being edited; none for a form never saved or restored from a draft.
  std::optional<QString> id;
  QString selectedLang;
  QString name;
  OrderedMap<QString> titles;
  OrderedMap<std::vector<HealthQuestion>> questionsByLang;
  OrderedMap<bool> enabledLangs;
  OrderedMap<QString> thankYouHeadingByLang;
  OrderedMap<QString> thankYouBodyByLang;
  OrderedMap<QString> submitLabelByLang;
  OrderedMap<QString> submitAnotherLabelByLang;

  // A new form: "My health declaration" in Swedish, the default texts, no questions, every
  // language off.
  static HealthFormEditableState blank();

  // The template's values; a text the template lacks for a language comes from `fallback` (one it
  // holds, even empty, stands). The selected language is `selectedLang`, unless
  // `useFirstEnabledWhenSelectedDisabled` is set, some language is on and this one is off: then the
  // first language that is on.
  static HealthFormEditableState fromTemplate(const HealthFormTemplate& formTemplate, const std::optional<QString>& id,
                                              const HealthFormEditableState& fallback, const QString& selectedLang,
                                              bool useFirstEnabledWhenSelectedDisabled = true);

  // The draft's template with its edited language kept even when that language is off. The id of
  // the draft's template is not taken over: a restored draft is a form not yet saved.
  static HealthFormEditableState fromDraft(const HealthFormDraft& draft, const HealthFormEditableState& fallback);

  // The builder's own fields as a state; a text missing for a language takes the default text.
  static HealthFormEditableState fromEditableState(
      const std::optional<QString>& id, const QString& selectedLang, const QString& name,
      const OrderedMap<QString>& titles, const OrderedMap<std::vector<HealthQuestion>>& questionsByLang,
      const OrderedMap<bool>& enabledLangs, const OrderedMap<QString>& thankYouHeadingByLang,
      const OrderedMap<QString>& thankYouBodyByLang, const OrderedMap<QString>& submitLabelByLang,
      const OrderedMap<QString>& submitAnotherLabelByLang);

  // A template with the given id (not this state's own), the name trimmed (or "Untitled form")
  // when `normalizeName` is set.
  HealthFormTemplate toTemplate(const QString& templateId, bool normalizeName = false) const;

  // A copy of `defaults`, overwritten by every entry of `given`, then an empty text for each form
  // language still missing.
  static OrderedMap<QString> _stringMap(const OrderedMap<QString>& given, const OrderedMap<QString>& defaults);
  // A copy of `given`, then false for each form language missing.
  static OrderedMap<bool> _boolMap(const OrderedMap<bool>& given);
};
