// How the Schedule tab cuts its bookings into days and weeks. Days are calendar dates in local
// time, never runs of 24 hours: on the days the clock changes (23 or 25 hours long) a booking still
// belongs to the date its start shows, and a week is the seven dates from its Monday.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include "schedule/booking.h"

// The day view (for whichever day is selected) or the week view.
enum class ScheduleViewMode { today, week };

// The bookings of one day, earliest first.
struct BookingDaySchedule {
  QList<Booking> bookings;

  // The bookings whose start, in local time, falls on the local date of `day`.
  static BookingDaySchedule forDay(const QList<Booking>& bookings, const QDateTime& day);
};

// The bookings of the seven days of a week, by date, each day earliest first. Every one of the
// seven dates has an entry, empty or not.
struct BookingWeekSchedule {
  QMap<QDate, QList<Booking>> days;

  // The week of the seven dates from the local date of `weekStart`.
  static BookingWeekSchedule forWeek(const QList<Booking>& bookings, const QDateTime& weekStart);
  int count() const;
};

namespace schedule_calendar {

// Local midnight of the date.
QDateTime midnight(const QDate& date);
// Local midnight of the Monday of the Monday-to-Sunday week of the day's local date.
QDateTime weekStart(const QDateTime& day);
// Local midnight of the Sunday of that week.
QDateTime weekEnd(const QDateTime& day);
// Local midnight of the Monday after that week: the exclusive end of the week's bookings.
QDateTime nextWeekStart(const QDateTime& day);
// Local midnight of the calendar day `days` after (or before) the day's local date.
QDateTime addDays(const QDateTime& day, int days);
// The ISO 8601 week number of the day's local date: weeks begin on Monday and week 1 is the week
// that holds the year's first Thursday.
int isoWeekNumber(const QDateTime& day);

}  // namespace schedule_calendar
