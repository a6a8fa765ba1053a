// A date-time with microseconds. QDateTime keeps milliseconds only; the system's stored times
// (ISO 8601 text with three more digits when the microseconds are not zero) and the application
// clock need the microseconds below them.
#pragma once

#include <QDateTime>
#include <compare>
#include <optional>

class PreciseDateTime {
 public:
  // An invalid value.
  PreciseDateTime() = default;
  // `dateTime` up to its milliseconds, plus `microsWithinMilli` (0–999; values outside carry over).
  explicit PreciseDateTime(const QDateTime& dateTime, int microsWithinMilli = 0);
  // The instant `micros` after 1970-01-01T00:00Z, in local time or UTC as `spec` says.
  static PreciseDateTime fromMicrosSinceEpoch(qint64 micros, Qt::TimeSpec spec = Qt::LocalTime);

  bool isValid() const { return _dateTime.isValid(); }
  // The value truncated to milliseconds.
  const QDateTime& dateTime() const { return _dateTime; }
  // The microseconds below the millisecond (0–999).
  int microsWithinMilli() const { return _micros; }
  // The microseconds within the second (0–999999).
  int microsecondOfSecond() const { return _dateTime.time().msec() * 1000 + _micros; }
  qint64 toMicrosSinceEpoch() const { return _dateTime.toMSecsSinceEpoch() * 1000 + _micros; }

  PreciseDateTime toLocalTime() const { return PreciseDateTime(_dateTime.toLocalTime(), _micros); }
  PreciseDateTime toUTC() const { return PreciseDateTime(_dateTime.toUTC(), _micros); }
  PreciseDateTime addMicros(qint64 micros) const;

  // ISO 8601 extended form: date, "T", time with three digits of milliseconds, three more digits
  // when the microseconds are not zero, then "Z" for UTC, the offset for a fixed-offset or
  // zoned value, and nothing for local time (2024-05-01T14:03:22.512, 2024-05-01T12:03:22.512345Z).
  QString toIsoString() const;
  // Reads that form back (also without seconds or fraction, with any number of fraction digits,
  // which are cut to microseconds, and with "±hh:mm" or "±hhmm" offsets). Text without a zone
  // designator is local time; "Z" and offsets give UTC. Anything else gives none.
  static std::optional<PreciseDateTime> fromIsoString(const QString& text);

  // Instants compare, as QDateTime does; invalid values sort first and equal each other.
  friend bool operator==(const PreciseDateTime& a, const PreciseDateTime& b);
  friend std::strong_ordering operator<=>(const PreciseDateTime& a, const PreciseDateTime& b);

 private:
  QDateTime _dateTime;
  int _micros = 0;
};
