#include "schedule/bookings_repo.h"

QDateTime BookingsRepo::localDayStart(const QDateTime& dateTime) {
  return QDateTime(dateTime.date(), QTime(0, 0), Qt::LocalTime);
}
