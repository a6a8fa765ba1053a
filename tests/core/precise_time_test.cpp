/*
 * Checks a count of microseconds since the epoch against its RFC 3339 text in both directions. One
 * table gives the parser texts with the count each must yield, or none where it must refuse; the
 * other formats counts and parses the result back, so that the two directions have to agree.
 */
#include <gtest/gtest.h>

#include "core/time/precise_time.h"

TEST(PreciseTime, ParsesRfc3339ToTheMicrosecond) {
  struct Case {
    const char* text;
    std::optional<qint64> us;  // since the epoch; none: refused
  };
  // An offset is subtracted to reach UTC: 09:38:09+02:30 and 00:08:09-07:00 are both 07:08:09Z,
  // hence their equal counts. Lower-case t and z are accepted. Second 60 counts as the first
  // second of the next day, here the start of 2017.
  const std::vector<Case> cases = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00.000001Z", 1},
      {"2024-03-05T07:08:09.120Z", 1709622489120000},
      {"2024-03-05T07:08:09.123456789Z", 1709622489123456},  // beyond microseconds: dropped
      {"2024-03-05t07:08:09.1z", 1709622489100000},
      {"2024-03-05T09:38:09+02:30", 1709622489000000},
      {"2024-03-05T00:08:09-07:00", 1709622489000000},
      {"1969-12-31T23:59:59.5Z", -500000},
      {"2016-12-31T23:59:60Z", 1483228800000000},  // leap second
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-03-05T24:00:00Z", std::nullopt},
      {"2024-03-05T07:08:09", std::nullopt},  // no zone
      {"2024-03-05T07:08:09.Z", std::nullopt},
      {"2024-03-05T07:08:09Zjunk", std::nullopt},
      {"2024-03-05T07:08:09+0200", std::nullopt},
      {"2024-3-5T07:08:09Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = PreciseTime::parseRfc3339(QString::fromUtf8(c.text));
    // Stops at a text wrongly accepted or refused, so that below t and c.us are either both set or
    // both empty.
    ASSERT_EQ(t.has_value(), c.us.has_value());
    if (t) {
      EXPECT_EQ(t->microsecondsSinceEpoch(), *c.us);
    }
  }
}

TEST(PreciseTime, FormatsUtcWithMillisecondsAndMicrosecondsWhenPresent) {
  // The last two counts are the ends of the four-digit years: the final microsecond of 9999 and
  // the first of year 1.
  const std::vector<std::pair<qint64, QString>> cases = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1709622489120000, "2024-03-05T07:08:09.120Z"},
      {1709622489120456, "2024-03-05T07:08:09.120456Z"},
      {1709622489000001, "2024-03-05T07:08:09.000001Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {-86400000000LL * 365, "1969-01-01T00:00:00.000Z"},
      {253402300799999999LL, "9999-12-31T23:59:59.999999Z"},
      {-62135596800000000LL, "0001-01-01T00:00:00.000Z"},
  };
  for (const auto& [us, text] : cases) {
    const auto t = PreciseTime::fromMicrosecondsSinceEpoch(us);
    EXPECT_EQ(t.toRfc3339(), text);
    EXPECT_EQ(PreciseTime::parseRfc3339(text), t);
  }
  // -1 lies in the second that starts at -1000000, so its place within that second is 999999, not
  // -1.
  EXPECT_EQ(PreciseTime::fromMicrosecondsSinceEpoch(-1).microsecondOfSecond(), 999999);
  // QDateTime stops at milliseconds, so .120456 comes out as 120 ms.
  EXPECT_EQ(PreciseTime::fromMicrosecondsSinceEpoch(1709622489120456).toUtcDateTime(),
            QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 120), Qt::UTC));
}
