/*
 * Extends QDateTime with the microseconds below its milliseconds, and converts such values to and
 * from ISO text. A value is a QDateTime plus a remainder that the constructor brings into 0 to
 * 999, so arithmetic splits a microsecond count with floorDiv() and passes both parts on.
 * Comparison relies on that range: milliseconds decide first, the remainder only breaks ties.
 * Parsing reads left to right with a single position and gives none at the first mismatch.
 */
#include "base/time/precise_date_time.h"

#include <algorithm>

namespace {
// Rounds toward negative infinity, where C++ division rounds toward zero. For -1500 and 1000 the
// quotient is -2, leaving a remainder of 500 rather than -500, which keeps microseconds
// non-negative before the epoch.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QString padded(qint64 n, int width) { return QString::number(n).rightJustified(width, QLatin1Char('0')); }

QString offsetText(int seconds) {
  // The sign is taken from the seconds, so hours and minutes are split from the absolute value:
  // -19800 gives 330 minutes and "-05:30".
  const int minutes = std::abs(seconds) / 60;
  return (seconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(minutes / 60, 2) + QLatin1Char(':') +
         padded(minutes % 60, 2);
}
}  // namespace

PreciseDateTime::PreciseDateTime(const QDateTime& dateTime, int microsWithinMilli) {
  if (!dateTime.isValid()) return;
  // A remainder of -1 carries -1 ms and leaves 999; 1000 carries 1 ms and leaves 0.
  const qint64 carry = floorDiv(microsWithinMilli, 1000);
  _dateTime = carry == 0 ? dateTime : dateTime.addMSecs(carry);
  _micros = int(microsWithinMilli - carry * 1000);
}

PreciseDateTime PreciseDateTime::fromMicrosSinceEpoch(qint64 micros, Qt::TimeSpec timeSpec) {
  const qint64 ms = floorDiv(micros, 1000);
  return PreciseDateTime(QDateTime::fromMSecsSinceEpoch(ms, timeSpec), int(micros - ms * 1000));
}

PreciseDateTime PreciseDateTime::addMicros(qint64 micros) const {
  if (!isValid()) return {};
  const qint64 total = qint64(_micros) + micros;
  // With 999 stored, adding 2 gives 1001: one millisecond moves into the date-time and 1 remains.
  const qint64 ms = floorDiv(total, 1000);
  return PreciseDateTime(_dateTime.addMSecs(ms), int(total - ms * 1000));
}

QString PreciseDateTime::toIsoString() const {
  if (!isValid()) return QString();
  const QDate d = _dateTime.date();
  const QTime t = _dateTime.time();
  const int year = d.year();
  QString text = (year < 0 ? QStringLiteral("-") : QString()) + padded(std::abs(year), 4) + QLatin1Char('-') +
                 padded(d.month(), 2) + QLatin1Char('-') + padded(d.day(), 2) + QLatin1Char('T') + padded(t.hour(), 2) +
                 QLatin1Char(':') + padded(t.minute(), 2) + QLatin1Char(':') + padded(t.second(), 2) +
                 QLatin1Char('.') + padded(t.msec(), 3);
  if (_micros != 0) text += padded(_micros, 3);
  switch (_dateTime.timeSpec()) {
    case Qt::UTC:
      text += QLatin1Char('Z');
      break;
    case Qt::LocalTime:
      break;
    default:
      text += offsetText(_dateTime.offsetFromUtc());
      break;
  }
  return text;
}

std::optional<PreciseDateTime> PreciseDateTime::fromIsoString(QStringView s, TextForm form) {
  const bool rfc3339 = form == TextForm::Rfc3339;
  qsizetype pos = 0;
  const auto at = [&](char c) { return pos < s.size() && s[pos] == QLatin1Char(c); };
  // Reads exactly `count` ASCII digits; -1 when they are not there.
  const auto number = [&](int count) {
    int value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
      if (pos >= s.size() || !isAsciiDigit(s[pos])) return -1;
      value = value * 10 + (s[pos].unicode() - '0');
    }
    return value;
  };

