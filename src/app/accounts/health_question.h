// One question of a health-declaration form in one language, and its JSON form. The same question
// has the same key in every language; the key is the member name under "questions", not a member of
// the question itself.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

enum class HFQType { string, longstring, choice, multichoice };

QString hfqTypeToStr(HFQType type);
// "longstring", "choice" and "multichoice" give those types; any other text gives `string`.
HFQType hfqTypeFromStr(const QString& text);

struct HealthQuestion {
  QString key;
  HFQType type = HFQType::string;
  QString label;
  bool required = false;
  QStringList options;
  std::optional<QString> inputType;

  // TypeError when "options" is not an array.
  static HealthQuestion fromJson(const nlohmann::ordered_json& json, const QString& key);
  // Options only for the choice types (also when empty); the input type only for `string`.
  nlohmann::ordered_json toJson() const;

  bool operator==(const HealthQuestion&) const = default;
};
