/*
 * Converts times to and from stored text, going through local time both ways; an invalid time
 * gives an empty text, and null or unreadable text gives none.
 */
#include "recording/local_time_text.h"

#include "base/json/json_fields.h"

namespace local_time_text {

QString format(const PreciseDateTime& time) { return time.isValid() ? time.toLocalTime().toIsoString() : QString(); }

std::optional<PreciseDateTime> parse(const nlohmann::ordered_json& value) {
  if (value.is_null()) return std::nullopt;
  const std::optional<PreciseDateTime> time = PreciseDateTime::fromIsoString(json_fields::textForm(value));
  if (!time) return std::nullopt;
  return time->toLocalTime();
}

PreciseDateTime epoch() { return PreciseDateTime::fromMicrosSinceEpoch(0, Qt::LocalTime); }

}  // namespace local_time_text
