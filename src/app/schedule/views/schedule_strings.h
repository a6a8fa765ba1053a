// The schedule's count labels and the date labels of its page header. The count labels read the
// same in every language; only weekday and month names come from the locale.
#pragma once

#include <QDateTime>
#include <QString>

class ScheduleDesktopStrings {
 public:
  // "—", "1 appt", "12 appts".
  static QString appts(int count);
  // "1 appointment", "12 appointments".
  static QString appointments(int count);
  // "12 appointments this week".
  static QString appointmentsThisWeek(int count);
};

// "March 2025". The month stands alone here, so languages that inflect month names (Ukrainian:
// "березень 2025", not the genitive "березня") get the nominative form.
QString kvScheduleMonthYear(const QDateTime& dateTime, const QString& localeTag);
// "Monday, March 10".
QString kvScheduleDayTitle(const QDateTime& dateTime, const QString& localeTag);
// "Mar 10".
QString kvScheduleMonthDay(const QDateTime& dateTime, const QString& localeTag);
// "10".
QString kvScheduleDayOfMonth(const QDateTime& dateTime, const QString& localeTag);
