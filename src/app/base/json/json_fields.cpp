/*
 * Turns loosely typed JSON members into optional C++ values. The typed getters ask member first,
 * so an absent or null member ends there as an empty optional; then they check the kind and throw
 * through wrongKind before converting. Nothing is coerced: the text "5" is not taken as a number.
 */
#include "base/json/json_fields.h"

#include <cmath>
#include <limits>

#include "base/errors/format_error.h"

namespace json_fields {

namespace {

[[noreturn]] void wrongKind(const char* name, const char* expected) {
  throw TypeError(QStringLiteral("\"%1\" must be %2").arg(QLatin1String(name), QLatin1String(expected)));
}

}  // namespace

const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) throw TypeError(QStringLiteral("expected a JSON object"));
  auto it = object.find(name);
  // The pointer returned looks into the caller's object, so it holds only while that object lives
  // unchanged.
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

QString fromStd(const std::string& text) { return QString::fromStdString(text); }
std::string toStd(const QString& text) { return text.toStdString(); }

int integerOf(const Json& number) {
  constexpr int lo = std::numeric_limits<int>::min();
  constexpr int hi = std::numeric_limits<int>::max();
  // Unsigned comes first because the library counts unsigned numbers as integers too: 2^64-1
  // fetched as int64 would turn negative and be held at the wrong end.
  if (number.is_number_unsigned()) {
    const auto v = number.get<std::uint64_t>();
    return v > std::uint64_t(hi) ? hi : int(v);
  }
  if (number.is_number_integer()) {
    const auto v = number.get<std::int64_t>();
    return v < lo ? lo : v > hi ? hi : int(v);
  }
  const double v = std::trunc(number.get<double>());
  // NaN fails both comparisons below and would reach the cast to int, which is undefined for it.
  if (std::isnan(v)) return 0;
  return v < double(lo) ? lo : v > double(hi) ? hi : int(v);
}

std::optional<QString> optText(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value) return std::nullopt;
  if (!value->is_string()) wrongKind(name, "text");
  return fromStd(value->get<std::string>());
}

std::optional<bool> optBool(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) wrongKind(name, "a boolean");
  return value->get<bool>();
}

std::optional<int> optInteger(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value) return std::nullopt;
  if (!value->is_number()) wrongKind(name, "a number");
  return integerOf(*value);
}

QString textForm(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  // Invalid UTF-8 becomes the replacement character; the default handler would throw.
  return fromStd(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace json_fields
