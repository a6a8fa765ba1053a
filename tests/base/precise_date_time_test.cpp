/*
 * Checks date-time values that carry microseconds beyond Qt's milliseconds: writing them as ISO
 * text, reading them back, carrying, ordering, and their use by the application clock. Expected
 * values are built either from local calendar fields or from a count of microseconds since the
 * epoch in UTC. The ordering test fixes the time zone, because its cases depend on the
 * daylight-saving changes. The clock test replaces a global time source and puts the system's back
 * at its end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/time/app_clock.h"
#include "base/time/precise_date_time.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace precise_date_time_test {

namespace {
using Form = PreciseDateTime::TextForm;

// Read in the time zone in force when it is called. The last field is milliseconds; finer digits
// go to PreciseDateTime's second argument.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}
// Negative counts are instants before 1970.
PreciseDateTime utcMicros(qint64 micros) { return PreciseDateTime::fromMicrosSinceEpoch(micros, Qt::UTC); }
}  // namespace

// The fraction has three digits, or six when the microseconds within the millisecond are not zero:
// 123 ms with 456 gives ".123456", and 0 ms with 7 gives ".000007". Years are padded to four
// digits. Each text must also read back to an equal value, so writer and reader have to change
// together.
TEST(PreciseDateTime, IsoTextWritesMicrosecondsOnlyWhenPresent) {
  struct Case {
    PreciseDateTime value;
    const char* text;
  } cases[] = {
      // Local time: no zone designator.
      {PreciseDateTime(local(2024, 5, 1, 14, 3, 22, 512)), "2024-05-01T14:03:22.512"},
      {PreciseDateTime(local(2025, 3, 7, 14, 5, 9, 123), 456), "2025-03-07T14:05:09.123456"},
      {PreciseDateTime(local(2025, 3, 7, 14, 5, 9, 0), 7), "2025-03-07T14:05:09.000007"},
      {PreciseDateTime(local(987, 1, 1, 0, 0, 0, 0)), "0987-01-01T00:00:00.000"},
      // A fixed offset is written as such.
      {PreciseDateTime(QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7, 123), Qt::OffsetFromUTC, -19800)),
       "2025-03-14T09:05:07.123-05:30"},
      // UTC (the database's timestamps): "Z".
      {PreciseDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 120), Qt::UTC)), "2024-03-05T07:08:09.120Z"},
      {utcMicros(0), "1970-01-01T00:00:00.000Z"},
      {utcMicros(1709622489120000), "2024-03-05T07:08:09.120Z"},
      {utcMicros(1709622489120456), "2024-03-05T07:08:09.120456Z"},
      {utcMicros(1709622489000001), "2024-03-05T07:08:09.000001Z"},
      {utcMicros(-1), "1969-12-31T23:59:59.999999Z"},
      {utcMicros(-86400000000LL * 365), "1969-01-01T00:00:00.000Z"},
      {utcMicros(253402300799999999LL), "9999-12-31T23:59:59.999999Z"},
      {utcMicros(-62135596800000000LL), "0001-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.toIsoString(), c.text);
    const auto back = PreciseDateTime::fromIsoString(QString::fromUtf8(c.text));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.value);
    EXPECT_EQ(back->microsWithinMilli(), c.value.microsWithinMilli());
    // Text with a zone designator is also a database timestamp.
    if (c.value.dateTime().timeSpec() != Qt::LocalTime) {
      EXPECT_EQ(PreciseDateTime::fromIsoString(QString::fromUtf8(c.text), Form::Rfc3339), c.value);
    }
  }
}

// The Rfc3339 form demands seconds and a zone written as Z or with a colon, while Iso8601 also
// takes a bare date, "+0100" or no zone. Offsets are subtracted: 09:38:09+02:30 is 07:08:09 UTC. A
// leap second reads as the first second of the next day, and a half second before the epoch is
// -500000.
TEST(PreciseDateTime, ParsesZonesAndFractionsAndRejectsOtherText) {
  struct Case {
    const char* text;
    Form form;
    std::optional<PreciseDateTime> expected;  // none: refused
  };
  const std::vector<Case> cases = {
      // Database timestamps.
      {"1970-01-01T00:00:00Z", Form::Rfc3339, utcMicros(0)},
      {"1970-01-01T00:00:00.000001Z", Form::Rfc3339, utcMicros(1)},
      {"2024-03-05T07:08:09.120Z", Form::Rfc3339, utcMicros(1709622489120000)},
      {"2024-03-05T07:08:09.123456789Z", Form::Rfc3339, utcMicros(1709622489123456)},  // beyond micros: dropped
      {"2024-03-05t07:08:09.1z", Form::Rfc3339, utcMicros(1709622489100000)},
      {"2024-03-05T09:38:09+02:30", Form::Rfc3339, utcMicros(1709622489000000)},
      {"2024-03-05T00:08:09-07:00", Form::Rfc3339, utcMicros(1709622489000000)},
      {"1969-12-31T23:59:59.5Z", Form::Rfc3339, utcMicros(-500000)},
      {"2016-12-31T23:59:60Z", Form::Rfc3339, utcMicros(1483228800000000)},  // leap second
      {"2024-02-30T00:00:00Z", Form::Rfc3339, std::nullopt},
      {"2024-03-05T24:00:00Z", Form::Rfc3339, std::nullopt},
      {"2024-03-05T07:08:09", Form::Rfc3339, std::nullopt},  // no zone
      {"2024-03-05T07:08:09.Z", Form::Rfc3339, std::nullopt},
      {"2024-03-05T07:08:09Zjunk", Form::Rfc3339, std::nullopt},
      {"2024-03-05T07:08:09+0200", Form::Rfc3339, std::nullopt},
      {"2024-03-05T07:08Z", Form::Rfc3339, std::nullopt},  // no seconds
      {"2024-03-05", Form::Rfc3339, std::nullopt},
      {"2024-3-5T07:08:09Z", Form::Rfc3339, std::nullopt},
      {"", Form::Rfc3339, std::nullopt},
      // ISO 8601 text in general; without a zone designator it is local time.
      {"2024-01-02T03:04:05.123456789Z", Form::Iso8601, utcMicros(1704164645123456)},
      {"2024-01-02T03:04:05+0100", Form::Iso8601, PreciseDateTime::fromIsoString(u"2024-01-02T02:04:05.000Z")},
      {"2024-03-05T07:08:09", Form::Iso8601, PreciseDateTime(local(2024, 3, 5, 7, 8, 9, 0))},
      {"2024-01-02", Form::Iso8601, PreciseDateTime(local(2024, 1, 2, 0, 0, 0, 0))},
      {"2024-13-01T00:00:00", Form::Iso8601, std::nullopt},
      {"2024-01-02T25:00", Form::Iso8601, std::nullopt},
      {"2024-01-02T03:04:05\n", Form::Iso8601, std::nullopt},
      {"2024-01-02T03:04:05.1x", Form::Iso8601, std::nullopt},
      {"\u0662\u0660\u0662\u0664-01-02", Form::Iso8601, std::nullopt},
      {"", Form::Iso8601, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = PreciseDateTime::fromIsoString(QString::fromUtf8(c.text), c.form);
    // Stops the test on a mismatch, so that the expected value is known to be present when it is
    // dereferenced below.
    ASSERT_EQ(t.has_value(), c.expected.has_value());
    if (t) {
      EXPECT_EQ(t->toMicrosSinceEpoch(), c.expected->toMicrosSinceEpoch());
      // The instant alone would not tell UTC from local time on a machine whose zone is UTC. Text
      // with an offset must come back in UTC, just as the Z text of the same instant does.
      EXPECT_EQ(t->dateTime().timeSpec(), c.expected->dateTime().timeSpec());
      EXPECT_EQ(t->toIsoString(), c.expected->toIsoString());
    }
  }
}

// Before the epoch the split rounds down: -1 is millisecond -1 plus 999 microseconds, not
// millisecond 0 less one. Adding 1 then carries through the whole second, and 1500 passed as
// microseconds becomes 1 ms and 500.
TEST(PreciseDateTime, MicrosecondsCarryAndOrderBeforeTheEpoch) {
  const auto t = PreciseDateTime::fromMicrosSinceEpoch(-1, Qt::UTC);
  EXPECT_EQ(t.toIsoString(), "1969-12-31T23:59:59.999999Z");
  EXPECT_EQ(t.microsecondOfSecond(), 999999);
  EXPECT_EQ(t.addMicros(1).toIsoString(), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(PreciseDateTime(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), 1500).toIsoString(),
            "1970-01-01T00:00:00.001500Z");
  EXPECT_LT(t, t.addMicros(1));
  EXPECT_EQ(t.toLocalTime(), t);
  // An invalid value sorts before a valid one, even one earlier than the epoch.
  EXPECT_LT(PreciseDateTime(), t);
  // The Qt value keeps the whole milliseconds, .120, and leaves out the remaining 456
  // microseconds.
  EXPECT_EQ(utcMicros(1709622489120456).dateTime(), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 120), Qt::UTC));
}

// Values in local time and in UTC around both daylight-saving changes of a year, every way they
// are made, order as the instants they stand for, whatever their zone, state or microseconds.
TEST(PreciseDateTime, ValuesOrderAsTheirInstantsAcrossTheDaylightSavingChanges) {
  // Set before any value is made, since the local ones take their offset from it.
  const ScopedTimeZone zone("Europe/Stockholm");
  std::vector<PreciseDateTime> values;
  for (const QDateTime& night : {QDateTime(QDate(2024, 3, 30), QTime(23, 0), Qt::UTC),
                                 QDateTime(QDate(2024, 10, 26), QTime(23, 0), Qt::UTC)}) {
    // Stockholm changes its clocks at 01:00 UTC on both nights, two hours into this five-hour
    // span, so values fall on either side. A step of 13 minutes gives differing minutes from hour
    // to hour.
    for (int minutes = 0; minutes <= 5 * 60; minutes += 13) {
      for (int micros : {0, 999}) {
        // Milliseconds are scaled to microseconds before the remainder is added; 0 and 999 are the
        // ends of its range.
        const qint64 at = (night.toMSecsSinceEpoch() + qint64(minutes) * 60000) * 1000 + micros;
        const PreciseDateTime inLocal = PreciseDateTime::fromMicrosSinceEpoch(at, Qt::LocalTime);
        values.push_back(inLocal);
        values.push_back(PreciseDateTime::fromMicrosSinceEpoch(at, Qt::UTC));
        // From the local fields alone, as a stored text without a zone reads.
        values.push_back(PreciseDateTime(QDateTime(inLocal.dateTime().date(), inLocal.dateTime().time(), Qt::LocalTime), micros));
      }
    }
  }
  values.push_back(PreciseDateTime());
  int disagreements = 0;
  for (const PreciseDateTime& a : values) {
    for (const PreciseDateTime& b : values) {
      // The expected order comes from each value's own instant. This matters in autumn, when local
      // fields between 02:00 and 03:00 occur twice and may stand for another instant than the
      // value they were copied from. With an invalid value the validity flags are compared
      // instead: false is less than true, and two invalid values are equal.
      const std::strong_ordering instants = !a.isValid() || !b.isValid()
                                                ? a.isValid() <=> b.isValid()
                                                : a.toMicrosSinceEpoch() <=> b.toMicrosSinceEpoch();
      if ((a <=> b) != instants || (a == b) != (instants == 0)) {
        // The 289 values make 83521 pairs, so only the first five disagreements are printed; the
        // total is checked after the loops.
        if (++disagreements <= 5)
          ADD_FAILURE() << a.toIsoString().toStdString() << " and " << b.toIsoString().toStdString();
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
}

// The precise source feeds both readings, with now() dropping the 125 microseconds. Setting the
// plain source afterwards takes over both, and nowPrecise() then has no microseconds.
TEST(AppClock, TestSourcesFeedBothReadings) {
  const PreciseDateTime fixed(local(2024, 3, 7, 10, 15, 0, 250), 125);
  // The source refers to the local variable, so it must be replaced before this test returns.
  AppClock::setPreciseNowForTesting([&] { return fixed; });
  EXPECT_EQ(AppClock::nowPrecise(), fixed);
  EXPECT_EQ(AppClock::now(), local(2024, 3, 7, 10, 15, 0, 250));

  AppClock::setNowForTesting([] { return local(2020, 1, 1, 0, 0, 0, 0); });
  EXPECT_EQ(AppClock::nowPrecise().microsWithinMilli(), 0);
  EXPECT_EQ(AppClock::now(), local(2020, 1, 1, 0, 0, 0, 0));

  // Null brings back the system clock, for the checks below and for tests that run later in the
  // same process.
  AppClock::setNowForTesting(nullptr);
  const QDateTime before = QDateTime::currentDateTime();
  const PreciseDateTime now = AppClock::nowPrecise();
  EXPECT_EQ(now.dateTime().timeSpec(), Qt::LocalTime);
  // The two readings are taken one after the other, so up to a second between them is allowed, in
  // either direction.
  EXPECT_LE(std::abs(now.dateTime().msecsTo(before)), 1000);
}

}  // namespace precise_date_time_test
