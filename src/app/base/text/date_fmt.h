// Dates and durations as the screens, PDF exports and file names show them. A date-time is
// formatted from its own calendar fields; only the functions ending in `Local` convert to local
// time first.
#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

namespace date_fmt {

// n in decimal, left-padded with "0" to at least two digits.
QString two(qint64 n);

// 2024-03-07 (the year without padding: 987-01-01).
QString ymd(const QDateTime& dateTime);
QString ymdLocal(const QDateTime& dateTime);
// 20240307.
QString ymdCompact(const QDateTime& dateTime);
// 09:05, 24-hour clock.
QString hm(const QDateTime& dateTime);
// 2024-03-07 09:05.
QString ymdHm(const QDateTime& dateTime);
QString ymdHmLocal(const QDateTime& dateTime);
// 2024-03-07, 09:05.
QString ymdCommaHm(const QDateTime& dateTime);
// 2024-03-07 – 09:05.
QString ymdDashHm(const QDateTime& dateTime);

// Dates in the interface language `locale` ("en", "sv", "uk", "ar"). A pattern here is the English
// form of a date; every other language writes the same fields in the order and with the
// punctuation of its own best pattern for them (the pattern's skeleton), so Swedish reads
// "tisdag 15 december" where English reads "Tuesday, December 15". Arabic uses Latin digits.

// The locale's 24-hour hour and minute (skeleton "Hm").
QString localizedHm(const QDateTime& dateTime, const QString& locale);
// "MMM d · HH:mm": the locale's month and day, " · ", its 24-hour hour and minute.
QString localizedMonthDayHm(const QDateTime& dateTime, const QString& locale);
// The locale's abbreviated weekday name (pattern "EEE").
QString weekdayShort(const QDateTime& dateTime, const QString& locale);
// The locale's best pattern for `skeleton` (ICU skeleton letters, e.g. "MMMMEEEEd").
QString localizedSkeleton(const QDateTime& dateTime, const QString& locale, const QString& skeleton);
// `pattern` (ICU date pattern letters) in English; in other languages the locale's best pattern
// for the pattern's fields.
QString localizedPattern(const QDateTime& dateTime, const QString& locale, const QString& pattern);
// "EEE d MMM y": the abbreviated weekday, the day, the abbreviated month and the year.
QString weekdayDayMonthYear(const QDateTime& dateTime, const QString& locale);

// `todayLabel` when the date-time falls on today's date (AppClock), `yesterdayLabel` when it
// falls on the calendar day before, none otherwise (the caller then shows a date).
std::optional<QString> relativeDayLabel(const QDateTime& dateTime, const QString& todayLabel,
                                        const QString& yesterdayLabel);

// Whole minutes of the whole duration and seconds within the minute: 00:59, 75:00, 100:00.
QString mmss(std::chrono::microseconds duration);
// Minutes within the hour and seconds within the minute: 05:07.
QString mmssWithinHour(std::chrono::microseconds duration);
// As mmssWithinHour with the minutes unpadded: 5:07.
QString mssWithinHour(std::chrono::microseconds duration);
// mmss under one hour; else hours, minutes within the hour and seconds: 01:00:00.
QString hhmmssOrMmss(std::chrono::microseconds duration);

}  // namespace date_fmt
