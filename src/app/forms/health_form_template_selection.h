// Pure list operations on a user's health form templates: find, pick the preferred one, insert or
// replace, remove. They never change their inputs.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "accounts/health_form_template.h"

using HealthFormTemplates = std::vector<HealthFormTemplate>;

struct HealthFormTemplateUpsertResult {
  HealthFormTemplates templates;
  bool inserted = false;  // appended at the end; false when it replaced one
};

struct HealthFormTemplateRemovalResult {
  HealthFormTemplates templates;
  std::optional<HealthFormTemplate> removed;
};

struct HealthFormTemplateSelection {
  // The first template with the id; none for no id or no match.
  static std::optional<HealthFormTemplate> byId(const HealthFormTemplates& templates,
                                                const std::optional<QString>& id);
  // The selected one, else the built-in default, else the first; none for an empty list.
  static std::optional<HealthFormTemplate> preferred(const HealthFormTemplates& templates,
                                                     const std::optional<QString>& selectedId = std::nullopt);
  // The first template with the same id replaced in place, or the template appended.
  static HealthFormTemplateUpsertResult upsert(const HealthFormTemplates& templates, const HealthFormTemplate& tmpl);
  // Without the first template of that id; later ones with the same id stay.
  static HealthFormTemplateRemovalResult removeById(const HealthFormTemplates& templates, const QString& id);
  // Equal apart from the order of the questions within each language.
  static bool sameExceptQuestionOrder(const HealthFormTemplate& a, const HealthFormTemplate& b);
  // What a closed dropdown shows: the name of the selected template, else `placeholder` when there
  // are templates, else `noneText`.
  static QString labelFor(const HealthFormTemplates& templates, const std::optional<QString>& selectedId,
                          const QString& placeholder, const QString& noneText);
};
