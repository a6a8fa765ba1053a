// Small helpers for the analytics tests: cache documents written as JSON, and instants.
#pragma once

#include <QDateTime>
#include <nlohmann/json.hpp>

#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_value.h"

namespace analytics_test {

// A document (or any map) from JSON text.
inline DocMap doc(const char* json) { return DocValue::fromJson(nlohmann::ordered_json::parse(json)).toMap(); }

// The instant of an ISO-8601 text with a zone.
inline PreciseDateTime at(const char* iso) { return *PreciseDateTime::fromIsoString(QString::fromUtf8(iso)); }

// A cache document holding `payload` (JSON text), optionally with a generation time.
inline DocMap cacheDoc(const char* payloadJson, std::optional<PreciseDateTime> generatedAt = std::nullopt) {
  DocMap d{{QStringLiteral("payload"), DocValue::fromJson(nlohmann::ordered_json::parse(payloadJson))}};
  if (generatedAt) d.insert(QStringLiteral("generatedAt"), DocValue(*generatedAt));
  return d;
}

}  // namespace analytics_test
