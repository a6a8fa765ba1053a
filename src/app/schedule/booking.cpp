/*
 * Turns a Firestore document into a Booking and sorts bookings by start. fromFirestore looks
 * fields up by name and hands each lookup result to a reader; the readers of start, length and
 * notes answer a missing or unusable value with a fallback instead of an error.
 */
#include "schedule/booking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text/ecma_text.h"
#include "schedule/record_values.h"

namespace {

constexpr int kDefaultDurationMin = 30;

QDateTime epochStart() { return QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime); }

QDateTime parseStart(const DocValue* value) {
  if (!value || value->isNull()) return epochStart();
  if (value->isTimestamp()) return value->toDateTime().toLocalTime();
  if (auto parsed = record_values::parseIsoDateTime(record_values::textOf(*value))) return parsed->dateTime();
  return epochStart();
}

// A number truncated to whole minutes; any other value read as a decimal integer. Values that do
// not fit an int (or are not finite) count as unreadable.
int parseDuration(const DocValue* value) {
  if (value && value->isNumber()) {
    // 45.9 becomes 45, while NaN or 1e12 falls back to 30. The range test must stay ahead of the
    // cast, because converting a double that does not fit an int is undefined. Zero and negative
    // lengths pass through unchanged.
    const double minutes = std::trunc(value->toDouble());
    if (std::isfinite(minutes) && minutes >= std::numeric_limits<int>::min() &&
        minutes <= std::numeric_limits<int>::max())
      return static_cast<int>(minutes);
    return kDefaultDurationMin;
  }
  bool ok = false;
  // toInt wants the whole text to be a number: "45" gives 45, "45 min" gives the default.
  const int minutes = ecma::trimmed(record_values::text(value, QStringLiteral("null"))).toInt(&ok, 10);
  return ok ? minutes : kDefaultDurationMin;
}

std::optional<QString> parseNotes(const DocValue* value) {
  if (!value || value->isNull()) return std::nullopt;
  const QString notes = ecma::trimmed(record_values::textOf(*value));
  if (notes.isEmpty()) return std::nullopt;
  return notes;
}

}  // namespace

Booking Booking::fromFirestore(const QString& id, const DocMap& data) {
  Booking b;
  b.id = id;
  b.start = parseStart(data.find(QStringLiteral("start")));
  b.durationMin = parseDuration(data.find(QStringLiteral("durationMin")));
  b.patientName = record_values::text(data.find(QStringLiteral("patientName")));
  b.personalId = record_values::text(data.find(QStringLiteral("personalId")));
  b.notes = parseNotes(data.find(QStringLiteral("notes")));
  return b;
}

QList<Booking> Booking::sortedByStart(QList<Booking> bookings) {
  // Stable, so bookings with the same start keep the order they came in.
  std::stable_sort(bookings.begin(), bookings.end(), [](const Booking& a, const Booking& b) { return a.start < b.start; });
  return bookings;
}
