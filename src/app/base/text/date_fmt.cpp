/*
 * Turns date-times and durations into text along two paths. The fixed forms are put together from
 * plain numbers and read the same in every language. The localized forms all pass through
 * formatFields, which takes an ICU formatter from a per-thread cache and gives an empty string
 * when the date-time is invalid or ICU fails. Durations are first cut to whole seconds, then split
 * into hours, minutes and seconds.
 */
#include "base/text/date_fmt.h"

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHash>
#include <memory>

#include "base/time/app_clock.h"
#include "base/text/icu_text.h"

namespace date_fmt {
namespace {

QString dateText(const QDate& d) {
  return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day());
}

QString timeText(const QTime& t) { return two(t.hour()) + QLatin1Char(':') + two(t.minute()); }

// A formatter for `pattern` (or for the locale's best pattern of a skeleton) that prints the
// calendar fields it is given: it runs in UTC and is fed the fields as a UTC instant, so no zone
// conversion happens. Kept per thread, since formatting mutates the formatter's calendar.
icu::SimpleDateFormat* formatter(const QString& locale, const QString& pattern, bool isSkeleton) {
  thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
  // The letter between locale and pattern keeps the two uses apart: "Hm" as a skeleton for "sv" is
  // stored under "svsHm", as a literal pattern under "svpHm".
  const QString key = locale + QLatin1Char(isSkeleton ? 's' : 'p') + pattern;
  if (auto it = cache.constFind(key); it != cache.constEnd()) return it->get();

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale loc = icu_text::interfaceLocale(locale);
  icu::UnicodeString icuPattern = icu_text::toIcu(pattern);
  if (isSkeleton) {
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status)) return nullptr;
    icuPattern = generator->getBestPattern(icuPattern, status);
    if (U_FAILURE(status)) return nullptr;
  }
  auto format = std::make_shared<icu::SimpleDateFormat>(icuPattern, loc, status);
  if (U_FAILURE(status)) return nullptr;
  // Always the Gregorian calendar, whatever calendar the locale prefers.
  auto* calendar = new icu::GregorianCalendar(icu::TimeZone::getGMT()->clone(), loc, status);
  // The formatter owns the calendar only once adoptCalendar has run, so on this path it has to be
  // deleted by hand.
  if (U_FAILURE(status)) {
    delete calendar;
    return nullptr;
  }
  format->adoptCalendar(calendar);
  cache.insert(key, format);
  return format.get();
}

QString formatFields(const QDateTime& dateTime, const QString& locale, const QString& pattern, bool isSkeleton) {
  if (!dateTime.isValid()) return QString();
  icu::SimpleDateFormat* format = formatter(locale, pattern, isSkeleton);
  if (!format) return QString();
  // Relabels the same clock reading as UTC without converting it: 09:05 in a zone two hours ahead
  // becomes 09:05 UTC, and the UTC formatter prints 09:05 again.
  const QDateTime fields(dateTime.date(), dateTime.time(), Qt::UTC);
  icu::UnicodeString out;
  format->format(UDate(fields.toMSecsSinceEpoch()), out);
  return icu_text::fromIcu(out);
}

// The skeleton of an ICU date pattern: its field letters without the literal text between them
// (quoted text included).
QString skeletonOf(const QString& pattern) {
  // "EEE d MMM y" gives "EEEdMMMy", and "d 'at' HH:mm" gives "dHHmm". A doubled quote flips the
  // flag twice and so leaves it as it was.
  QString skeleton;
  bool quoted = false;
  for (const QChar c : pattern) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    else if (!quoted && ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
      skeleton += c;
  }
  return skeleton;
}

bool isEnglish(const QString& locale) {
  return locale == QLatin1String("en") || locale.startsWith(QLatin1String("en_")) || locale.startsWith(QLatin1String("en-"));
}

// For a positive b the result lies in 0 to b - 1 even when a is negative, where % alone keeps the
// sign: mod(-5, 60) is 55.
qint64 mod(qint64 a, qint64 b) { return ((a % b) + b) % b; }

// The cast truncates toward zero, so 59.9 seconds counts as 59 and a minute shows only once it is
// complete.
qint64 totalSeconds(std::chrono::microseconds d) { return std::chrono::duration_cast<std::chrono::seconds>(d).count(); }

}  // namespace

