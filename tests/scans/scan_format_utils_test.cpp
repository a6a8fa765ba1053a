// The scan screens' date, pages, eyebrow and title texts in English and Swedish.
#include <gtest/gtest.h>

#include "base/time/app_clock.h"
#include "scans/scan_format_utils.h"
#include "scans/scanned_document.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scan_format_utils_test {

namespace {

// Pins the clock to 7 March 2025, 16:30 local time, so "today" does not depend on when the tests
// run. TearDown hands over an empty function so that the pinned time does not outlast the test.
class ScanFormatUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    AppClock::setNowForTesting([] { return QDateTime(QDate(2025, 3, 7), QTime(16, 30), Qt::LocalTime); });
  }
  void TearDown() override { AppClock::setNowForTesting({}); }

  const std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(QStringLiteral("en"));
  const std::unique_ptr<AppLocalizations> sv = lookupAppLocalizations(QStringLiteral("sv"));
};

// Only the day varies; the month is that of the pinned clock, so day 7 is today and day 6
// yesterday.
QDateTime at(int d, int h, int m) { return QDateTime(QDate(2025, 3, d), QTime(h, m), Qt::LocalTime); }

}  // namespace

TEST_F(ScanFormatUtils, DatesAreTodayYesterdayOrMonthAndDay) {
  struct Case {
    QDateTime date;
    QString english;
    QString swedish;
  };
  // The calendar day decides, not the hours passed: 09:00 on the 6th is 31.5 hours before the
  // pinned time and still yesterday. From two days back the date is written out, in each
  // language's own order.
  const Case cases[] = {
      {at(7, 14, 5), "Today \u00B7 14:05", "Idag \u00B7 14:05"},
      {at(6, 9, 0), "Yesterday \u00B7 09:00", "Igår \u00B7 09:00"},
      {at(5, 23, 59), "Mar 5 \u00B7 23:59", "5 mars \u00B7 23:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english.toStdString());
    EXPECT_EQ(scan_format_utils::formatScanDate(*en, c.date), c.english);
    EXPECT_EQ(scan_format_utils::formatScanDate(*sv, c.date), c.swedish);
  }
}

TEST_F(ScanFormatUtils, PagesEyebrowAndTitle) {
  // Zero takes the plural form; only one is singular.
  EXPECT_EQ(scan_format_utils::scanPagesLabelFor(0, *en), "0 pages");
  EXPECT_EQ(scan_format_utils::scanPagesLabelFor(1, *en), "1 page");
  EXPECT_EQ(scan_format_utils::scanPagesLabelFor(2, *en), "2 pages");
  EXPECT_EQ(scan_format_utils::scanPagesLabelFor(1, *sv), "1 sida");
  EXPECT_EQ(scan_format_utils::scanPagesLabelFor(3, *sv), "3 sidor");

  // Without a date the eyebrow is the page label alone, with no separator left over. With one, the
  // date text comes first.
  EXPECT_EQ(scan_format_utils::scanEyebrowFor(*en, 2, std::nullopt), "2 pages");
  EXPECT_EQ(scan_format_utils::scanEyebrowFor(*en, 1, at(7, 8, 15)), "Today \u00B7 08:15 \u00B7 1 page");

  // The text is a single space and there is no file, so neither can give a title and the localized
  // fallback is used.
  const ScannedDocument blank(QStringLiteral("d1"), DocMap{{"text", " "}});
  EXPECT_EQ(scan_format_utils::scanTitleFor(blank, *en), "Original image");
  EXPECT_EQ(scan_format_utils::scanTitleFor(blank, *sv), "Originalbild");
  // With no text the last part of the file path becomes the title, the same in any language.
  const ScannedDocument named(QStringLiteral("d2"), DocMap{{"file", "gs://b/users/u1/scans/p.jpg"}});
  EXPECT_EQ(scan_format_utils::scanTitleFor(named, *en), "p.jpg");
}

}  // namespace scan_format_utils_test
