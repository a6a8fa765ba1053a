/*
 * Groups bookings by the local date of their start and does the calendar arithmetic for it. The
 * week view creates its seven dates first, distributes the bookings and then sorts each day. The
 * calendar functions step in dates and rebuild midnight afterwards, so clock changes do not shift
 * them.
 */
#include "schedule/booking_schedule.h"

namespace {

QDate localDate(const QDateTime& dateTime) { return dateTime.toLocalTime().date(); }

}  // namespace

BookingDaySchedule BookingDaySchedule::forDay(const QList<Booking>& bookings, const QDateTime& day) {
  const QDate date = localDate(day);
  QList<Booking> kept;
  for (const Booking& booking : bookings)
    if (localDate(booking.start) == date) kept << booking;
  return {Booking::sortedByStart(std::move(kept))};
}

BookingWeekSchedule BookingWeekSchedule::forWeek(const QList<Booking>& bookings, const QDateTime& weekStart) {
  const QDate first = localDate(weekStart);
  BookingWeekSchedule week;
  for (int i = 0; i < 7; ++i) week.days.insert(first.addDays(i), {});
  for (const Booking& booking : bookings) {
    // A booking outside the seven dates finds no entry and is dropped.
    const auto it = week.days.find(localDate(booking.start));
    if (it != week.days.end()) it->append(booking);
  }
  for (QList<Booking>& day : week.days) day = Booking::sortedByStart(std::move(day));
  return week;
}

int BookingWeekSchedule::count() const {
  int total = 0;
  for (const QList<Booking>& day : days) total += int(day.size());
  return total;
}

namespace schedule_calendar {

QDateTime midnight(const QDate& date) { return QDateTime(date, QTime(0, 0), Qt::LocalTime); }

QDateTime weekStart(const QDateTime& day) {
  const QDate date = localDate(day);
  // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday steps back 2 days and a
  // Sunday 6.
  return midnight(date.addDays(1 - date.dayOfWeek()));
}

QDateTime weekEnd(const QDateTime& day) { return midnight(weekStart(day).date().addDays(6)); }

QDateTime nextWeekStart(const QDateTime& day) { return midnight(weekStart(day).date().addDays(7)); }

QDateTime addDays(const QDateTime& day, int days) { return midnight(localDate(day).addDays(days)); }

int isoWeekNumber(const QDateTime& day) {
  const QDate date = localDate(day);
  // The week's Thursday decides the year: 2024-12-30 has Thursday 2025-01-02, one day after
  // January 1, so 1 / 7 + 1 gives week 1.
  const QDate thursday = date.addDays(4 - date.dayOfWeek());
  return int(QDate(thursday.year(), 1, 1).daysTo(thursday) / 7) + 1;
}

}  // namespace schedule_calendar
