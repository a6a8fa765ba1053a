/*
 * Pins the text form and the arithmetic of a date-time that carries microseconds beside a
 * QDateTime, and the clock that hands such values out. Values go to ISO text and back, then the
 * parser meets other spellings and text it must refuse, then one value crosses the epoch. The
 * clock test swaps the time source through static setters, so its steps depend on their order and
 * end with the source cleared, which puts the real clock back for the tests that follow.
 */
#include <gtest/gtest.h>

#include "core/time/app_clock.h"
#include "core/time/precise_date_time.h"

namespace {
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}
}  // namespace

TEST(PreciseDateTime, IsoTextWritesMicrosecondsOnlyWhenPresent) {
  struct Case {
    PreciseDateTime value;
    const char* text;
  } cases[] = {
      {PreciseDateTime(local(2024, 5, 1, 14, 3, 22, 512)), "2024-05-01T14:03:22.512"},
      {PreciseDateTime(local(2025, 3, 7, 14, 5, 9, 123), 456), "2025-03-07T14:05:09.123456"},
      {PreciseDateTime(local(2025, 3, 7, 14, 5, 9, 0), 7), "2025-03-07T14:05:09.000007"},
      {PreciseDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 120), Qt::UTC)), "2024-03-05T07:08:09.120Z"},
      {PreciseDateTime(QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7, 123), Qt::OffsetFromUTC, -19800)),
       "2025-03-14T09:05:07.123-05:30"},
      {PreciseDateTime(local(987, 1, 1, 0, 0, 0, 0)), "0987-01-01T00:00:00.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.toIsoString(), c.text);
    const auto back = PreciseDateTime::fromIsoString(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(*back, c.value) << c.text;
    // The part below the millisecond, 456 for the text ending in .123456, is compared by itself so
    // that losing it shows up directly.
    EXPECT_EQ(back->microsWithinMilli(), c.value.microsWithinMilli()) << c.text;
  }
}

TEST(PreciseDateTime, ParsesZonesAndFractionsAndRejectsOtherText) {
  const auto nanos = PreciseDateTime::fromIsoString("2024-01-02T03:04:05.123456789Z");
  ASSERT_TRUE(nanos);
  EXPECT_EQ(nanos->dateTime().timeSpec(), Qt::UTC);
  // Digits past the sixth are cut, not rounded: .123456789 would round to 123457.
  EXPECT_EQ(nanos->microsecondOfSecond(), 123456);

  const auto offset = PreciseDateTime::fromIsoString("2024-01-02T03:04:05+0100");
  ASSERT_TRUE(offset);
  // The offset may lack its colon, and it is applied rather than kept: 03:04:05 at one hour ahead
  // comes out as 02:04:05 in UTC.
  EXPECT_EQ(offset->toIsoString(), "2024-01-02T02:04:05.000Z");

  const auto dateOnly = PreciseDateTime::fromIsoString("2024-01-02");
  ASSERT_TRUE(dateOnly);
  EXPECT_EQ(dateOnly->dateTime(), local(2024, 1, 2, 0, 0, 0, 0));

  // The last text is the year 2024 in Arabic-Indic digits, which a Unicode-wide digit test would
  // let through.
  for (const char* bad : {"", "2024-13-01T00:00:00", "2024-01-02T25:00", "2024-01-02T03:04:05\n",
                          "2024-01-02T03:04:05.1x", "\u0662\u0660\u0662\u0664-01-02"}) {
    EXPECT_FALSE(PreciseDateTime::fromIsoString(QString::fromUtf8(bad))) << bad;
  }
}

TEST(PreciseDateTime, MicrosecondsCarryAndOrderBeforeTheEpoch) {
  // The count is floored: -1 is millisecond -1 with 999 microseconds on top, so the part below the
  // millisecond stays positive before the epoch.
  const auto t = PreciseDateTime::fromMicrosSinceEpoch(-1, Qt::UTC);
  EXPECT_EQ(t.toIsoString(), "1969-12-31T23:59:59.999999Z");
  EXPECT_EQ(t.addMicros(1).toIsoString(), "1970-01-01T00:00:00.000Z");
  // 1500 microseconds are more than a millisecond holds, so 1 ms is carried over and 500 remain.
  EXPECT_EQ(PreciseDateTime(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), 1500).toIsoString(),
            "1970-01-01T00:00:00.001500Z");
  EXPECT_LT(t, t.addMicros(1));
  // Equality goes by the instant; the zone it is shown in does not count.
  EXPECT_EQ(t.toLocalTime(), t);
  EXPECT_LT(PreciseDateTime(), t);
}

TEST(AppClock, TestSourcesFeedBothReadings) {
  const PreciseDateTime fixed(local(2024, 3, 7, 10, 15, 0, 250), 125);
  // The source holds fixed by reference, so it must be replaced before this test returns, as the
  // setters below do.
  AppClock::setPreciseNowForTesting([&] { return fixed; });
  EXPECT_EQ(AppClock::nowPrecise(), fixed);
  EXPECT_EQ(AppClock::now(), local(2024, 3, 7, 10, 15, 0, 250));

  AppClock::setNowForTesting([] { return local(2020, 1, 1, 0, 0, 0, 0); });
  // A source of plain QDateTime values has no microseconds to give: the reading is 0, not the 125
  // of the source before it.
  EXPECT_EQ(AppClock::nowPrecise().microsWithinMilli(), 0);
  EXPECT_EQ(AppClock::now(), local(2020, 1, 1, 0, 0, 0, 0));

  AppClock::setNowForTesting(nullptr);
  const QDateTime before = QDateTime::currentDateTime();
  const PreciseDateTime now = AppClock::nowPrecise();
  EXPECT_EQ(now.dateTime().timeSpec(), Qt::LocalTime);
  // before is read first, so the difference is normally zero or negative; the second of slack is
  // for a slow machine.
  EXPECT_LE(std::abs(now.dateTime().msecsTo(before)), 1000);
}
