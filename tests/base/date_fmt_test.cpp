#include <gtest/gtest.h>

#include "base/time/app_clock.h"
#include "base/text/date_fmt.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace date_fmt_test {

using namespace std::chrono_literals;

namespace {
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, Qt::TimeSpec timeSpec = Qt::LocalTime) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), timeSpec);
}

// Fixes AppClock for one test and restores the system clock afterwards.
struct FixedNow {
  explicit FixedNow(QDateTime now) {
    AppClock::setNowForTesting([now] { return now; });
  }
  ~FixedNow() { AppClock::setNowForTesting(nullptr); }
};
}  // namespace

TEST(DateFmt, FixedFormsUseTheDateTimesOwnFields) {
  ScopedTimeZone zone("Europe/Stockholm");
  const QDateTime morning = at(2024, 3, 7, 9, 5);
  // 23:30 UTC is already the next day in Stockholm: only the Local forms convert.
  const QDateTime lateUtc = at(2024, 3, 7, 23, 30, 0, Qt::UTC);
  struct Case {
    QString actual;
    const char* expected;
  } cases[] = {
      {date_fmt::ymd(morning), "2024-03-07"},
      {date_fmt::ymd(at(987, 1, 1)), "987-01-01"},
      {date_fmt::ymdCompact(morning), "20240307"},
      {date_fmt::hm(morning), "09:05"},
      {date_fmt::hm(at(2024, 3, 7, 23, 59)), "23:59"},
      {date_fmt::ymdHm(morning), "2024-03-07 09:05"},
      {date_fmt::ymdCommaHm(morning), "2024-03-07, 09:05"},
      {date_fmt::ymdDashHm(morning), "2024-03-07 \u2013 09:05"},
      {date_fmt::ymd(lateUtc), "2024-03-07"},
      {date_fmt::ymdHm(lateUtc), "2024-03-07 23:30"},
      {date_fmt::ymdLocal(lateUtc), "2024-03-08"},
      {date_fmt::ymdHmLocal(lateUtc), "2024-03-08 00:30"},
      {date_fmt::two(7), "07"},
      {date_fmt::two(0), "00"},
      {date_fmt::two(123), "123"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

TEST(DateFmt, LocalizedFormsFollowTheLocaleWithoutZoneConversion) {
  ScopedTimeZone zone("America/New_York");
  // Fields are printed as they are, whatever the process's zone and the value's own time zone setting.
  const QDateTime utc = at(2024, 3, 7, 23, 15, 0, Qt::UTC);
  struct Case {
    QString actual;
    const char* expected;
  } cases[] = {
      {date_fmt::localizedHm(utc, "en"), "23:15"},
      {date_fmt::localizedHm(at(2024, 3, 7, 9, 5), "sv"), "09:05"},
      {date_fmt::localizedMonthDayHm(utc, "en"), "Mar 7 \u00B7 23:15"},
      {date_fmt::localizedMonthDayHm(at(2024, 1, 2, 8, 0), "sv"), "2 jan. \u00B7 08:00"},
      {date_fmt::weekdayShort(utc, "en"), "Thu"},
      {date_fmt::weekdayShort(utc, "sv"), "tors"},
      {date_fmt::weekdayDayMonthYear(utc, "en"), "Thu 7 Mar 2024"},
      {date_fmt::weekdayDayMonthYear(at(2024, 5, 1), "sv"), "ons 1 maj 2024"},
      {date_fmt::weekdayDayMonthYear(at(2024, 5, 1), "uk"),
       "\u0441\u0440, 1 \u0442\u0440\u0430\u0432. 2024\u202F\u0440."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

// Each interface language writes a date's fields in its own order and punctuation, as ICU's best
// pattern for the fields gives them; Arabic with Latin digits and its own comma. English keeps the
// pattern as written.
TEST(DateFmt, InterfaceLanguagesOrderTheFieldsOfAPattern) {
  const QDateTime thursday = at(2024, 3, 7, 9, 5, 0, Qt::UTC);
  struct Case {
    const char* locale;
    const char* dayTitle;    // pattern "EEEE, MMMM d"
    const char* monthYear;   // pattern "LLLL yyyy" (the month stands alone)
    const char* monthDay;    // pattern "MMM d"
    const char* shortDay;    // pattern "EEE d MMM"
    const char* withTime;    // localizedMonthDayHm
    const char* withYear;    // weekdayDayMonthYear
    const char* time;        // localizedHm
  } cases[] = {
      {"en", "Thursday, March 7", "March 2024", "Mar 7", "Thu 7 Mar", "Mar 7 · 09:05", "Thu 7 Mar 2024", "09:05"},
      {"sv", "torsdag 7 mars", "mars 2024", "7 mars", "tors 7 mars", "7 mars · 09:05", "tors 7 mars 2024", "09:05"},
      {"uk", "четвер, 7 березня", "березень 2024\u202Fр.", "7 бер.", "чт, 7 бер.", "7 бер. · 09:05",
       "чт, 7 бер. 2024\u202Fр.", "09:05"},
      {"ar", "الخميس، 7 مارس", "مارس 2024", "7 مارس", "الخميس، 7 مارس", "7 مارس · 09:05",
       "الخميس، 7 مارس 2024", "09:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const QString locale = QString::fromLatin1(c.locale);
    EXPECT_EQ(date_fmt::localizedPattern(thursday, locale, "EEEE, MMMM d"), QString::fromUtf8(c.dayTitle));
    EXPECT_EQ(date_fmt::localizedPattern(thursday, locale, "LLLL yyyy"), QString::fromUtf8(c.monthYear));
    EXPECT_EQ(date_fmt::localizedPattern(thursday, locale, "MMM d"), QString::fromUtf8(c.monthDay));
    EXPECT_EQ(date_fmt::localizedPattern(thursday, locale, "EEE d MMM"), QString::fromUtf8(c.shortDay));
    EXPECT_EQ(date_fmt::localizedMonthDayHm(thursday, locale), QString::fromUtf8(c.withTime));
    EXPECT_EQ(date_fmt::weekdayDayMonthYear(thursday, locale), QString::fromUtf8(c.withYear));
    EXPECT_EQ(date_fmt::localizedHm(thursday, locale), QString::fromUtf8(c.time));
  }
  // A day of month past 9 and an afternoon hour in Arabic stay in Latin digits.
  EXPECT_EQ(date_fmt::localizedPattern(at(2024, 12, 15, 17, 45, 0, Qt::UTC), "ar", "EEEE, MMMM d"),
            QString::fromUtf8("الأحد، 15 ديسمبر"));
  EXPECT_EQ(date_fmt::localizedHm(at(2024, 12, 15, 17, 45, 0, Qt::UTC), "ar"), QStringLiteral("17:45"));
}

TEST(DateFmt, DurationsTruncateTowardsZero) {
  struct Case {
    std::chrono::microseconds duration;
    const char* mmss;
    const char* mmssWithinHour;
    const char* mssWithinHour;
    const char* hhmmssOrMmss;
  } cases[] = {
      {0s, "00:00", "00:00", "0:00", "00:00"},
      {59900ms, "00:59", "00:59", "0:59", "00:59"},
      {3599s, "59:59", "59:59", "59:59", "59:59"},
      {3599999999us, "59:59", "59:59", "59:59", "59:59"},
      {3600s, "60:00", "00:00", "0:00", "01:00:00"},
      {75min + 7s, "75:07", "15:07", "15:07", "01:15:07"},
      {100min, "100:00", "40:00", "40:00", "01:40:00"},
      {30h + 2min + 3s, "1802:03", "02:03", "2:03", "30:02:03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration.count());
    EXPECT_EQ(date_fmt::mmss(c.duration), c.mmss);
    EXPECT_EQ(date_fmt::mmssWithinHour(c.duration), c.mmssWithinHour);
    EXPECT_EQ(date_fmt::mssWithinHour(c.duration), c.mssWithinHour);
    EXPECT_EQ(date_fmt::hhmmssOrMmss(c.duration), c.hhmmssOrMmss);
  }
}

// Days around a daylight-saving change last 23 or 25 hours; "yesterday" is the previous calendar
// date all the same.
TEST(DateFmt, RelativeDayLabelAcrossDaylightSavingChanges) {
  ScopedTimeZone zone("Europe/Stockholm");
  // Make sure the zone is really in force: winter is UTC+1, summer UTC+2.
  ASSERT_EQ(at(2024, 1, 15, 12).offsetFromUtc(), 3600);
  ASSERT_EQ(at(2024, 7, 15, 12).offsetFromUtc(), 7200);

  struct Case {
    const char* name;
    QDateTime now;
    QDateTime value;
    std::optional<QString> expected;
  } cases[] = {
      // Spring change on Sunday 31 March 2024 (23 hours).
      {"monday after spring change, sunday morning", at(2024, 4, 1, 0, 30), at(2024, 3, 31, 1, 0), "Yesterday"},
      {"monday after spring change, sunday night", at(2024, 4, 1, 10), at(2024, 3, 31, 23, 59), "Yesterday"},
      {"monday after spring change, saturday", at(2024, 4, 1, 0, 30), at(2024, 3, 30, 23, 30), std::nullopt},
      {"spring change day, saturday", at(2024, 3, 31, 12), at(2024, 3, 30, 0, 0), "Yesterday"},
      {"spring change day itself", at(2024, 3, 31, 23, 59), at(2024, 3, 31, 0, 0), "Today"},
      // Autumn change on Sunday 27 October 2024 (25 hours).
      {"monday after autumn change, sunday", at(2024, 10, 28, 0, 10), at(2024, 10, 27, 0, 5), "Yesterday"},
      {"monday after autumn change, saturday", at(2024, 10, 28, 23, 50), at(2024, 10, 26, 23, 59), std::nullopt},
      {"autumn change day, saturday", at(2024, 10, 27, 23, 30), at(2024, 10, 26, 0, 0), "Yesterday"},
      {"autumn change day, late", at(2024, 10, 27, 0, 30), at(2024, 10, 27, 23, 30), "Today"},
      // Ordinary days, and a value in UTC whose own date counts (no conversion).
      {"late yesterday", at(2024, 6, 12, 8), at(2024, 6, 11, 23, 59, 59), "Yesterday"},
      {"two days ago", at(2024, 6, 12, 8), at(2024, 6, 10, 12), std::nullopt},
      {"tomorrow", at(2024, 6, 12, 8), at(2024, 6, 13, 0, 0), std::nullopt},
      {"new year", at(2025, 1, 1, 0, 1), at(2024, 12, 31, 22), "Yesterday"},
      {"utc fields", at(2024, 6, 12, 1), at(2024, 6, 11, 23, 30, 0, Qt::UTC), "Yesterday"},
  };
  for (const auto& c : cases) {
    FixedNow now(c.now);
    EXPECT_EQ(date_fmt::relativeDayLabel(c.value, "Today", "Yesterday"), c.expected) << c.name;
  }
}

}  // namespace date_fmt_test