QString two(qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

QString ymd(const QDateTime& dateTime) { return dateText(dateTime.date()); }

// Converts before the date is taken, because the conversion can change the day: 23:30 UTC is
// already the next date two hours further east.
QString ymdLocal(const QDateTime& dateTime) { return ymd(dateTime.toLocalTime()); }

// The year is not padded, so the result has eight digits only for four-digit years.
QString ymdCompact(const QDateTime& dateTime) {
  const QDate d = dateTime.date();
  return QString::number(d.year()) + two(d.month()) + two(d.day());
}

QString hm(const QDateTime& dateTime) { return timeText(dateTime.time()); }

QString ymdHm(const QDateTime& dateTime) { return ymd(dateTime) + QLatin1Char(' ') + hm(dateTime); }

QString ymdHmLocal(const QDateTime& dateTime) { return ymdHm(dateTime.toLocalTime()); }

QString ymdCommaHm(const QDateTime& dateTime) { return ymd(dateTime) + QStringLiteral(", ") + hm(dateTime); }

QString ymdDashHm(const QDateTime& dateTime) { return ymd(dateTime) + QStringLiteral(" \u2013 ") + hm(dateTime); }

QString localizedHm(const QDateTime& dateTime, const QString& locale) {
  return formatFields(dateTime, locale, QStringLiteral("Hm"), true);
}

QString localizedMonthDayHm(const QDateTime& dateTime, const QString& locale) {
  if (isEnglish(locale)) return formatFields(dateTime, locale, QStringLiteral("MMM d \u00B7 HH:mm"), false);
  // Two separate calls keep the dot in place: a skeleton carries field letters only, so one for
  // the whole pattern would lose it.
  return formatFields(dateTime, locale, QStringLiteral("MMMd"), true) + QStringLiteral(" \u00B7 ") +
         formatFields(dateTime, locale, QStringLiteral("HHmm"), true);
}

QString weekdayShort(const QDateTime& dateTime, const QString& locale) {
  return formatFields(dateTime, locale, QStringLiteral("EEE"), false);
}

QString localizedSkeleton(const QDateTime& dateTime, const QString& locale, const QString& skeleton) {
  return formatFields(dateTime, locale, skeleton, true);
}

// Outside English only the choice and width of the fields survive; their order and punctuation in
// `pattern` have no effect.
QString localizedPattern(const QDateTime& dateTime, const QString& locale, const QString& pattern) {
  if (isEnglish(locale)) return formatFields(dateTime, locale, pattern, false);
  return formatFields(dateTime, locale, skeletonOf(pattern), true);
}

QString weekdayDayMonthYear(const QDateTime& dateTime, const QString& locale) {
  return localizedPattern(dateTime, locale, QStringLiteral("EEE d MMM y"));
}

std::optional<QString> relativeDayLabel(const QDateTime& dateTime, const QString& todayLabel,
                                        const QString& yesterdayLabel) {
  // Calendar dates, not "midnight minus 24 hours": days around a daylight-saving change last 23
  // or 25 hours.
  const QDate today = AppClock::now().date();
  const QDate day = dateTime.date();
  if (day == today) return todayLabel;
  if (day == today.addDays(-1)) return yesterdayLabel;
  return std::nullopt;
}

QString mmss(std::chrono::microseconds duration) {
  const qint64 seconds = totalSeconds(duration);
  return two(seconds / 60) + QLatin1Char(':') + two(mod(seconds, 60));
}

// Whole hours are dropped: 3907 seconds is 65 minutes and 7 seconds, and 65 wraps to 5, giving
// "05:07".
QString mmssWithinHour(std::chrono::microseconds duration) {
  const qint64 seconds = totalSeconds(duration);
  return two(mod(seconds / 60, 60)) + QLatin1Char(':') + two(mod(seconds, 60));
}

QString mssWithinHour(std::chrono::microseconds duration) {
  const qint64 seconds = totalSeconds(duration);
  return QString::number(mod(seconds / 60, 60)) + QLatin1Char(':') + two(mod(seconds, 60));
}

QString hhmmssOrMmss(std::chrono::microseconds duration) {
  const qint64 seconds = totalSeconds(duration);
  // Below the hour the minutes cannot exceed 59. From one hour on the hours are not wrapped:
  // 360000 seconds gives "100:00:00".
  if (duration < std::chrono::hours(1)) return mmss(duration);
  return two(seconds / 3600) + QLatin1Char(':') + two(mod(seconds / 60, 60)) + QLatin1Char(':') + two(mod(seconds, 60));
}

}  // namespace date_fmt
