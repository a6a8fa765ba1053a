// Times that the device writes as text (the job store, its addenda, and the client-time fields of
// the signing mirrors): local time in ISO 8601 without a zone designator, with three digits of
// milliseconds and three more of microseconds only when those are not zero
// (2024-05-01T14:03:22.512, 2024-05-01T14:03:22.512345).
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/time/precise_date_time.h"

namespace local_time_text {

// The value in local time as text; empty for an invalid value.
QString format(const PreciseDateTime& time);

// A stored value turned into text and read as an ISO 8601 date-time, in local time; none for
// anything that does not read as one (null, a number, an unreadable text).
std::optional<PreciseDateTime> parse(const nlohmann::ordered_json& value);

// The fallback of a missing creation time: 1970-01-01T00:00:00Z as a local-time value.
PreciseDateTime epoch();

}  // namespace local_time_text