  int yearSign = 1;
  if (!rfc3339 && (at('+') || at('-'))) yearSign = s[pos++] == QLatin1Char('-') ? -1 : 1;
  const qsizetype yearStart = pos;
  int year = 0;
  // The digit limit leaves a surplus digit unread, and the "-" test below then rejects it. That
  // also rejects "20240501", whose first six digits are taken as the year.
  while (pos < s.size() && isAsciiDigit(s[pos]) && pos - yearStart < (rfc3339 ? 4 : 6))
    year = year * 10 + (s[pos++].unicode() - '0');
  if (pos - yearStart < 4 || !at('-')) return std::nullopt;
  ++pos;
  const int month = number(2);
  if (month < 0 || !at('-')) return std::nullopt;
  ++pos;
  const int day = number(2);
  if (day < 0) return std::nullopt;
  const QDate date(yearSign * year, month, day);
  if (!date.isValid()) return std::nullopt;

  int hour = 0, minute = 0, second = 0, micros = 0;
  if (at('T') || at('t') || at(' ')) {
    ++pos;
    hour = number(2);
    if (hour < 0 || !at(':')) return std::nullopt;
    ++pos;
    minute = number(2);
    if (minute < 0) return std::nullopt;
    if (at(':')) {
      ++pos;
      second = number(2);
      if (second < 0) return std::nullopt;
      if (at('.') || at(',')) {
        ++pos;
        const qsizetype fractionStart = pos;
        int scale = 100'000;
        // The scale reaches 0 after six digits, so later ones add nothing: ".5" gives 500000 and
        // ".1234567" gives 123456.
        for (; pos < s.size() && isAsciiDigit(s[pos]); ++pos, scale /= 10) micros += (s[pos].unicode() - '0') * scale;
        if (pos == fractionStart) return std::nullopt;
      }
    } else if (rfc3339) {
      return std::nullopt;
    }
  } else if (rfc3339) {
    return std::nullopt;
  }
  // A leap second (60) is accepted and lands on the next minute's first second.
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // QTime has no second 60, so 59 is stored and leap adds the missing second later: 23:59:60
  // becomes 00:00:00 of the next day.
  const QTime time(hour, minute, std::min(second, 59), micros / 1000);
  const int leap = second == 60 ? 1 : 0;

  // Text that ends here has no zone designator, so its fields are read as local time; a date alone
  // means midnight.
  if (pos == s.size()) {
    if (rfc3339) return std::nullopt;
    QDateTime local(date, time, Qt::LocalTime);
    if (leap != 0) local = local.addSecs(leap);  // each addition is a round trip through the zone
    if (!local.isValid()) return std::nullopt;
    return PreciseDateTime(local, micros % 1000);
  }
  int offset = 0;
  if (at('Z') || at('z')) {
    ++pos;
  } else if (at('+') || at('-')) {
    const int sign = s[pos++] == QLatin1Char('-') ? -1 : 1;
    const int hours = number(2);
    int minutes = 0;
    if (hours < 0) return std::nullopt;
    if (at(':')) {
      ++pos;
      minutes = number(2);
    } else if (rfc3339) {
      // "+05" and "+0530" are accepted in the ISO form only; the other form needs the colon.
      return std::nullopt;
    } else if (pos < s.size()) {
      minutes = number(2);
    }
    if (minutes < 0 || hours > 23 || minutes > 59) return std::nullopt;
    offset = sign * (hours * 3600 + minutes * 60);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // Fields are local to the offset, so it is subtracted to reach UTC: 14:03+02:00 becomes 12:03Z.
  return PreciseDateTime(QDateTime(date, time, Qt::UTC).addSecs(leap - offset), micros % 1000);
}

bool operator==(const PreciseDateTime& a, const PreciseDateTime& b) { return (a <=> b) == 0; }

std::strong_ordering operator<=>(const PreciseDateTime& a, const PreciseDateTime& b) {
  // false orders before true, which puts invalid values first and makes two of them equal.
  if (!a.isValid() || !b.isValid()) return a.isValid() <=> b.isValid();
  // QDateTime orders two values of one zone and daylight-saving state by their fields; turning
  // each local time into an instant instead asks the system's zone rules every time (a sort of a
  // year of visits made hundreds of thousands of such look-ups).
  if (a._dateTime < b._dateTime) return std::strong_ordering::less;
  if (b._dateTime < a._dateTime) return std::strong_ordering::greater;
  // Reached only for equal milliseconds; equality is built on this operator, so the two cannot
  // disagree.
  return a._micros <=> b._micros;
}
