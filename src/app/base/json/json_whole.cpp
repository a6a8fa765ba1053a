#include "base/json/json_whole.h"

#include <set>
#include <string>
#include <vector>

namespace json_whole {

std::optional<Json> parse(std::string_view text) {
  // The names met so far in each object still open, innermost last: a name met twice in one object
  // means that the library dropped one of its values.
  std::vector<std::set<std::string>> open;
  bool twice = false;
  const Json::parser_callback_t check = [&open, &twice](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open.empty() && parsed.is_string() && !open.back().insert(parsed.get<std::string>()).second) twice = true;
        break;
      default:
        break;
    }
    return true;
  };
  Json json = Json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
  if (json.is_discarded() || twice) return std::nullopt;
  return json;
}

bool covers(const Json& written, const Json& stored) {
  if (stored.is_object()) {
    if (!written.is_object()) return false;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
      const auto found = written.find(it.key());
      if (found == written.end() || !covers(*found, *it)) return false;
    }
    return true;
  }
  if (stored.is_array()) {
    if (!written.is_array() || written.size() != stored.size()) return false;
    for (size_t i = 0; i < stored.size(); ++i)
      if (!covers(written[i], stored[i])) return false;
    return true;
  }
  return written == stored;
}

}  // namespace json_whole
