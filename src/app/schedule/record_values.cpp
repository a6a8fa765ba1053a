/*
 * Turns loosely typed document values into text, booleans and local date-times. A value picked
 * with firstPresent, or a null pointer, can go straight to text, toBool or the date readers. The
 * date path runs through parseDateOrNull: a string is tried with parseIsoDateTime, then
 * parseNumber, and a number of either origin ends in fromNumber, which raises the range error. The
 * functions share no changing state and need no order of calls.
 */
#include "schedule/record_values.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "base/errors/range_error.h"
#include "base/text/ecma_text.h"
#include "cloud/firestore/doc_fields.h"

namespace record_values {
namespace {

// The largest distance from the epoch that a date-time may have, in milliseconds.
constexpr double kMaxEpochMillis = 8.64e15;

std::optional<double> parseNumber(const QString& text) {
  static const QRegularExpression number(
      QStringLiteral("\\A[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
  const QString trimmed = ecma::trimmed(text);
  if (!number.match(trimmed).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = trimmed.toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

PreciseDateTime fromNumber(double value) {
  // 1700000000 is read as seconds and becomes 1700000000000 ms; 1700000000000 is above 1e12 and
  // stays as it is. Negative numbers always count as seconds, so -1.5 becomes -1500 ms.
  const double millis = std::trunc(value > 1e12 ? value : value * 1000.0);
  // This has to come before the cast below: converting a NaN or an oversized double to qint64 is
  // undefined behaviour.
  if (!std::isfinite(millis) || std::abs(millis) > kMaxEpochMillis)
    throw RangeError(QStringLiteral("value"), QStringLiteral("a date number lies outside the range of a date-time"));
  return PreciseDateTime(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::UTC)).toLocalTime();
}

}  // namespace

const DocValue* firstPresent(const DocMap& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const DocValue* value = map.find(QString::fromLatin1(key));
    // A null under an earlier key does not end the search, but an empty text does, since it is not
    // null.
    if (value && !value->isNull()) return value;
  }
  return nullptr;
}

QString textOf(const DocValue& value) {
  if (!value.isDouble()) return doc_fields::textForm(value);
  const double d = value.toDouble();
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (std::abs(d) >= 1e21) return QString::number(d, 'g', QLocale::FloatingPointShortest);
  QString out = QString::number(d, 'f', QLocale::FloatingPointShortest);
  // The shortest form of a whole double has no point, so 45.0 arrives here as "45" and leaves as
  // "45.0".
  if (!out.contains(QLatin1Char('.'))) out += QStringLiteral(".0");
  return out;
}

QString text(const DocValue* value, const QString& fallback) {
  if (!value || value->isNull()) return fallback;
  return textOf(*value);
}

bool toBool(const DocValue* value) {
  if (value && value->isBool()) return value->toBool();
  if (value && value->isNumber()) return value->toDouble() != 0.0;
  // An absent value is given the text "null", which matches none of the accepted words and so
  // reads as false.
  const QString t = ecma::trimmed(value ? textOf(*value) : QStringLiteral("null")).toLower();
  return t == u"true" || t == u"1" || t == u"yes";
}

std::optional<PreciseDateTime> parseIsoDateTime(QStringView text) {
  // Date (extended or compact), then an optional time and zone; rewritten into the extended form
  // that PreciseDateTime reads, which checks the ranges of every field.
  static const QRegularExpression iso(QStringLiteral(
      "\\A(?:([+-]?[0-9]{4,6})-([0-9]{2})-([0-9]{2})|([0-9]{4})([0-9]{2})([0-9]{2}))"
      "(?:[Tt ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
      "(?:([Zz])|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?\\z"));
  const QRegularExpressionMatch m = iso.match(text.toString());
  if (!m.hasMatch()) return std::nullopt;
  // Groups 1 to 3 hold a hyphenated date, groups 4 to 6 a compact one. "20250314T0905+01" is
  // compact and is rebuilt as "2025-03-14T09:05+01:00", with the missing offset minutes filled in.
  const bool compact = m.capturedLength(4) > 0;
  QString out = compact ? m.captured(4) + QLatin1Char('-') + m.captured(5) + QLatin1Char('-') + m.captured(6)
                        : m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(3);
  if (m.capturedLength(7) > 0) {
    out += QLatin1Char('T') + m.captured(7) + QLatin1Char(':') +
           (m.capturedLength(8) > 0 ? m.captured(8) : QStringLiteral("00"));
    if (m.capturedLength(9) > 0) {
      out += QLatin1Char(':') + m.captured(9);
      if (m.capturedLength(10) > 0) out += QLatin1Char('.') + m.captured(10);
    }
    if (m.capturedLength(11) > 0) {
      out += QLatin1Char('Z');
    } else if (m.capturedLength(12) > 0) {
      out += m.captured(12) + m.captured(13) + QLatin1Char(':') +
             (m.capturedLength(14) > 0 ? m.captured(14) : QStringLiteral("00"));
    }
  }
  return PreciseDateTime::fromIsoString(out);
}

std::optional<PreciseDateTime> parseDateOrNull(const DocValue* value) {
  if (!value) return std::nullopt;
  if (value->isTimestamp()) return value->toTime()->toLocalTime();
  if (value->isString()) {
    const QString text = value->toString();
    // ISO goes first, so "20250314" is a date and not a count of seconds. "1700000000" has too
    // many digits for a compact date and falls through to the number rule.
    if (auto parsed = parseIsoDateTime(text)) return parsed;
    if (auto number = parseNumber(text)) return fromNumber(*number);
    return std::nullopt;
  }
  if (value->isNumber()) return fromNumber(value->toDouble());
  return std::nullopt;
}

// Only a missing result is replaced by the epoch; a RangeError from fromNumber still reaches the
// caller.
PreciseDateTime parseDate(const DocValue* value) { return parseDateOrNull(value).value_or(epochLocal()); }

PreciseDateTime epochLocal() { return PreciseDateTime::fromMicrosSinceEpoch(0, Qt::LocalTime); }

}  // namespace record_values
