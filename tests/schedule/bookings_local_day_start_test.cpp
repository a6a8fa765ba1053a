#include <gtest/gtest.h>

#include "schedule/bookings_repo.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace bookings_local_day_start_test {

TEST(BookingsRepo, LocalDayStartKeepsTheCalendarFields) {
  ScopedTimeZone zone("Europe/Stockholm");
  struct Case {
    QDateTime value;
    QDate day;
  } cases[] = {
      {QDateTime(QDate(2024, 3, 7), QTime(15, 45), Qt::LocalTime), QDate(2024, 3, 7)},
      // 23:30 UTC is 00:30 the next day in Stockholm; the value's own date is kept.
      {QDateTime(QDate(2024, 3, 7), QTime(23, 30), Qt::UTC), QDate(2024, 3, 7)},
      {QDateTime(QDate(2024, 3, 31), QTime(23, 59), Qt::LocalTime), QDate(2024, 3, 31)},
  };
  for (const auto& c : cases) {
    const QDateTime start = BookingsRepo::localDayStart(c.value);
    EXPECT_EQ(start.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(start.date(), c.day);
    EXPECT_EQ(start.time(), QTime(0, 0));
  }
}

}  // namespace bookings_local_day_start_test
