/*
 * Converts one question to and from JSON, leniently on reading and sparsely on writing. The key is
 * not part of the question's own JSON: the caller passes it in and stores it as the member name.
 */
#include "accounts/health_question.h"

#include "accounts/json_text.h"
#include "base/errors/format_error.h"

using Json = nlohmann::ordered_json;

QString hfqTypeToStr(HFQType type) {
  switch (type) {
    case HFQType::string: return QStringLiteral("string");
    case HFQType::longstring: return QStringLiteral("longstring");
    case HFQType::choice: return QStringLiteral("choice");
    case HFQType::multichoice: return QStringLiteral("multichoice");
  }
  return QStringLiteral("string");
}

HFQType hfqTypeFromStr(const QString& text) {
  if (text == QLatin1String("longstring")) return HFQType::longstring;
  if (text == QLatin1String("choice")) return HFQType::choice;
  if (text == QLatin1String("multichoice")) return HFQType::multichoice;
  // An unknown or missing type becomes a plain text question, and toJson then writes it as
  // "string".
  return HFQType::string;
}

HealthQuestion HealthQuestion::fromJson(const Json& json, const QString& key) {
  using namespace form_json;
  HealthQuestion q;
  q.key = key;
  const Json* type = member(json, "type");
  q.type = hfqTypeFromStr(type ? textForm(*type) : QString());
  q.label = textOrEmpty(&json, "label");
  const Json* required = member(json, "required");
  // Only a JSON true counts; the text "true" or the number 1 reads as not required.
  q.required = required && required->is_boolean() && required->get<bool>();
  if (const Json* options = member(json, "options")) {
    // Options are read for every type, but toJson writes them only for the two choice types.
    if (!options->is_array()) throw TypeError(QStringLiteral("question '%1': options must be an array").arg(key));
    for (const Json& option : *options) q.options << textForm(option);
  }
  if (const Json* inputType = member(json, "inputType")) q.inputType = textForm(*inputType);
  return q;
}

Json HealthQuestion::toJson() const {
  using form_json::ss;
  Json out = Json::object();
  out["type"] = ss(hfqTypeToStr(type));
  out["label"] = ss(label);
  // False is left out, which fromJson reads back as false.
  if (required) out["required"] = true;
  if (type == HFQType::choice || type == HFQType::multichoice) {
    Json list = Json::array();
    for (const QString& option : options) list.push_back(ss(option));
    out["options"] = std::move(list);
  }
  if (type == HFQType::string && inputType && !inputType->isEmpty()) out["inputType"] = ss(*inputType);
  return out;
}
