// Numbers in the job store's text, in the form its writer gives them (the JSON library's compact
// dump), shared by the writer and by the reader that checks a stored text is that form.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <nlohmann/json.hpp>

namespace job_json_numbers {

// The text of a double: "null" when it is not finite; a whole number below 10^15 as its digits and
// ".0" (turn times mostly are), the same bytes the library's shortest form gives without its
// search; any other as the library's shortest form.
inline std::string_view doubleText(double value, std::array<char, 64>& buffer) {
  if (!std::isfinite(value)) return "null";
  if (value == std::trunc(value) && std::fabs(value) < 1e15 && !(value == 0 && std::signbit(value))) {
    char* const end = std::to_chars(buffer.data(), buffer.data() + 24, static_cast<long long>(value)).ptr;
    end[0] = '.';
    end[1] = '0';
    return std::string_view(buffer.data(), size_t(end + 2 - buffer.data()));
  }
  char* const last = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string_view(buffer.data(), size_t(last - buffer.data()));
}

}  // namespace job_json_numbers
