// The first reason why a form cannot be saved, checked over its enabled languages only: every
// question label of every language before any option text, and a repeated key last.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "accounts/health_question.h"
#include "base/text/ordered_map.h"

enum class HealthFormValidationIssueKind { noEnabledLanguage, missingQuestionLabel, missingOptionLabel, duplicateKey };

struct HealthFormValidationIssue {
  HealthFormValidationIssueKind kind = HealthFormValidationIssueKind::noEnabledLanguage;
  std::optional<QString> lang;
  std::optional<QString> key;
  // Zero-based.
  std::optional<int> optionIndex;

  static const HealthFormValidationIssue noEnabledLanguage;
  static HealthFormValidationIssue missingQuestionLabel(const QString& key, const QString& lang);
  static HealthFormValidationIssue missingOptionLabel(const QString& key, const QString& lang, int optionIndex);
  static HealthFormValidationIssue duplicateKey(const QString& key);

  // The key, followed for an option by " (option n)", n counted from 1.
  QString displayKey() const;

  bool operator==(const HealthFormValidationIssue&) const = default;
};

class HealthFormValidation {
 public:
  // Nothing when the form can be saved.
  static std::optional<HealthFormValidationIssue> firstIssue(
      const OrderedMap<bool>& enabledLangs, const OrderedMap<std::vector<HealthQuestion>>& questionsByLang);
};
