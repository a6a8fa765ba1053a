// Small builders and read-outs for the tests of question lists across languages.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "accounts/form_languages.h"
#include "accounts/health_question.h"
#include "base/text/ordered_map.h"

namespace fixtures {

inline HealthQuestion text(const QString& key, const QString& label = {}) {
  return {key, HFQType::string, label, false, {}, QStringLiteral("text")};
}

inline HealthQuestion choice(const QString& key, const QString& label, const QStringList& options) {
  return {key, HFQType::choice, label, false, options, std::nullopt};
}

inline OrderedMap<bool> flags(std::initializer_list<std::pair<QString, bool>> entries) {
  OrderedMap<bool> map;
  for (const auto& [code, on] : entries) map.insert(code, on);
  return map;
}

// The five core questions with the language's default labels.
inline std::vector<HealthQuestion> core(const QString& lang) {
  std::vector<HealthQuestion> out;
  for (const QString& key : FormCore::keys()) out.push_back(FormCore::defaultQuestionForLang(key, lang));
  return out;
}

// The core questions of the language followed by `custom`.
inline std::vector<HealthQuestion> coreThen(const QString& lang, const std::vector<HealthQuestion>& custom) {
  std::vector<HealthQuestion> out = core(lang);
  out.insert(out.end(), custom.begin(), custom.end());
  return out;
}

inline QStringList keysOf(const std::vector<HealthQuestion>& questions) {
  QStringList out;
  for (const HealthQuestion& q : questions) out << q.key;
  return out;
}

inline QStringList labelsOf(const std::vector<HealthQuestion>& questions) {
  QStringList out;
  for (const HealthQuestion& q : questions) out << q.label;
  return out;
}

}  // namespace fixtures
