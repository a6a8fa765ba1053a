#include "schedule/views/schedule_strings.h"

#include "base/text/date_fmt.h"

QString ScheduleDesktopStrings::appts(int count) {
  if (count == 0) return QStringLiteral("\u2014");
  if (count == 1) return QStringLiteral("1 appt");
  return QString::number(count) + QStringLiteral(" appts");
}

QString ScheduleDesktopStrings::appointments(int count) {
  if (count == 1) return QStringLiteral("1 appointment");
  return QString::number(count) + QStringLiteral(" appointments");
}

QString ScheduleDesktopStrings::appointmentsThisWeek(int count) {
  return appointments(count) + QStringLiteral(" this week");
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
