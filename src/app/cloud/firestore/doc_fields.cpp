/*
 * Reads optional fields of a document map and turns values into text or JSON, choosing by the
 * value's kind. The readers share one pattern: a single look-up, nothing for a missing or null
 * field, and a common thrower for a value of another kind. The JSON conversion calls itself for
 * the items of lists and maps and builds a new tree.
 */
#include "cloud/firestore/doc_fields.h"

#include <cmath>

#include "base/errors/format_error.h"

namespace doc_fields {
namespace {

// Throws before the reader reaches its accessor, which would hide the mismatch behind a fallback
// value. A 5 under "name" read as text gives: field 'name': type 'int' is not a subtype of type
// 'String?'.
[[noreturn]] void wrongKind(const QString& key, const DocValue& value, const char* expected) {
  throw TypeError(QStringLiteral("field '%1': type '%2' is not a subtype of type '%3'")
                      .arg(key, value.typeName(), QString::fromLatin1(expected)));
}

}  // namespace

std::optional<QString> optText(const DocMap& data, const QString& key) {
  const DocValue* v = data.find(key);
  if (!v || v->isNull()) return std::nullopt;
  if (!v->isString()) wrongKind(key, *v, "String?");
  return v->toString();
}

std::optional<bool> optBool(const DocMap& data, const QString& key) {
  const DocValue* v = data.find(key);
  if (!v || v->isNull()) return std::nullopt;
  if (!v->isBool()) wrongKind(key, *v, "bool?");
  return v->toBool();
}

std::optional<DocMap> optMap(const DocMap& data, const QString& key) {
  const DocValue* v = data.find(key);
  if (!v || v->isNull()) return std::nullopt;
  if (!v->isMap()) wrongKind(key, *v, "Map?");
  // The caller gets its own copy of the nested map, independent of `data`.
  return v->toMap();
}

QString textForm(const DocValue& value) {
  switch (value.type()) {
    case DocValue::Type::String:
      return value.toString();
    case DocValue::Type::Timestamp:
      return value.toTime()->toIsoString();
    default:
      // Text inside a list or map is quoted here: a alone gives a, while a list holding it gives
      // ["a"].
      return value.toDebugString();
  }
}

}  // namespace doc_fields

namespace doc_fields {

nlohmann::ordered_json toJson(const DocValue& value) {
  using Json = nlohmann::ordered_json;
  switch (value.type()) {
    case DocValue::Type::Bool:
      return value.toBool();
    case DocValue::Type::Integer:
      return value.toInt();
    case DocValue::Type::Double:
      return value.toDouble();
    case DocValue::Type::String:
      return value.toString().toStdString();
    case DocValue::Type::Timestamp:
      return value.toTime()->toIsoString().toStdString();
    case DocValue::Type::List: {
      Json out = Json::array();
      for (const DocValue& item : value.toList()) out.push_back(toJson(item));
      return out;
    }
    case DocValue::Type::Map: {
      // The keys of a map are distinct: append them in order instead of looking each one up
      // (the ordered object looks up linearly, so that would take quadratic time).
      Json out = Json::object();
      auto& members = out.get_ref<Json::object_t&>();
      for (const auto& [key, item] : value.toMap()) members.emplace_back(key.toStdString(), toJson(item));
      return out;
    }
    case DocValue::Type::Null:
    case DocValue::Type::ServerTimestamp:
      break;
  }
  return nullptr;
}

}  // namespace doc_fields
