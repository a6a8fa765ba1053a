/*
 * Keeps an instant as one count of microseconds since 1970 in UTC and converts it to and from RFC
 * 3339 text and QDateTime. Parsing turns the date into days by Julian day number and adds the time
 * of day; writing splits the count back into days, seconds and fraction. Both directions share the
 * epoch constant, and the count is split by rounding down, so instants before 1970 still have a
 * fraction from 0 to 999999.
 */
#include "precise_time.h"

#include <QDate>

namespace {

constexpr qint64 kUsPerSecond = 1'000'000;
constexpr qint64 kSecondsPerDay = 86'400;
constexpr qint64 kJulianDayOfEpoch = 2'440'588;  // 1970-01-01

// Rounds down for negative values as well: -1 microsecond lies in second -1, where plain division
// would give second 0.
qint64 floorDiv(qint64 a, qint64 b) {
  qint64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Reads exactly `count` ASCII digits at `pos`; -1 when they are not all digits.
int digits(QStringView s, qsizetype pos, int count) {
  if (pos + count > s.size()) return -1;
  int v = 0;
  for (int i = 0; i < count; ++i) {
    const QChar c = s[pos + i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    v = v * 10 + (c.unicode() - '0');
  }
  return v;
}

}  // namespace

std::optional<PreciseTime> PreciseTime::fromDateTime(const QDateTime& dt) {
  if (!dt.isValid()) return std::nullopt;
  // The source has milliseconds only, so the last three microsecond digits are zero.
  return PreciseTime(dt.toMSecsSinceEpoch() * 1000);
}

std::optional<PreciseTime> PreciseTime::parseRfc3339(QStringView s) {
  // Date and time: YYYY-MM-DDTHH:MM:SS (positions fixed).
  if (s.size() < 20) return std::nullopt;
  // The length check above keeps these fixed positions inside the text. A part that is not all
  // digits comes back as -1 and is rejected by the sign test below.
  const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  if (s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-') || s[13] != QLatin1Char(':') ||
      s[16] != QLatin1Char(':'))
    return std::nullopt;
  const QChar sep = s[10];
  if (sep != QLatin1Char('T') && sep != QLatin1Char('t') && sep != QLatin1Char(' ')) return std::nullopt;
  const QDate date(year, month, day);
  // A leap second (60) is accepted and lands on the next minute's first second.
  if (!date.isValid() || hour > 23 || minute > 59 || second > 60) return std::nullopt;

  qsizetype pos = 19;
  qint64 fractionUs = 0;
  if (pos < s.size() && s[pos] == QLatin1Char('.')) {
    ++pos;
    const qsizetype start = pos;
    // Weight of the next digit, falling tenfold to 0 after six digits. ".5" gives 500000; in
    // ".1234567" the 7 is passed over without being added.
    qint64 scale = 100'000;
    while (pos < s.size() && s[pos] >= QLatin1Char('0') && s[pos] <= QLatin1Char('9')) {
      if (scale > 0) {
        fractionUs += (s[pos].unicode() - '0') * scale;
        scale /= 10;
      }
      ++pos;
    }
    // A dot must be followed by at least one digit.
    if (pos == start) return std::nullopt;
  }

  qint64 offsetSeconds = 0;
  if (pos >= s.size()) return std::nullopt;
  const QChar zone = s[pos];
  if (zone == QLatin1Char('Z') || zone == QLatin1Char('z')) {
    ++pos;
  } else if (zone == QLatin1Char('+') || zone == QLatin1Char('-')) {
    const int oh = digits(s, pos + 1, 2), om = digits(s, pos + 4, 2);
    // digits() returns -1 when the text is too short, so these tests also keep the read of the
    // colon in range; they must stay before it.
    if (oh < 0 || om < 0 || pos + 3 >= s.size() || s[pos + 3] != QLatin1Char(':') || oh > 23 || om > 59)
      return std::nullopt;
    offsetSeconds = (oh * 3600 + om * 60) * (zone == QLatin1Char('-') ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Text left after the zone makes the whole input invalid.
  if (pos != s.size()) return std::nullopt;

  const qint64 days = date.toJulianDay() - kJulianDayOfEpoch;
  // The offset is subtracted to reach UTC: 1970-01-01T01:00:00+01:00 gives 0 + 3600 - 3600 = 0.
  const qint64 seconds = days * kSecondsPerDay + hour * 3600 + minute * 60 + second - offsetSeconds;
  return PreciseTime(seconds * kUsPerSecond + fractionUs);
}

int PreciseTime::microsecondOfSecond() const {
  return static_cast<int>(_us - floorDiv(_us, kUsPerSecond) * kUsPerSecond);
}

QDateTime PreciseTime::toUtcDateTime() const {
  // Drops the microseconds below the millisecond, toward the earlier time.
  return QDateTime::fromMSecsSinceEpoch(floorDiv(_us, 1000), Qt::UTC);
}

QString PreciseTime::toRfc3339() const {
  const qint64 seconds = floorDiv(_us, kUsPerSecond);
  const int us = microsecondOfSecond();
  const qint64 days = floorDiv(seconds, kSecondsPerDay);
  // Lies in 0 to 86399 because the days were rounded down. A count of -1 gives second -1, day -1
  // and 86399 here, written as 1969-12-31T23:59:59.999999Z.
  const qint64 tod = seconds - days * kSecondsPerDay;
  const QDate date = QDate::fromJulianDay(days + kJulianDayOfEpoch);
  QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                     .arg(date.year(), 4, 10, QLatin1Char('0'))
                     .arg(date.month(), 2, 10, QLatin1Char('0'))
                     .arg(date.day(), 2, 10, QLatin1Char('0'))
                     .arg(tod / 3600, 2, 10, QLatin1Char('0'))
                     .arg((tod / 60) % 60, 2, 10, QLatin1Char('0'))
                     .arg(tod % 60, 2, 10, QLatin1Char('0'))
                     .arg(us / 1000, 3, 10, QLatin1Char('0'));
  // Three more digits appear only when needed: 500000 is written ".500" and 512345 ".512345".
  if (us % 1000 != 0) text += QStringLiteral("%1").arg(us % 1000, 3, 10, QLatin1Char('0'));
  text += QLatin1Char('Z');
  return text;
}
