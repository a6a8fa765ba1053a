// Small helpers for reading and writing the forms' ordered JSON with Qt texts.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace form_json {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

// Compact JSON text, members in the object's order, characters outside ASCII as themselves.
QString dumpCompact(const nlohmann::ordered_json& json);

// The text form of a JSON value: text as it is, anything else as its JSON text.
QString textForm(const nlohmann::ordered_json& value);

// The member, or nullptr when it is absent or null.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* name);

// As member(); TypeError when it is present but not an object. `where` names the parent in the
// message.
const nlohmann::ordered_json* objectMember(const nlohmann::ordered_json& object, const char* name,
                                           const QString& where);

// The text form of the member, or an empty text when the object or the member is missing.
QString textOrEmpty(const nlohmann::ordered_json* object, const char* name);

}  // namespace form_json
