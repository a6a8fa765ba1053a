// The schedule's count labels and the date labels of its page header, in the interface language.
#pragma once

#include <QDateTime>
#include <QString>

class AppLocalizations;

class ScheduleDesktopStrings {
 public:
  // "—", "1 appt", "12 appts".
  static QString appts(const AppLocalizations& l10n, int count);
  // "1 appointment", "12 appointments".
  static QString appointments(const AppLocalizations& l10n, int count);
  // "12 appointments this week".
  static QString appointmentsThisWeek(const AppLocalizations& l10n, int count);
};

// "March 2025". The month stands alone here, so languages that inflect month names (Ukrainian:
// "березень 2025", not the genitive "березня") get the nominative form.
QString kvScheduleMonthYear(const QDateTime& dateTime, const QString& localeTag);
// "Monday, March 10"; Swedish "måndag 10 mars".
QString kvScheduleDayTitle(const QDateTime& dateTime, const QString& localeTag);
// "Mar 10"; Swedish "10 mars".
QString kvScheduleMonthDay(const QDateTime& dateTime, const QString& localeTag);
// "10".
QString kvScheduleDayOfMonth(const QDateTime& dateTime, const QString& localeTag);
// The days from `first` to `last`: "Mar 10–16", "Mar 31–Apr 6" in English; other languages write
// the range their own way ("10–16 mars", "10 бер. – 6 квіт.").
QString kvScheduleWeekRange(const QDateTime& first, const QDateTime& last, const QString& localeTag);
