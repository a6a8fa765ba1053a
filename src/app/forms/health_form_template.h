// A health-declaration template: a named form with, per language, a title, its questions, the
// thank-you texts and the two button labels, plus the languages it is offered in. Its JSON form
// (members in a fixed order; member order carries the question order) is what the template
// storage and the user document keep.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/text/ordered_map.h"

enum class HFQType { string, longstring, choice, multichoice };

QString hfqTypeToStr(HFQType type);
// "longstring", "choice" and "multichoice" give those types; any other text gives `string`.
HFQType hfqTypeFromStr(const QString& text);

// One question in one language.
struct HealthQuestion {
  QString key;
  HFQType type = HFQType::string;
  QString label;
  bool required = false;
  QStringList options;
  std::optional<QString> inputType;

  // The key is the member name under "questions"; TypeError when "options" is not an array.
  static HealthQuestion fromJson(const nlohmann::ordered_json& json, const QString& key);
  nlohmann::ordered_json toJson() const;

  bool operator==(const HealthQuestion&) const = default;
};

struct HealthFormTemplate {
  QString id;
  QString name;
  OrderedMap<QString> titles;
  OrderedMap<std::vector<HealthQuestion>> questionsByLang;
  OrderedMap<QString> thankYouHeadingByLang;
  OrderedMap<QString> thankYouBodyByLang;
  OrderedMap<QString> submitLabelByLang;
  OrderedMap<QString> submitAnotherLabelByLang;
  OrderedMap<bool> enabledLangs;

  // TypeError when a part of the form has the wrong kind (see the .cpp); members it does not know
  // are ignored. A form without "id" gets a stable id derived from its content ("legacy_…").
  static HealthFormTemplate fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  // "legacy_" followed by the FNV-1a hash of the form's canonical JSON text.
  static QString _fallbackTemplateId(const nlohmann::ordered_json& json);
  // Objects with their members sorted by name (UTF-16 code units), at every depth.
  static nlohmann::ordered_json _canonicalizeForId(const nlohmann::ordered_json& json);
  // 32-bit FNV-1a over the UTF-16 code units, as 8 lower-case hexadecimal digits.
  static QString _fnv1a32(const QString& text);

  bool operator==(const HealthFormTemplate&) const = default;
};
