// An instant to the microsecond (QDateTime keeps milliseconds only), with RFC 3339 text in UTC.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <compare>
#include <optional>

class PreciseTime {
 public:
  PreciseTime() = default;  // the Unix epoch

  static PreciseTime fromMicrosecondsSinceEpoch(qint64 us) { return PreciseTime(us); }
  // The instant of a date-time (local, UTC or with an offset). An invalid date-time gives none.
  static std::optional<PreciseTime> fromDateTime(const QDateTime& dt);
  // "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)". Fraction digits beyond microseconds are dropped
  // (toward the past). Anything else gives none.
  static std::optional<PreciseTime> parseRfc3339(QStringView text);

  qint64 microsecondsSinceEpoch() const { return _us; }
  // Microseconds within the second (0–999999), also before the epoch.
  int microsecondOfSecond() const;
  // The instant as a UTC date-time; the microseconds below the millisecond are dropped.
  QDateTime toUtcDateTime() const;
  // UTC text: seconds, "." and three digits of milliseconds, three more digits when the
  // microseconds below the millisecond are not zero, and "Z".
  QString toRfc3339() const;

  auto operator<=>(const PreciseTime&) const = default;

 private:
  explicit PreciseTime(qint64 us) : _us(us) {}
  qint64 _us = 0;
};
