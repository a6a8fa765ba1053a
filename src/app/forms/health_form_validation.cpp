/*
 * Searches a form for the first problem and returns it as a value naming the question, the
 * language and the option where these apply. The checks run as separate passes that return at
 * once, so the order of the loops decides which of several problems is reported.
 */
#include "forms/health_form_validation.h"

#include <QSet>

#include "accounts/form_languages.h"
#include "base/text/ecma_text.h"

const HealthFormValidationIssue HealthFormValidationIssue::noEnabledLanguage{};

HealthFormValidationIssue HealthFormValidationIssue::missingQuestionLabel(const QString& key, const QString& lang) {
  return {HealthFormValidationIssueKind::missingQuestionLabel, lang, key, std::nullopt};
}

HealthFormValidationIssue HealthFormValidationIssue::missingOptionLabel(const QString& key, const QString& lang,
                                                                        int optionIndex) {
  return {HealthFormValidationIssueKind::missingOptionLabel, lang, key, optionIndex};
}

HealthFormValidationIssue HealthFormValidationIssue::duplicateKey(const QString& key) {
  return {HealthFormValidationIssueKind::duplicateKey, std::nullopt, key, std::nullopt};
}

// Key "allergy" with option index 0 gives "allergy (option 1)"; an issue without a key gives an
// empty text.
QString HealthFormValidationIssue::displayKey() const {
  QString out = key.value_or(QString());
  if (optionIndex) out += QStringLiteral(" (option %1)").arg(*optionIndex + 1);
  return out;
}

std::optional<HealthFormValidationIssue> HealthFormValidation::firstIssue(
    const OrderedMap<bool>& enabledLangs, const OrderedMap<std::vector<HealthQuestion>>& questionsByLang) {
  const QStringList enabled = FormLanguages::enabledCodes(enabledLangs);
  if (enabled.isEmpty()) return HealthFormValidationIssue::noEnabledLanguage;

  // Static, because the lambda returns a reference that must stay valid after it returns.
  static const std::vector<HealthQuestion> none;
  const auto listOf = [&](const QString& lang) -> const std::vector<HealthQuestion>& {
    const std::vector<HealthQuestion>* list = questionsByLang.find(lang);
    return list ? *list : none;
  };

  for (const QString& lang : enabled)
    for (const HealthQuestion& q : listOf(lang))
      if (ecma::trimmed(q.label).isEmpty()) return HealthFormValidationIssue::missingQuestionLabel(q.key, lang);

  // Options of other question types are ignored, and a choice question with no options at all
  // passes.
  for (const QString& lang : enabled) {
    for (const HealthQuestion& q : listOf(lang)) {
      if (q.type != HFQType::choice && q.type != HFQType::multichoice) continue;
      for (int i = 0; i < q.options.size(); ++i)
        if (ecma::trimmed(q.options[i]).isEmpty()) return HealthFormValidationIssue::missingOptionLabel(q.key, lang, i);
    }
  }

  // Only the first enabled language is checked for repeated keys; first() is valid because an
  // empty list returned above. Keys a, b, a report a.
  QSet<QString> seen;
  for (const HealthQuestion& q : listOf(enabled.first())) {
    if (seen.contains(q.key)) return HealthFormValidationIssue::duplicateKey(q.key);
    seen.insert(q.key);
  }
  return std::nullopt;
}
