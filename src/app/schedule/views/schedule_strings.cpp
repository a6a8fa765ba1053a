/*
 * Turns counts and dates into the schedule's labels and keeps no state between calls. Counts go
 * straight to the interface catalogue, and single dates are printed by one locale pattern each.
 * The week range is the only label with a choice in it: English is put together from the month-day
 * and day labels, other languages use ICU's interval format, and an ICU error falls back to two
 * full month-day labels joined by an en dash.
 */
#include "schedule/views/schedule_strings.h"

#include <unicode/dtitvfmt.h>
#include <unicode/timezone.h>

#include <memory>

#include "base/text/date_fmt.h"
#include "base/text/icu_text.h"
#include "ui/l10n/app_localizations.h"

QString ScheduleDesktopStrings::appts(const AppLocalizations& l10n, int count) {
  return l10n.schedulePage_apptsShort(count);
}

QString ScheduleDesktopStrings::appointments(const AppLocalizations& l10n, int count) {
  return l10n.schedulePage_appointmentsCount(count);
}

QString ScheduleDesktopStrings::appointmentsThisWeek(const AppLocalizations& l10n, int count) {
  return l10n.schedulePage_appointmentsThisWeek(count);
}

QString kvScheduleMonthYear(const QDateTime& dateTime, const QString& localeTag) {
  // "LLLL" is the stand-alone month name; "MMMM" would be the form used inside a date.
  return date_fmt::localizedPattern(dateTime, localeTag, QStringLiteral("LLLL yyyy"));
}

QString kvScheduleDayTitle(const QDateTime& dateTime, const QString& localeTag) {
  return date_fmt::localizedPattern(dateTime, localeTag, QStringLiteral("EEEE, MMMM d"));
}

QString kvScheduleMonthDay(const QDateTime& dateTime, const QString& localeTag) {
  return date_fmt::localizedPattern(dateTime, localeTag, QStringLiteral("MMM d"));
}

QString kvScheduleDayOfMonth(const QDateTime& dateTime, const QString& localeTag) {
  return date_fmt::localizedPattern(dateTime, localeTag, QStringLiteral("d"));
}

QString kvScheduleWeekRange(const QDateTime& first, const QDateTime& last, const QString& localeTag) {
  if (localeTag == QLatin1String("en") || localeTag.startsWith(QLatin1String("en_")) ||
      localeTag.startsWith(QLatin1String("en-"))) {
    // Month numbers are enough for a week, which cannot hold the same month of two years: March 10
    // and 16 give "Mar 10–16", March 31 and April 6 give "Mar 31–Apr 6".
    const bool sameMonth = last.date().month() == first.date().month();
    return kvScheduleMonthDay(first, localeTag) + QStringLiteral("\u2013") +
           (sameMonth ? kvScheduleDayOfMonth(last, localeTag) : kvScheduleMonthDay(last, localeTag));
  }
  // The locale's interval form of month and day ("10–16 mars", "10 mars – 6 apr."), printed from
  // the days' own calendar fields.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateIntervalFormat> format(icu::DateIntervalFormat::createInstance(
      icu::UnicodeString(u"MMMd"), icu_text::interfaceLocale(localeTag), status));
  if (U_FAILURE(status) || !format) return kvScheduleMonthDay(first, localeTag) + QStringLiteral("\u2013") +
                                             kvScheduleMonthDay(last, localeTag);
  // The zone must match the UTC instants made below; with the machine's zone, ICU could print a
  // neighbouring day.
  format->setTimeZone(*icu::TimeZone::getGMT());
  // Only the date is taken from each value and set to noon UTC, so its own time and zone cannot
  // move the printed day.
  const auto instant = [](const QDateTime& day) {
    return UDate(QDateTime(day.date(), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
  };
  icu::DateInterval interval(instant(first), instant(last));
  icu::UnicodeString out;
  icu::FieldPosition position;
  format->format(&interval, out, position, status);
  if (U_FAILURE(status)) return kvScheduleMonthDay(first, localeTag) + QStringLiteral("\u2013") +
                                kvScheduleMonthDay(last, localeTag);
  return icu_text::fromIcu(out);
}
