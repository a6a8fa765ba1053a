// The Schedule tab's calendar: ISO week numbers, the week of a day, the neighbouring days and the
// grouping of bookings by day and week, also on the Sundays the clock changes.
#include <gtest/gtest.h>

#include "schedule/booking_schedule.h"
#include "schedule/views/schedule_page.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace booking_schedule_test {

namespace {

QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

Booking at(const QDateTime& start, const QString& id) {
  Booking b;
  b.id = id;
  b.start = start;
  return b;
}

QStringList idsOf(const QList<Booking>& bookings) {
  QStringList ids;
  for (const Booking& b : bookings) ids << b.id;
  return ids;
}

}  // namespace

TEST(BookingSchedule, IsoWeekNumbers) {
  struct Case {
    QDate day;
    int week;
  };
  for (const Case& c : {Case{{2026, 7, 2}, 27}, Case{{2026, 1, 1}, 1}, Case{{2024, 12, 31}, 1}, Case{{2021, 1, 1}, 53},
                        Case{{2025, 3, 10}, 11}, Case{{2027, 1, 3}, 53}}) {
    SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(SchedulePage::_isoWeekNumber(QDateTime(c.day, QTime(15, 0), Qt::LocalTime)), c.week);
  }
}

TEST(BookingSchedule, ASundayBelongsToTheWeekFromTheMondaySixDaysBefore) {
  const QDateTime sunday = local(2025, 3, 16, 18, 30);
  EXPECT_EQ(schedule_calendar::weekStart(sunday), local(2025, 3, 10));
  EXPECT_EQ(schedule_calendar::weekEnd(sunday), local(2025, 3, 16));
  EXPECT_EQ(schedule_calendar::nextWeekStart(sunday), local(2025, 3, 17));
  EXPECT_EQ(schedule_calendar::weekStart(local(2025, 3, 10)), local(2025, 3, 10));
}

TEST(BookingSchedule, WeekRangeLabels) {
  EXPECT_EQ(SchedulePage::_weekRangeLabel(local(2025, 3, 10), QStringLiteral("en")), QStringLiteral("Mar 10–16"));
  EXPECT_EQ(SchedulePage::_weekRangeLabel(local(2025, 3, 31), QStringLiteral("en")), QStringLiteral("Mar 31–Apr 6"));
  // Other languages write the range as their locale does.
  EXPECT_EQ(SchedulePage::_weekRangeLabel(local(2025, 3, 10), QStringLiteral("sv")), QStringLiteral("10–16 mars"));
  EXPECT_EQ(SchedulePage::_weekRangeLabel(local(2025, 3, 10), QStringLiteral("uk")), QStringLiteral("10–16 бер."));
  EXPECT_EQ(SchedulePage::_weekRangeLabel(local(2025, 3, 10), QStringLiteral("ar")), QStringLiteral("10–16 مارس"));
}

// Summer time ends on Sunday 25 October 2026 (a 25-hour day) and begins on Sunday 29 March 2026
// (a 23-hour day). Days and weeks are calendar dates, not runs of 24 hours.
TEST(BookingSchedule, DaysAndWeeksFollowTheCalendarAcrossClockChanges) {
  ScopedTimeZone zone("Europe/Stockholm");
  struct Case {
    const char* name;
    QDateTime sunday;
    QList<Booking> bookings;
    QStringList sundayIds;
    QStringList weekIds;
  };
  const QList<Case> cases{
      {"the clock is put back",
       local(2026, 10, 25),
       {at(local(2026, 10, 25, 23, 30), "late-sunday"), at(local(2026, 10, 26, 0, 30), "monday"),
        at(local(2026, 10, 19, 0, 0), "first-monday")},
       {"late-sunday"},
       {"first-monday", "late-sunday"}},
      {"the clock is put forward",
       local(2026, 3, 29),
       {at(local(2026, 3, 30, 0, 30), "next-monday"), at(local(2026, 3, 29, 23, 30), "late-sunday"),
        at(local(2026, 3, 29, 3, 0), "early-sunday")},
       {"early-sunday", "late-sunday"},
       {"early-sunday", "late-sunday"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(idsOf(BookingDaySchedule::forDay(c.bookings, c.sunday).bookings), c.sundayIds);
    const QDateTime monday = schedule_calendar::weekStart(c.sunday);
    EXPECT_EQ(monday.date(), c.sunday.date().addDays(-6));
    const BookingWeekSchedule week = BookingWeekSchedule::forWeek(c.bookings, monday);
    EXPECT_EQ(week.days.size(), 7);
    QStringList weekIds;
    for (const QList<Booking>& day : week.days) weekIds << idsOf(day);
    EXPECT_EQ(weekIds, c.weekIds);
    EXPECT_EQ(idsOf(week.days.value(c.sunday.date())), c.sundayIds);
    // The live query's end: the next Monday at midnight, whatever the length of the Sunday.
    EXPECT_EQ(schedule_calendar::nextWeekStart(c.sunday), QDateTime(c.sunday.date().addDays(1), QTime(0, 0), Qt::LocalTime));
    // The neighbouring calendar days, at midnight.
    EXPECT_EQ(schedule_calendar::addDays(c.sunday, 1), QDateTime(c.sunday.date().addDays(1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(schedule_calendar::addDays(schedule_calendar::addDays(c.sunday, 1), -1), c.sunday);
    EXPECT_EQ(schedule_calendar::addDays(c.sunday, -1).time(), QTime(0, 0));
  }
}

TEST(BookingSchedule, ADaySortsItsBookingsByStart) {
  const QList<Booking> bookings{at(local(2025, 3, 12, 14), "b"), at(local(2025, 3, 11, 9), "other-day"),
                                at(local(2025, 3, 12, 8), "a")};
  EXPECT_EQ(idsOf(BookingDaySchedule::forDay(bookings, local(2025, 3, 12, 17)).bookings), (QStringList{"a", "b"}));
  EXPECT_EQ(BookingWeekSchedule::forWeek(bookings, local(2025, 3, 10)).count(), 3);
}

}  // namespace booking_schedule_test
