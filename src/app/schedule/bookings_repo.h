// Bookings of the clinic's schedule.
#pragma once

#include <QDateTime>

class BookingsRepo {
 public:
  // Local midnight of the date-time's own year, month and day (its calendar fields as they are,
  // without a time-zone change).
  static QDateTime localDayStart(const QDateTime& dateTime);
};
