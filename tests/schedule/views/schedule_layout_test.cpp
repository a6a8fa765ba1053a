/*
 * Checks the pure calculations behind the schedule views, and the texts they show, without
 * creating a widget. Bookings first widen a range of minutes, the range and the available height
 * give a scale, and lanes, range start and scale together place each block and the now line. The
 * tests follow that order, mostly as tables of named cases with hand-worked results. The last two
 * tests compare counts and dates word for word in the supported languages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "schedule/views/schedule_layout.h"
#include "schedule/views/schedule_strings.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace schedule_layout_test {

namespace {

// The bookings share one date, so a case differs only in time and length. Cases that look at
// geometry alone leave the id empty.
Booking at(int hour, int minute, int durationMin, const QString& id = QString()) {
  Booking b;
  b.id = id;
  b.start = QDateTime(QDate(2025, 3, 10), QTime(hour, minute), Qt::LocalTime);
  b.durationMin = durationMin;
  b.patientName = QStringLiteral("Patient ") + id;
  return b;
}

}  // namespace

TEST(ScheduleLayout, RangeWidensToWholeHoursAroundTheBookings) {
  // The range starts as 480 to 1020, 08:00 to 17:00, and only grows: the start rounds down to an
  // hour and the end up, with 1440 as the limit. 07:45 is 465 and gives 420; 17:01 is 1021 and
  // gives 1080, while 17:00 sharp adds nothing. The largest int added to 23:59 doesn't fit in an
  // int, so the end has to be worked out without that overflow.
  struct Case {
    const char* name;
    QList<Booking> bookings;
    KvSchedRange range;
  } cases[] = {
      {"none", {}, {480, 1020}},
      {"starts 07:45", {at(7, 45, 30)}, {420, 1020}},
      {"ends 17:01", {at(16, 31, 30)}, {480, 1080}},
      {"ends 17:00", {at(16, 30, 30)}, {480, 1020}},
      {"inside", {at(9, 0, 60), at(12, 15, 45)}, {480, 1020}},
      {"past midnight: drawn to the end of the day", {at(23, 30, 60)}, {480, 1440}},
      {"both ends", {at(6, 59, 30), at(19, 0, 1)}, {360, 1200}},
      {"a length another tool wrote, past any int sum", {at(23, 59, std::numeric_limits<int>::max())}, {480, 1440}},
      {"a long valid length", {at(9, 0, 5 * 24 * 60)}, {480, 1440}},
      {"a negative length", {at(9, 0, std::numeric_limits<int>::min())}, {480, 1020}},
  };
  for (const Case& c : cases) EXPECT_EQ(kvSchedRange(c.bookings), c.range) << c.name;
}

TEST(ScheduleLayout, HourLabelsRunOverTheRangeToMidnight) {
  // Both ends get a label, so nine hours give ten labels.
  EXPECT_EQ(kv_schedule::hourLabels(480, 1020),
            QStringList({QStringLiteral("08:00"), QStringLiteral("09:00"), QStringLiteral("10:00"), QStringLiteral("11:00"),
                         QStringLiteral("12:00"), QStringLiteral("13:00"), QStringLiteral("14:00"), QStringLiteral("15:00"),
                         QStringLiteral("16:00"), QStringLiteral("17:00")}));
  // The booking runs to 00:30 but the range stops at 1440, and that end is labelled 24:00 rather
  // than 00:00, so the labels keep rising down the scale.
  const KvSchedRange late = kvSchedRange({at(23, 30, 60)});
  EXPECT_EQ(kv_schedule::hourLabels(late.startMin, late.endMin).last(), QStringLiteral("24:00"));
}

TEST(ScheduleLayout, ScaleFillsTheHeightWithAFloorAndADefaultForUnboundedHeight) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The scale is height divided by range, but at least 0.5: 200 / 540 is about 0.37 and becomes
  // 0.5. An infinite or NaN height, or a range of 0 that can't be divided by, gives 16 / 15
  // instead.
  struct Case {
    int range;
    double height;
    double scale;
  } cases[] = {
      {540, 540, 1.0}, {540, 200, 0.5}, {540, 1080, 2.0}, {540, inf, 16.0 / 15.0}, {540, nan, 16.0 / 15.0},
      {0, 540, 16.0 / 15.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(kvSchedFitPxPerMin(c.range, c.height), c.scale) << c.range << " " << c.height;
  // Below the floor the grid outgrows its space.
  EXPECT_DOUBLE_EQ(540 * kvSchedFitPxPerMin(540, 200), 270);
  // The default scale comes to 64 pixels an hour.
  EXPECT_DOUBLE_EQ(60 * kvSchedFitPxPerMin(540, inf), 64);
}

TEST(ScheduleLayout, LanesPlaceOverlapsSideBySideAndReuseFreedLanes) {
  // Bookings are taken by start time, and each gets the lowest lane that is free by then. In the
  // chain, a holds lane 0 until 10:00 and b takes lane 1 at 09:30; c starts at 10:00 and gets lane
  // 0 again, because an end equal to a start is no overlap. No bookings still means one lane, so a
  // column width can be divided by the count.
  struct Case {
    const char* name;
    QList<Booking> bookings;
    QStringList order;
    QList<int> lanes;
    int laneCount;
  } cases[] = {
      {"none", {}, {}, {}, 1},
      {"back to back", {at(10, 0, 30, QStringLiteral("a")), at(10, 30, 30, QStringLiteral("b"))},
       {QStringLiteral("a"), QStringLiteral("b")}, {0, 0}, 1},
      {"chain",
       {at(9, 0, 60, QStringLiteral("a")), at(9, 30, 60, QStringLiteral("b")), at(10, 0, 60, QStringLiteral("c")),
        at(15, 0, 30, QStringLiteral("d"))},
       {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}, {0, 1, 0, 0}, 2},
      {"unsorted input, equal starts keep their order",
       {at(11, 0, 30, QStringLiteral("c")), at(9, 0, 60, QStringLiteral("a")), at(9, 0, 30, QStringLiteral("b"))},
       {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {0, 1, 0}, 2},
      {"three at once", {at(9, 0, 30, QStringLiteral("a")), at(9, 0, 30, QStringLiteral("b")), at(9, 10, 30, QStringLiteral("c"))},
       {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {0, 1, 2}, 3},
  };
  for (const Case& c : cases) {
    const KvLanes lanes = kvPackLanes(c.bookings);
    QStringList order;
    QList<int> laneOf;
    // The result comes in start order, not input order, so ids and lanes are collected side by
    // side and compared as two lists.
    for (const KvLanedBooking& l : lanes.laned) {
      order << l.booking.id;
      laneOf << l.lane;
    }
    EXPECT_EQ(order, c.order) << c.name;
    EXPECT_EQ(laneOf, c.lanes) << c.name;
    EXPECT_EQ(lanes.laneCount, c.laneCount) << c.name;
  }
}

TEST(ScheduleLayout, BlocksArePlacedOnTheScaleAndClampedToTheGrid) {
  // The booking at 15:00 overlaps nothing, yet it is drawn half as wide: the lane count belongs to
  // the whole day, not to a group of overlapping bookings.
  const KvLanes chain = kvPackLanes({at(9, 0, 60), at(9, 30, 60), at(10, 0, 60), at(15, 0, 30)});
  // The left edge is 2 into the lane and the width 6 less than the lane: lane 1 of 2 in 200 pixels
  // gives 100 + 2 and 100 - 6. The height is the length on the scale less 4, but at least 28. At
  // 17:00 the top would be 540, so it moves up to 540 - 28 = 512; at 16:30 only 30 pixels are left
  // and the two hours are cut to that.
  struct Case {
    const char* name;
    int laneCount;
    KvLanedBooking laned;
    double scale;
    QRectF rect;
  } cases[] = {
      {"09:15 for 45 at 1.0", 1, {at(9, 15, 45), 0}, 1.0, {2, 75, 194, 41}},
      {"10 minutes gets the floor", 1, {at(9, 0, 10), 0}, 1.0, {2, 60, 194, 28}},
      {"at the end of the scale", 1, {at(17, 0, 30), 0}, 1.0, {2, 512, 194, 28}},
      {"before the scale", 1, {at(6, 0, 30), 0}, 1.0, {2, 0, 194, 28}},
      {"runs past the grid", 1, {at(16, 30, 120), 0}, 1.0, {2, 510, 194, 30}},
      {"later booking of a two-lane day", chain.laneCount, chain.laned[3], 1.0, {2, 420, 94, 28}},
      {"second lane", chain.laneCount, chain.laned[1], 1.0, {102, 90, 94, 56}},
      {"half scale", 1, {at(9, 15, 45), 0}, 0.5, {2, 37.5, 194, 28}},
  };
  for (const Case& c : cases) {
    // The grid shrinks with the scale, to 270 at 0.5. There 45 minutes come to 22.5 - 4 = 18.5
    // pixels, and the floor of 28 takes over although the top is still 75 * 0.5 = 37.5.
    const double gridHeight = 540 * c.scale;
    EXPECT_EQ(kv_schedule::apptBlockRect(c.laneCount, c.laned, 480, 200, gridHeight, c.scale), c.rect) << c.name;
  }
}

TEST(ScheduleLayout, BlockContentFollowsItsHeight) {
  // The heights sit on either side of each step: the first value turns true between 40 and 41, and
  // the second goes from 0 to 1 between 64 and 65. At 100 the second is 3, but 0 when the block is
  // compact or has no notes.
  struct Case {
    double height;
    bool compact;
    bool notes;
    kv_schedule::ApptBlockContent content;
  } cases[] = {
      {28, false, true, {false, 0}},  {40, false, true, {false, 0}}, {41, false, true, {true, 0}},
      {45, true, true, {true, 0}},    {64, false, true, {true, 0}},  {65, false, true, {true, 1}},
      {100, false, true, {true, 3}},  {100, true, true, {true, 0}},  {100, false, false, {true, 0}},
      {148, false, true, {true, 6}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv_schedule::apptBlockContent(c.height, c.compact, c.notes), c.content)
        << c.height << (c.compact ? " compact" : "") << (c.notes ? " notes" : "");
  EXPECT_EQ(kv_schedule::apptTimeRange(at(9, 15, 45)), QStringLiteral("09:15\u201310:00"));
  // The text gives the real end past midnight, 00:30, although the grid stops drawing at 24:00.
  EXPECT_EQ(kv_schedule::apptTimeRange(at(23, 30, 60)), QStringLiteral("23:30\u201300:30"));
}

TEST(ScheduleLayout, NowLineIsClampedToTheGrid) {
  const QDate d(2025, 3, 10);
  // At one pixel a minute 09:30 is 570 - 480 = 90. 07:00 would be -60 and is held at 0; 22:00
  // would be 840 and is held at the grid height of 540.
  struct Case {
    QTime now;
    double y;
  } cases[] = {{QTime(7, 0), 0}, {QTime(9, 30), 90}, {QTime(17, 0), 540}, {QTime(22, 0), 540}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(kv_schedule::nowLineY(QDateTime(d, c.now, Qt::LocalTime), 480, 1.0, 540), c.y) << c.now.toString().toStdString();
}

// Each language counts with its own plural forms; Arabic in Latin digits like the dates beside it.
TEST(ScheduleStrings, CountLabelsInEachLanguage) {
  // The numbers are picked to reach different plural forms: Ukrainian 21 goes with 1 and not with
  // 5, and Arabic changes between 3, 11 and 100 and writes one and two without a digit. Zero is a
  // dash in the short label but words in the long one.
  struct Case {
    const char* language;
    int n;
    const char* appts;
    const char* appointments;
  } cases[] = {
      {"en", 0, "\u2014", "0 appointments"},   {"en", 1, "1 appt", "1 appointment"},
      {"en", 2, "2 appts", "2 appointments"},   {"en", 12, "12 appts", "12 appointments"},
      {"sv", 1, "1 tid", "1 bokning"},          {"sv", 12, "12 tider", "12 bokningar"},
      {"uk", 1, "1 запис", "1 запис"},          {"uk", 3, "3 записи", "3 записи"},
      {"uk", 5, "5 записів", "5 записів"},      {"uk", 21, "21 запис", "21 запис"},
      {"ar", 0, "\u2014", "لا مواعيد"},        {"ar", 1, "موعد واحد", "موعد واحد"},
      {"ar", 2, "موعدان", "موعدان"},            {"ar", 3, "3 مواعيد", "3 مواعيد"},
      {"ar", 11, "11 موعدًا", "11 موعدًا"},     {"ar", 100, "100 موعد", "100 موعد"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.n));
    const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QString::fromLatin1(c.language));
    EXPECT_EQ(ScheduleDesktopStrings::appts(*l10n, c.n), QString::fromUtf8(c.appts));
    EXPECT_EQ(ScheduleDesktopStrings::appointments(*l10n, c.n), QString::fromUtf8(c.appointments));
  }
  // The temporary object lives until the end of the whole statement, so the reference passed to
  // the call stays valid.
  EXPECT_EQ(ScheduleDesktopStrings::appointmentsThisWeek(*lookupAppLocalizations(QStringLiteral("en")), 3),
            QStringLiteral("3 appointments this week"));
  EXPECT_EQ(ScheduleDesktopStrings::appointmentsThisWeek(*lookupAppLocalizations(QStringLiteral("sv")), 3),
            QStringLiteral("3 bokningar denna vecka"));
}

TEST(ScheduleStrings, DateLabelsInEachLanguage) {
  const QDateTime monday(QDate(2025, 3, 10), QTime(0, 0), Qt::LocalTime);
  const QString en = QStringLiteral("en");
  EXPECT_EQ(kvScheduleMonthYear(monday, en), QStringLiteral("March 2025"));
  EXPECT_EQ(kvScheduleDayTitle(monday, en), QStringLiteral("Monday, March 10"));
  EXPECT_EQ(kvScheduleMonthDay(monday, en), QStringLiteral("Mar 10"));
  EXPECT_EQ(kvScheduleDayOfMonth(monday, en), QStringLiteral("10"));
  EXPECT_EQ(kvScheduleMonthYear(monday, QStringLiteral("sv")), QStringLiteral("mars 2025"));
  // A month standing alone takes the nominative, not the genitive of "10 березня".
  EXPECT_EQ(kvScheduleMonthYear(monday, QStringLiteral("uk")), QStringLiteral("березень 2025\u202Fр."));
  // The day title in each language's own order, not the English one with translated names.
  EXPECT_EQ(kvScheduleDayTitle(monday, QStringLiteral("sv")), QStringLiteral("måndag 10 mars"));
  EXPECT_EQ(kvScheduleDayTitle(monday, QStringLiteral("uk")), QStringLiteral("понеділок, 10 березня"));
  // The comma is the Arabic one, while the day number stays in Latin digits.
  EXPECT_EQ(kvScheduleDayTitle(monday, QStringLiteral("ar")), QStringLiteral("الاثنين، 10 مارس"));
  EXPECT_EQ(kvScheduleMonthDay(monday, QStringLiteral("sv")), QStringLiteral("10 mars"));
  EXPECT_EQ(kvScheduleMonthYear(monday, QStringLiteral("ar")), QStringLiteral("مارس 2025"));
}

}  // namespace schedule_layout_test
