/*
 * Holds a time as a QDateTime to the millisecond plus 0 to 999 microseconds, and does arithmetic,
 * text conversion and ordering on that pair. Microseconds beyond the range are carried into the
 * milliseconds with floorDiv, which keeps the remainder positive before 1970 too. Invalid values
 * pass through as invalid values or empty text rather than raising an error.
 */
#include "core/time/precise_date_time.h"

#include <QRegularExpression>

namespace {
// Rounds down where C++ division rounds toward zero. For -1 microsecond it gives millisecond -1,
// leaving 999 microseconds instead of -1.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

QString padded(qint64 n, int width) { return QString::number(n).rightJustified(width, QLatin1Char('0')); }

QString offsetText(int seconds) {
  // The sign is taken off before dividing and written separately: -19800 seconds gives 330 minutes
  // and "-05:30".
  const int minutes = std::abs(seconds) / 60;
  return (seconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(minutes / 60, 2) + QLatin1Char(':') +
         padded(minutes % 60, 2);
}
}  // namespace

PreciseDateTime::PreciseDateTime(const QDateTime& dateTime, int microsWithinMilli) {
  // Leaves the defaults in place, so an invalid value has zero microseconds.
  if (!dateTime.isValid()) return;
  const qint64 carry = floorDiv(microsWithinMilli, 1000);
  _dateTime = carry == 0 ? dateTime : dateTime.addMSecs(carry);
  _micros = int(microsWithinMilli - carry * 1000);
}

PreciseDateTime PreciseDateTime::fromMicrosSinceEpoch(qint64 micros, Qt::TimeSpec spec) {
  const qint64 ms = floorDiv(micros, 1000);
  return PreciseDateTime(QDateTime::fromMSecsSinceEpoch(ms, spec), int(micros - ms * 1000));
}

PreciseDateTime PreciseDateTime::addMicros(qint64 micros) const {
  if (!isValid()) return {};
  // With 900 microseconds held, adding 200 totals 1100: one millisecond is carried and 100 remain.
  const qint64 total = qint64(_micros) + micros;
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

std::optional<PreciseDateTime> PreciseDateTime::fromIsoString(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      "\\A([+-]?[0-9]{4,6})-([0-9]{2})-([0-9]{2})"
      "(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?)?"
      "(Z|z|[+-][0-9]{2}(?::?[0-9]{2})?)?\\z"));
  const auto m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  QString fraction = m.captured(7);
  // Cuts or pads to six digits, so the number is in microseconds: "5" becomes 500000 and "1234567"
  // becomes 123456, that is 123 ms and 456 µs. No fraction gives zero.
  fraction = fraction.left(6).leftJustified(6, QLatin1Char('0'));
  const int micros = fraction.toInt();
  // Groups that did not match read as 0, so a date alone means midnight.
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), micros / 1000);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  const QString zone = m.captured(8);
  if (zone.isEmpty()) return PreciseDateTime(QDateTime(date, time, Qt::LocalTime), micros % 1000);
  int offset = 0;
  // A single character is "Z" and keeps offset 0. "+0530" gives 5 * 3600 + 30 * 60 = 19800
  // seconds; "+05" has no minute digits and adds none.
  if (zone.size() > 1) {
    const QString digits = zone.mid(1).remove(QLatin1Char(':'));
    offset = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
    if (zone.startsWith(QLatin1Char('-'))) offset = -offset;
  }
  // The clock reading is first taken as UTC, then the offset is subtracted: 14:00+02:00 becomes
  // 12:00Z.
  const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offset);
  return PreciseDateTime(utc, micros % 1000);
}

// Goes through the ordering, so a local and a UTC value of the same instant are equal.
bool operator==(const PreciseDateTime& a, const PreciseDateTime& b) { return (a <=> b) == 0; }

std::strong_ordering operator<=>(const PreciseDateTime& a, const PreciseDateTime& b) {
  if (!a.isValid() || !b.isValid()) return a.isValid() <=> b.isValid();
  return a.toMicrosSinceEpoch() <=> b.toMicrosSinceEpoch();
}
