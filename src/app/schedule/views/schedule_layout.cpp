/*
 * Turns bookings into numbers for drawing, without touching a widget. kvSchedRange picks the hours
 * to show, kvSchedFitPxPerMin scales them to the free height, and kvPackLanes gives overlapping
 * bookings their lanes; apptBlockRect combines the three results into a rectangle. The same
 * startMin and pxPerMin have to go to blocks and now line, or the two no longer agree.
 */
#include "schedule/views/schedule_layout.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "base/text/date_fmt.h"

std::chrono::minutes ScheduleBookingDuration::duration(const Booking& booking) {
  return std::chrono::minutes(booking.durationMin);
}

QDateTime ScheduleBookingDuration::end(const Booking& booking) {
  return booking.start.addSecs(std::chrono::seconds(duration(booking)).count());
}

int kvMinuteOfDay(const QDateTime& dateTime) {
  const QTime t = dateTime.time();
  return t.hour() * 60 + t.minute();
}

// Start rounds down and end rounds up to whole hours, and neither ever shrinks the default. A
// booking at 17:10 for 45 minutes ends at minute 1075, so endMin becomes 1080.
KvSchedRange kvSchedRange(const QList<Booking>& bookings) {
  KvSchedRange range;
  constexpr qint64 kDayEnd = 24 * 60;
  for (const Booking& b : bookings) {
    const int s = kvMinuteOfDay(b.start);
    // The length may be anything another tool wrote: what is drawn ends with the day.
    const int e = int(std::clamp<qint64>(qint64(s) + b.durationMin, s, kDayEnd));
    if (s < range.startMin) range.startMin = s / 60 * 60;
    if (e > range.endMin) range.endMin = (e + 59) / 60 * 60;
  }
  return range;
}

// The floor of 0.5 can make the grid taller than the room given: 540 minutes take 270 pixels even
// when only 200 are free.
double kvSchedFitPxPerMin(int rangeMinutes, double availableHeight) {
  if (!std::isfinite(availableHeight) || rangeMinutes < 1) return kKvSchedDefaultPxPerMin;
  return std::max(0.5, availableHeight / rangeMinutes);
}

KvLanes kvPackLanes(const QList<Booking>& bookings) {
  QList<Booking> sorted = bookings;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Booking& a, const Booking& b) { return a.start < b.start; });
  QList<QDateTime> laneEnds;
  KvLanes result;
  result.laned.reserve(sorted.size());
  // Bookings of 09:00–10:00, 09:30–10:30 and 10:00–10:30 get lanes 0, 1 and 0, with laneCount 2.
  // The search relies on the start order made above.
  for (const Booking& b : sorted) {
    qsizetype lane = 0;
    while (lane < laneEnds.size() && laneEnds[lane] > b.start) ++lane;
    if (lane == laneEnds.size()) laneEnds.append(QDateTime());
    laneEnds[lane] = ScheduleBookingDuration::end(b);
    result.laned.append({b, int(lane)});
  }
  result.laneCount = std::max<int>(1, int(laneEnds.size()));
  return result;
}

namespace kv_schedule {

QRectF apptBlockRect(int laneCount, const KvLanedBooking& laned, int startMin, double columnWidth,
                     double gridHeight, double pxPerMin) {
  // With startMin 480 and 2 pixels a minute, 09:00 for 45 minutes gives top 120 and height 86. The
  // inner std::max keeps the clamp's bounds in order when the grid is lower than one block.
  const double top =
      std::clamp((kvMinuteOfDay(laned.booking.start) - startMin) * pxPerMin, 0.0,
                 std::max(0.0, gridHeight - kMinBlockHeight));
  double height = std::max(kMinBlockHeight, laned.booking.durationMin * pxPerMin - kBlockGap);
  height = std::clamp(height, kMinBlockHeight, std::max(kMinBlockHeight, gridHeight - top));
  const double laneWidth = columnWidth / std::max(1, laneCount);
  const double left = laneWidth * laned.lane + 2;
  const double width = std::max(0.0, laneWidth - 6);
  return {left, top, width, height};
}

ApptBlockContent apptBlockContent(double height, bool compact, bool hasNotes) {
  ApptBlockContent content;
  content.timeRange = height > 40;
  // Above 64 pixels at least one line of 16 fits under the 48 kept back; a height of 96 gives
  // three.
  if (!compact && height > 64 && hasNotes) content.noteLines = std::max(1, int(std::floor((height - 48) / 16)));
  return content;
}

QString apptTimeRange(const Booking& booking) {
  return date_fmt::hm(booking.start) + QChar(0x2013) + date_fmt::hm(ScheduleBookingDuration::end(booking));
}

QStringList hourLabels(int startMin, int endMin) {
  QStringList labels;
  for (int m = startMin; m <= endMin; m += 60) labels << date_fmt::two(m / 60) + QStringLiteral(":00");
  return labels;
}

double nowLineY(const QDateTime& now, int startMin, double pxPerMin, double gridHeight) {
  return std::clamp((kvMinuteOfDay(now) - startMin) * pxPerMin, 0.0, std::max(0.0, gridHeight));
}

}  // namespace kv_schedule
