// A date-time with microseconds. QDateTime keeps milliseconds only; the system's stored times
// need the microseconds below them: the document database's timestamps (instants, written in UTC
// with "Z"), the device's local time written as text without a zone designator, and the
// application clock.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <compare>
#include <optional>

class PreciseDateTime {
 public:
  // The grammar fromIsoString() reads.
  enum class TextForm {
    // ISO 8601 extended form: a date alone, or a date and a time with or without seconds and
    // fraction, with or without a zone designator ("Z", "±hh", "±hhmm" or "±hh:mm"); the year may
    // be signed and have up to six digits.
    Iso8601,
    // Timestamps as exchanged with the document database: four-digit year, seconds and a zone
    // designator ("Z" or "±hh:mm") are required.
    Rfc3339,
  };

  // An invalid value.
  PreciseDateTime() = default;
  // `dateTime` up to its milliseconds, plus `microsWithinMilli` (0–999; values outside carry over).
  // An invalid date-time gives an invalid value.
  explicit PreciseDateTime(const QDateTime& dateTime, int microsWithinMilli = 0);
  // The instant `micros` after 1970-01-01T00:00Z, in local time or UTC as `timeSpec` says.
  static PreciseDateTime fromMicrosSinceEpoch(qint64 micros, Qt::TimeSpec timeSpec = Qt::LocalTime);

  bool isValid() const { return _dateTime.isValid(); }
  // The value truncated to milliseconds.
  const QDateTime& dateTime() const { return _dateTime; }
  // The microseconds below the millisecond (0–999).
  int microsWithinMilli() const { return _micros; }
  // The microseconds within the second (0–999999), also before the epoch.
  int microsecondOfSecond() const { return _dateTime.time().msec() * 1000 + _micros; }
  qint64 toMicrosSinceEpoch() const { return _dateTime.toMSecsSinceEpoch() * 1000 + _micros; }

  PreciseDateTime toLocalTime() const { return PreciseDateTime(_dateTime.toLocalTime(), _micros); }
  PreciseDateTime toUTC() const { return PreciseDateTime(_dateTime.toUTC(), _micros); }
  PreciseDateTime addMicros(qint64 micros) const;

  // ISO 8601 extended form: date, "T", time with three digits of milliseconds, three more digits
  // when the microseconds are not zero, then "Z" for UTC, the offset for a fixed-offset or
  // zoned value, and nothing for local time (2024-05-01T14:03:22.512, 2024-05-01T12:03:22.512345Z).
  // The database's timestamp text is toUTC().toIsoString().
  QString toIsoString() const;
  // Reads text of `form` (see TextForm; "T", "t" or a space between date and time, "." or ","
  // before the fraction). Fraction digits beyond microseconds are dropped (toward the past); a
  // leap second (60) lands on the next minute's first second. Text without a zone designator is
  // local time; "Z" and offsets give UTC. Anything else gives none.
  static std::optional<PreciseDateTime> fromIsoString(QStringView text, TextForm form = TextForm::Iso8601);

  // Instants compare, as QDateTime does; invalid values sort first and equal each other.
  friend bool operator==(const PreciseDateTime& a, const PreciseDateTime& b);
  friend std::strong_ordering operator<=>(const PreciseDateTime& a, const PreciseDateTime& b);

 private:
  QDateTime _dateTime;
  int _micros = 0;
};
