// Typed reads of JSON members for stored maps (chart marks, jobs, transcripts). A member that is
// null counts as absent; a member of the wrong kind throws TypeError naming the member.
#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <optional>

namespace json_fields {

using Json = nlohmann::ordered_json;

// The member, or nullptr when it is absent or null.
const Json* member(const Json& object, const char* name);

QString fromStd(const std::string& text);
std::string toStd(const QString& text);

// A number made an integer by dropping any fraction; values beyond the range of int are held at
// its ends (so a huge number never wraps round into a valid tooth).
int integerOf(const Json& number);

std::optional<QString> optText(const Json& object, const char* name);
std::optional<bool> optBool(const Json& object, const char* name);
std::optional<int> optInteger(const Json& object, const char* name);

// The value's text form: a text as it is, anything else as its compact JSON.
QString textForm(const Json& value);

}  // namespace json_fields
