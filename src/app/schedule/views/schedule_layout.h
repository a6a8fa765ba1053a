// The pure layout of the day and week views: the minute range of the time scale, the vertical
// scale, the lanes of overlapping bookings, where a block sits in its column and what it shows.
// Minutes count from local midnight and are read from a booking's start fields unchanged (no
// time-zone conversion); a range ends at midnight (1440) at the latest, however long a booking is.
#pragma once

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <chrono>

#include "schedule/booking.h"

// The length of a booking, and its end (start plus that length).
struct ScheduleBookingDuration {
  static std::chrono::minutes duration(const Booking& booking);
  static QDateTime end(const Booking& booking);
};

// Hour times 60 plus minute of the date-time's own fields.
int kvMinuteOfDay(const QDateTime& dateTime);

struct KvSchedRange {
  int startMin = 480;
  int endMin = 1020;
  int minutes() const { return endMin - startMin; }
  bool operator==(const KvSchedRange&) const = default;
};

// 08:00–17:00, widened to whole hours so that every booking fits, up to the end of the day.
KvSchedRange kvSchedRange(const QList<Booking>& bookings);

// Pixels per minute that fill `availableHeight` with `rangeMinutes`, never below 0.5; 64 pixels an
// hour when the height is unbounded (infinite or not a number) or the range is empty.
double kvSchedFitPxPerMin(int rangeMinutes, double availableHeight);
inline constexpr double kKvSchedDefaultPxPerMin = 16.0 / 15.0;

struct KvLanedBooking {
  Booking booking;
  int lane = 0;
};

struct KvLanes {
  int laneCount = 1;
  QList<KvLanedBooking> laned;  // start order
};

// Overlapping bookings side by side: each booking takes the lowest lane that is free at its start
// (a lane ending exactly then is free). Equal starts keep their incoming order.
KvLanes kvPackLanes(const QList<Booking>& bookings);

namespace kv_schedule {

inline constexpr double kMinBlockHeight = 28;
inline constexpr double kBlockGap = 4;
inline constexpr double kHourLabelWidth = 52;

// Where a block of `laned` sits in a column `columnWidth` wide whose grid is `gridHeight` tall.
QRectF apptBlockRect(int laneCount, const KvLanedBooking& laned, int startMin, double columnWidth,
                     double gridHeight, double pxPerMin);

// What a block of `height` shows besides the patient name.
struct ApptBlockContent {
  bool timeRange = false;
  int noteLines = 0;  // 0: no notes
  bool operator==(const ApptBlockContent&) const = default;
};
ApptBlockContent apptBlockContent(double height, bool compact, bool hasNotes);

// "09:00–09:45".
QString apptTimeRange(const Booking& booking);

// The hour labels of a range: 08:00 … 17:00, and 24:00 and above past midnight.
QStringList hourLabels(int startMin, int endMin);

// The now line's y in a grid of `gridHeight`: clamped to the grid.
double nowLineY(const QDateTime& now, int startMin, double pxPerMin, double gridHeight);

}  // namespace kv_schedule
