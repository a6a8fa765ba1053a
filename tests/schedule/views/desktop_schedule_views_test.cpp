/*
 * Builds the day timeline, week grid and week strip as real widgets from in-memory bookings, then
 * checks their geometry, texts and callbacks. Each test fixes the size so the vertical scale can
 * be worked out by hand, shows the widget, and reads back the rectangles of its columns, blocks
 * and now line. Clicks go through QTest, and callbacks append to lists local to the test, so a
 * result can be read as soon as the click returns. The current time is passed in as a value, which
 * keeps the now line independent of the clock.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QStyle>
#include <QTest>
#include <cmath>

#include "schedule/views/desktop_schedule_views.h"
#include "ui/kv/kv_paint.h"
#include "support/async_test.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace desktop_schedule_views_test {

namespace {

// A Monday, so adding 0 to 6 days stays within one displayed week: the strip test expects its last
// button to read 16, which is 10 + 6.
const QDate kMonday(2025, 3, 10);

// The start is a local wall-clock time, as are the week starts and "now" made by local(), so hours
// and dates compare without conversion. The id also goes into the patient name.
Booking at(const QDate& day, int hour, int minute, int durationMin, const QString& id) {
  Booking b;
  b.id = id;
  b.start = QDateTime(day, QTime(hour, minute), Qt::LocalTime);
  b.durationMin = durationMin;
  b.patientName = QStringLiteral("Patient ") + id;
  return b;
}

QDateTime local(const QDate& day, QTime time = QTime(0, 0)) { return QDateTime(day, time, Qt::LocalTime); }

}  // namespace

TEST(KvDayTimeline, FitsTheScaleToItsHeightAndPlacesBlocks) {
  QList<Booking> opened;
  KvDayTimeline view({.bookings = {at(kMonday, 9, 15, 45, QStringLiteral("a"))},
                      .onOpen = [&](const Booking& b) { opened << b; },
                      .emptyText = QStringLiteral("No appointments this day.")});
  // The default range of 08:00 to 17:00 is 540 minutes. With the label overhang added above and
  // below, exactly 540 pixels remain for the grid, hence the scale of 1.0 expected below.
  view.resize(452, 540 + 2 * kv_schedule::kLabelOverhang);
  view.show();
  EXPECT_DOUBLE_EQ(view.pxPerMin(), 1.0);
  ASSERT_EQ(view.column()->blocks().size(), 1);
  kv_schedule::KvApptBlock* block = view.column()->blocks().first();
  // 09:15 is minute 555, and 555 - 480 puts the top at 75. The column is 452 - 52 = 400 wide and
  // the block takes 6 less, starting 2 in; its 45 minutes lose 4 pixels of height, giving 41.
  EXPECT_EQ(block->geometry(), QRect(2, 75, 394, 41));
  EXPECT_EQ(view.column()->geometry().left(), 52);
  EXPECT_EQ(view.nowLine(), nullptr);  // not today

  QTest::mouseClick(block, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().id, QStringLiteral("a"));

  // Too little room: the scale stops at half a pixel a minute and the view keeps the grid whole.
  view.resize(452, 100);
  // The new scale is waited for rather than read straight after the resize. 100 pixels for 540
  // minutes would be under 0.2, so the floor of 0.5 applies and the grid needs 270 pixels, more
  // than the requested height.
  EXPECT_TRUE(spinUntil([&] { return view.pxPerMin() == 0.5; }, 10000));
  EXPECT_GE(view.height(), 270 + 2 * kv_schedule::kLabelOverhang);
}

TEST(KvDayTimeline, EmptyDayAndTheNowLine) {
  // With no bookings the range stays at its default, and 06:30 lies 90 minutes before its start.
  // The line must still exist, held at the top instead of at a negative position.
  KvDayTimeline empty({.showNow = true, .now = local(kMonday, QTime(6, 30)), .emptyText = QStringLiteral("None")});
  empty.resize(400, 540 + 2 * kv_schedule::kLabelOverhang);
  empty.show();
  EXPECT_EQ(empty.range(), (KvSchedRange{480, 1020}));
  EXPECT_EQ(empty.column()->laneCount(), 1);
  EXPECT_TRUE(empty.column()->blocks().isEmpty());
  ASSERT_NE(empty.nowLine(), nullptr);
  EXPECT_DOUBLE_EQ(empty.nowLine()->y(), 0);  // before the scale: at its top
  // The line lies over the column, so it has to let clicks through to whatever is beneath it.
  EXPECT_TRUE(empty.nowLine()->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The bar starts 4 pixels before the column and ends with it.
  EXPECT_EQ(empty.nowLine()->geometry().left(), empty.column()->geometry().left() - 4);
  EXPECT_EQ(empty.nowLine()->geometry().right(), empty.column()->geometry().right());
}

TEST(KvDayTimeline, MirrorsInARightToLeftLayout) {
  // 09:00 to 10:00 and 09:30 to 10:30 overlap, so the day needs two lanes and the order of the
  // lanes becomes visible.
  KvDayTimeline view({.bookings = {at(kMonday, 9, 0, 60, QStringLiteral("a")), at(kMonday, 9, 30, 60, QStringLiteral("b"))},
                      .showNow = true,
                      .now = local(kMonday, QTime(10, 0))});
  view.setLayoutDirection(Qt::RightToLeft);
  view.resize(452, 556);
  view.show();
  // Hour labels on the right, the column on their left, lane 0 at the column's right edge.
  EXPECT_EQ(view.column()->geometry(), QRect(0, kv_schedule::kLabelOverhang, 400, 540));
  const QList<kv_schedule::KvApptBlock*> blocks = view.column()->blocks();
  ASSERT_EQ(blocks.size(), 2);
  // QRect::right() is the last pixel inside the rectangle: 399 for a column 400 wide, less the
  // inset of 2, gives 397. The inset that is on the left in the other direction is here on the
  // right.
  EXPECT_EQ(blocks[0]->geometry().right(), 400 - 1 - 2);
  EXPECT_LT(blocks[1]->geometry().right(), blocks[0]->geometry().left());
  // The 4 extra pixels of the bar stick out towards the hour labels, so they change sides with
  // them.
  EXPECT_EQ(view.nowLine()->geometry().right(), view.column()->geometry().right() + 4);
}

// Each day's header of the week grid holds its lines with all their ink, the lowest curve of an
// Arabic final form included, in every language and for every count of the day; the grid's body
// starts below the tallest header.
TEST(KvWeekGrid, EveryDaysHeaderHoldsTheInkOfItsLines) {
  const QDate monday(2025, 3, 24);
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    QMap<QDate, QList<Booking>> byDay;
    // The days get 0, 1, 2, 3, 0, 1 and 2 bookings, which covers the empty label and the separate
    // Arabic forms for one, two and a few. Starts an hour apart keep the half-hour bookings from
    // overlapping.
    for (int day = 0; day < 7; ++day)
      for (int n = 0; n < day % 4; ++n) byDay[monday.addDays(day)] << at(monday.addDays(day), 9 + n, 0, 30, QStringLiteral("b%1%2").arg(day).arg(n));
    QWidget host;
    host.setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    // The host owns the grid and hands its layout direction down to it, so the direction is set on
    // the host alone.
    auto* grid = new KvWeekGrid({.weekStart = local(monday), .bookingsByDay = byDay, .today = local(monday),
                                 .now = local(monday, QTime(12, 0)), .localeTag = QString::fromLatin1(language)},
                                &host);
    grid->resize(52 + 7 * 100, 900);
    host.show();
    for (KvWeekDayHeader* header : grid->headers()) {
      SCOPED_TRACE(language + (" " + header->props().weekday.toStdString() + " " + header->props().count.toStdString()));
      EXPECT_GE(header->height(), header->neededHeight());
      EXPECT_GE(grid->columns().first()->geometry().top(), header->geometry().bottom());
      // The weekday's ink as the header draws it, against the same text drawn on an open canvas at
      // the same place: nothing of it is cut, at its foot or at its ends.
      const QFont caption = kv_paint::font(header, 11, QFont::DemiBold, 0.5);
      const QFontMetricsF metrics(caption);
      // The band of rows to compare ends just below the weekday, so that the lines under it don't
      // add to the count. Text starts at y = 8; the line takes its font height or, if larger, the
      // ascent plus the ink below the baseline. With a height of 14, an ascent of 11 and ink 5
      // below, that is 8 + 16 + 3 = 27 rows.
      const int band = int(std::ceil(8 + std::max(metrics.height(), -metrics.boundingRect(header->props().weekday).top() +
                                                                          metrics.tightBoundingRect(header->props().weekday).bottom()))) + 3;
      QImage drawn(header->size(), QImage::Format_ARGB32_Premultiplied);
      drawn.fill(Qt::transparent);
      // DrawChildren alone leaves out the window background, which would otherwise fill the image
      // and count as ink.
      header->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
      // The 40 extra rows give the reference text room below the header's own bottom edge, where a
      // header that is too low would cut it.
      QImage open(header->width(), header->height() + 40, QImage::Format_ARGB32_Premultiplied);
      open.fill(Qt::transparent);
      {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are counted.
        QPainter p(&open);
        p.setFont(caption);
        p.setPen(Qt::black);
        QTextOption option(QStyle::visualAlignment(header->layoutDirection(), Qt::AlignHCenter | Qt::AlignTop));
        option.setWrapMode(QTextOption::NoWrap);
        p.drawText(QRectF(3, 8, header->width() - 6, 200), header->props().weekday, option);
      }
      // Counts pixels with an alpha above 24 of 255, which leaves out the faintest edges of the
      // smoothed glyphs. The row limit also respects the image height, as a header may be shorter
      // than the band.
      const auto ink = [band](const QImage& image) {
        int n = 0;
        for (int y = 0; y < std::min(band, image.height()); ++y)
          for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 24;
        return n;
      };
      // Two per cent may be missing before the test fails. The product comes before the division,
      // since 98 / 100 alone would be 0 in integers.
      EXPECT_GE(ink(drawn), ink(open) * 98 / 100) << "of " << ink(open) << " pixels of ink";
    }
  }
}

TEST(KvWeekGrid, SharesOneScaleKeysDaysByDateAndMarksToday) {
  // Set before any local time is built: the short Sunday exists only in a zone that changes its
  // clocks that day.
  ScopedTimeZone zone("Europe/Stockholm");
  // The week of the change to summer time: Sunday 2025-03-30 has 23 hours.
  const QDate monday(2025, 3, 24);
  const QDate sunday(2025, 3, 30);
  QList<QDateTime> selected;
  KvWeekGrid grid({.weekStart = local(monday),
                   .bookingsByDay = {{monday, {at(monday, 9, 0, 60, QStringLiteral("a")), at(monday, 9, 30, 30, QStringLiteral("b"))}},
                                     {sunday, {at(sunday, 18, 30, 60, QStringLiteral("c"))}}},
                   .today = local(sunday),
                   .now = local(sunday, QTime(12, 0)),
                   .localeTag = QStringLiteral("en"),
                   .onSelectDay = [&](const QDateTime& d) { selected << d; }});
  // Header, gap and overhangs are added on top so that 660 pixels remain for the hours. Sunday's
  // booking ends at 19:30, minute 1170, which rounds up to 1200; the range is then 720 minutes and
  // the scale 660 / 720, above the floor of 0.5.
  grid.resize(52 + 7 * 100, KvWeekGrid::kHeaderHeight + KvWeekGrid::kHeaderGap + 660 + 2 * kv_schedule::kLabelOverhang);
  grid.show();

  ASSERT_EQ(grid.days().size(), 7);
  EXPECT_EQ(grid.days().last(), sunday);
  EXPECT_EQ(grid.range(), (KvSchedRange{480, 1200}));  // Sunday's evening booking widens every column
  EXPECT_DOUBLE_EQ(grid.pxPerMin(), 660.0 / 720.0);
  for (kv_schedule::KvDayColumn* column : grid.columns()) EXPECT_EQ(column->height(), 660);

  EXPECT_EQ(grid.columns()[0]->blocks().size(), 2);
  EXPECT_EQ(grid.columns()[0]->laneCount(), 2);
  EXPECT_EQ(grid.columns()[6]->laneCount(), 1);  // lanes are packed per day
  EXPECT_TRUE(grid.columns()[3]->blocks().isEmpty());
  EXPECT_TRUE(grid.columns()[0]->blocks().first()->compact());

  QStringList counts;
  for (KvWeekDayHeader* header : grid.headers()) counts << header->props().count;
  EXPECT_EQ(counts, QStringList({QStringLiteral("2 appts"), QStringLiteral("\u2014"), QStringLiteral("\u2014"),
                                 QStringLiteral("\u2014"), QStringLiteral("\u2014"), QStringLiteral("\u2014"),
                                 QStringLiteral("1 appt")}));
  EXPECT_EQ(grid.headers()[0]->props().weekday, QStringLiteral("MON"));
  EXPECT_EQ(grid.headers()[6]->props().dayOfMonth, QStringLiteral("30"));
  EXPECT_TRUE(grid.headers()[6]->props().today);
  EXPECT_FALSE(grid.headers()[5]->props().today);

  EXPECT_EQ(grid.nowColumn(), 6);
  ASSERT_NE(grid.nowLine(), nullptr);
  EXPECT_EQ(grid.nowLine()->geometry().left(), grid.columns()[6]->geometry().left() - 4);

  QTest::mouseClick(grid.headers()[6], Qt::LeftButton);
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.first(), local(sunday));
}

TEST(KvWeekGrid, NoNowLineOutsideTodaysWeek) {
  // Today is exactly one week after the displayed Monday, so it has the same weekday as the first
  // column. Matching by weekday instead of by date would mark that column.
  KvWeekGrid grid({.weekStart = local(kMonday), .today = local(kMonday.addDays(7)), .now = local(kMonday.addDays(7), QTime(9, 0)),
                   .localeTag = QStringLiteral("en")});
  grid.resize(752, 700);
  grid.show();
  EXPECT_EQ(grid.nowColumn(), -1);
  EXPECT_EQ(grid.nowLine(), nullptr);
  EXPECT_EQ(grid.range(), (KvSchedRange{480, 1020}));
}

TEST(KvWeekStrip, LabelsTheDaysAndReportsTaps) {
  QList<QDateTime> selected;
  const QDate wednesday = kMonday.addDays(2);
  // The counts run from 0 on Monday to 6 on Sunday, so the first three buttons show the dash, the
  // singular and the plural.
  KvWeekStrip strip({.weekStart = local(kMonday),
                     .selectedDay = local(wednesday),
                     .today = local(kMonday),
                     .localeTag = QStringLiteral("en"),
                     .todayLabel = QStringLiteral("Today"),
                     .count = [](const QDateTime& d) { return d.date().dayOfWeek() == 1 ? 0 : d.date().dayOfWeek() - 1; },
                     .onSelect = [&](const QDateTime& d) { selected << d; }});
  strip.resize(800, strip.sizeHint().height());
  strip.show();
  const QList<KvWeekStripButton*> buttons = strip.buttons();
  ASSERT_EQ(buttons.size(), 7);
  EXPECT_EQ(buttons[0]->props().title, QStringLiteral("MON \u00B7 TODAY"));
  EXPECT_EQ(buttons[1]->props().title, QStringLiteral("TUE"));
  EXPECT_EQ(buttons[0]->props().count, QStringLiteral("\u2014"));
  EXPECT_EQ(buttons[1]->props().count, QStringLiteral("1 appt"));
  EXPECT_EQ(buttons[2]->props().count, QStringLiteral("2 appts"));
  EXPECT_EQ(buttons[6]->props().dayOfMonth, QStringLiteral("16"));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(buttons[i]->props().selected, i == 2) << i;
  // Equal widths with 8-pixel gaps.
  EXPECT_EQ(buttons[1]->geometry().left() - buttons[0]->geometry().right() - 1, 8);

  QTest::mouseClick(buttons[4], Qt::LeftButton);
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.first(), local(kMonday.addDays(4)));
}

}  // namespace desktop_schedule_views_test
