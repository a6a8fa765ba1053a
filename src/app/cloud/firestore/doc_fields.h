// Typed reads of document fields. A field that is missing or holds null reads as absent; a field
// that holds a value of another kind fails with TypeError, naming the field and both kinds.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "cloud/firestore/doc_value.h"

namespace doc_fields {

// The field's text, none when absent; TypeError for any other kind.
std::optional<QString> optText(const DocMap& data, const QString& key);
// The field's boolean, none when absent; TypeError for any other kind.
std::optional<bool> optBool(const DocMap& data, const QString& key);
// The field's map, none when absent; TypeError for any other kind.
std::optional<DocMap> optMap(const DocMap& data, const QString& key);

// The plain text form of a value: text as it is, numbers and booleans written out, null as
// "null", a timestamp as RFC 3339, lists and maps in a JSON-like form.
QString textForm(const DocValue& value);

// Plain JSON of a value, keeping map order: a timestamp becomes its RFC 3339 text, the server-time
// marker null.
nlohmann::ordered_json toJson(const DocValue& value);

}  // namespace doc_fields
