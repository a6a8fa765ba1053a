#include "schedule/views/schedule_strings.h"

#include "base/text/date_fmt.h"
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
