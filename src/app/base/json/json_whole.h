// Whether a stored JSON value was read whole. A reader that recovers what it can (a member it does
// not know skipped, a value of another kind taken as its default, a list cut where an element does
// not read) gives back less than was stored, and the next write makes the loss final. The test here
// is the reader's own: what it gave back, written again by its own writer, must hold everything the
// stored value held.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace json_whole {

using Json = nlohmann::ordered_json;

// The value of a stored text, or none when the JSON library does not read all of it: text that is
// no JSON, anything after the value, or an object naming a member twice (the library would keep
// only one of the two).
std::optional<Json> parse(std::string_view text);

// Whether `written` holds everything `stored` holds: every member of every object, with a value
// that holds the stored one; every list with as many elements, each holding the stored one; every
// other value equal. Members that `written` has beyond them (a default the writer adds, an order it
// derives) do not count against it.
bool covers(const Json& written, const Json& stored);

}  // namespace json_whole
