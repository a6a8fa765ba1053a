/*
 * Finds, picks, replaces and removes templates in a list by id. Lookups share findId, which stops
 * at the first match, so with repeated ids only the first one is seen. Changes are made to a copy
 * that is returned with a note of what happened; storing it is up to the caller.
 */
#include "forms/health_form_template_selection.h"

#include <algorithm>

#include "forms/default_health_declaration.h"

namespace {

HealthFormTemplates::const_iterator findId(const HealthFormTemplates& templates, const QString& id) {
  return std::find_if(templates.cbegin(), templates.cend(), [&](const HealthFormTemplate& t) { return t.id == id; });
}

}  // namespace

std::optional<HealthFormTemplate> HealthFormTemplateSelection::byId(const HealthFormTemplates& templates,
                                                                    const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  const auto it = findId(templates, *id);
  if (it == templates.cend()) return std::nullopt;
  return *it;
}

std::optional<HealthFormTemplate> HealthFormTemplateSelection::preferred(const HealthFormTemplates& templates,
                                                                         const std::optional<QString>& selectedId) {
  // Example: for the selected id "x" in a list of "a" and the built-in form, "x" is not found and
  // the built-in form is returned although "a" comes first.
  if (auto selected = byId(templates, selectedId)) return selected;
  if (auto builtIn = byId(templates, QString(kDefaultEuHealthDeclarationId))) return builtIn;
  if (templates.empty()) return std::nullopt;
  return templates.front();
}

HealthFormTemplateUpsertResult HealthFormTemplateSelection::upsert(const HealthFormTemplates& templates,
                                                                   const HealthFormTemplate& tmpl) {
  HealthFormTemplateUpsertResult result{templates, false};
  // A position instead of an iterator, because the change is made in the copy and an iterator into
  // `templates` would not be valid there. No match gives the size of the list, which the check
  // below recognises.
  const auto at = findId(templates, tmpl.id) - templates.cbegin();
  if (at < static_cast<std::ptrdiff_t>(templates.size())) {
    result.templates[static_cast<size_t>(at)] = tmpl;
  } else {
    result.templates.push_back(tmpl);
    result.inserted = true;
  }
  return result;
}

HealthFormTemplateRemovalResult HealthFormTemplateSelection::removeById(const HealthFormTemplates& templates,
                                                                        const QString& id) {
  HealthFormTemplateRemovalResult result{templates, std::nullopt};
  const auto at = findId(templates, id) - templates.cbegin();
  if (at < static_cast<std::ptrdiff_t>(templates.size())) {
    // Taken from the untouched input, so it does not depend on the erase that follows.
    result.removed = templates[static_cast<size_t>(at)];
    result.templates.erase(result.templates.begin() + at);
  }
  return result;
}

bool HealthFormTemplateSelection::sameExceptQuestionOrder(const HealthFormTemplate& a, const HealthFormTemplate& b) {
  // Takes the template by value, so the sorting leaves the caller's template as it was.
  const auto byKey = [](HealthFormTemplate t) {
    for (const QString& code : t.questionsByLang.keys()) {
      std::vector<HealthQuestion>& list = *t.questionsByLang.find(code);
      // Stable, so questions that share a key keep their relative order and swapping two of them
      // still counts as a difference. Questions a, b against b, a compare equal; a changed label
      // or option does not.
      std::stable_sort(list.begin(), list.end(),
                       [](const HealthQuestion& a, const HealthQuestion& b) { return a.key < b.key; });
    }
    return t;
  };
  return byKey(a) == byKey(b);
}

QString HealthFormTemplateSelection::labelFor(const HealthFormTemplates& templates,
                                              const std::optional<QString>& selectedId, const QString& placeholder,
                                              const QString& noneText) {
  // Looks up the exact id, without the fallbacks of preferred: an id that is no longer in the list
  // shows the placeholder, not the name of another template.
  if (const std::optional<HealthFormTemplate> selected = byId(templates, selectedId)) return selected->name;
  return templates.empty() ? noneText : placeholder;
}
