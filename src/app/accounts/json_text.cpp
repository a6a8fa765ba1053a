/*
 * Turns ordered JSON values into Qt texts and looks up optional members; the lookups treat null
 * like an absent member.
 */
#include "accounts/json_text.h"

#include "base/errors/format_error.h"

using Json = nlohmann::ordered_json;

namespace form_json {

QString dumpCompact(const Json& json) {
  // An indent of -1 gives one line; `replace` puts U+FFFD for invalid UTF-8, where the default
  // handler would throw.
  return qs(json.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace));
}

QString textForm(const Json& value) {
  // Avoids the JSON quotes: "ab" gives ab, while the number 12 gives 12.
  if (value.is_string()) return qs(value.get<std::string>());
  return dumpCompact(value);
}

const Json* member(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

const Json* objectMember(const Json& object, const char* name, const QString& where) {
  const Json* value = member(object, name);
  if (value && !value->is_object())
    throw TypeError(QStringLiteral("%1.%2 must be an object").arg(where, QString::fromLatin1(name)));
  return value;
}

QString textOrEmpty(const Json* object, const char* name) {
  if (!object) return {};
  const Json* value = member(*object, name);
  return value ? textForm(*value) : QString();
}

}  // namespace form_json
