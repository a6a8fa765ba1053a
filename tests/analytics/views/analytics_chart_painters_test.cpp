/*
 * Checks the chart painters in three ways: the geometry they compute for a given size, the pixels
 * they leave on an image, and when they ask to be repainted. The geometry tests call the painters'
 * own calculations and compare them with numbers worked out by hand. The pixel tests send a
 * painter through render() and probe single points picked from that same geometry, so a change to
 * a margin or gap usually moves both groups. The tests share no mutable state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "analytics/views/analytics_chart_painters.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_chart_painters_test {

namespace {

constexpr double kPi = std::numbers::pi;
// Both colours are fully opaque, so any partial alpha read from a rendered pixel comes from the
// painter or from antialiasing.
const QColor kColor = QColor::fromRgba(0xFF3F6AA8);
const QColor kOther = QColor::fromRgba(0xFF5E8A52);

// Each call makes a new list, even for equal numbers; RepaintByIdentity depends on that.
AnalyticsChartValues values(std::vector<double> v) { return makeAnalyticsChartValues(std::move(v)); }

// Takes any painter with a paint(QPainter&, QSizeF), and gives it the whole image as its area, so
// image pixels and painter coordinates coincide.
template <typename Painter>
QImage render(const Painter& painter, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory; without this fill the checks for alpha 0 in gaps and
  // margins would mean nothing.
  image.fill(Qt::transparent);
  QPainter p(&image);
  painter.paint(p, QSizeF(w, h));
  // Finishes the painting before the image leaves the function.
  p.end();
  return image;
}

// The tolerance is absolute, so it also works for expected values of 0, where a comparison
// relative to the size of the numbers would allow almost nothing.
bool near(double a, double b, double tolerance = 1e-9) { return std::abs(a - b) <= tolerance; }
bool nearPoint(QPointF a, QPointF b) { return near(a.x(), b.x()) && near(a.y(), b.y()); }
bool nearRect(const QRectF& a, const QRectF& b) {
  return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}
// The same colour, ignoring opacity and a little antialiasing.
bool sameHue(const QColor& a, const QColor& b) {
  // The image stores premultiplied 8-bit channels, so a translucent colour loses precision: at
  // opacity 0.4 a channel has only about 102 steps, and reading it back can be off by a unit or
  // two.
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// 31 values whose only non-zero one is the last, so one chart shows both the minimum bar and the
// full-height bar.
std::vector<double> thirtyZerosAndAFive() {
  std::vector<double> v(30, 0.0);
  v.push_back(5);
  return v;
}

}  // namespace

// ---- geometry ----

TEST(LineChartPainter, Points) {
  struct Case {
    const char* name;
    AnalyticsChartValues values;
    QList<QPointF> expected;  // in a 200 × 100 area
  };
  // The maximum stands 12 below the top, which leaves 88 of the 100 for the values: 5 of 10 gives
  // 100 - 0.5 * 88 = 56, and -5 of 10 gives 100 + 44 = 144, outside the area. Without a positive
  // value there is no scale, and the list of points is empty, as it is for a null list.
  const std::vector<Case> cases{
      {"one value sits in the middle, 12 below the top", values({7}), {{100, 12}}},
      {"0 on the bottom edge, the maximum 12 below the top", values({0, 5, 10}), {{0, 100}, {100, 56}, {200, 12}}},
      {"a negative value lies below the box", values({-5, 10}), {{0, 144}, {200, 12}}},
      {"all zeros draw nothing", values({0, 0, 0}), {}},
      {"all negative draw nothing", values({-1, -2}), {}},
      {"no values", values({}), {}},
      {"no list", nullptr, {}},
  };
  for (const Case& c : cases) {
    const QList<QPointF> points = LineChartPainter(c.values, kColor).points(QSizeF(200, 100));
    // Fatal on purpose: the loop below indexes the expected points by the same i.
    ASSERT_EQ(points.size(), c.expected.size()) << c.name;
    for (qsizetype i = 0; i < points.size(); ++i) {
      EXPECT_TRUE(nearPoint(points[i], c.expected[i])) << c.name << " point " << i;
    }
  }
}

TEST(PieChartPainter, Slices) {
  struct Case {
    const char* name;
    AnalyticsChartValues values;
    QList<double> sweeps;  // in radians
  };
  // Sweeps are shares of the sum after negatives are raised to 0, so 3 and -1 give a full circle
  // and an empty slice. The empty slice stays in the list, which keeps slice i in step with value
  // i and its colour.
  const std::vector<Case> cases{
      {"3, 1: three quarters then a quarter", values({3, 1}), {1.5 * kPi, 0.5 * kPi}},
      {"negative values count as 0", values({3, -1}), {2 * kPi, 0}},
      {"a zero slice sweeps nothing", values({0, 2}), {0, 2 * kPi}},
      {"zeros draw nothing", values({0, 0}), {}},
      {"a negative sum draws nothing", values({-1, -2}), {}},
      {"no values", values({}), {}},
  };
  for (const Case& c : cases) {
    const PieChartPainter::Geometry g = PieChartPainter(c.values).geometry(QSizeF(100, 80));
    EXPECT_TRUE(nearPoint(g.centre, QPointF(50, 40))) << c.name;
    EXPECT_DOUBLE_EQ(g.radius, 34) << c.name;
    ASSERT_EQ(g.slices.size(), c.sweeps.size()) << c.name;
    // Angles start at twelve o'clock, which is -π/2 with y pointing down. Adding up the expected
    // sweeps checks that each slice begins where the one before it ends: for 3 and 1 the second
    // starts at -π/2 + 3π/2 = π.
    double start = -kPi / 2;
    for (qsizetype i = 0; i < g.slices.size(); ++i) {
      EXPECT_TRUE(near(g.slices[i].startAngle, start)) << c.name << " slice " << i;
      EXPECT_TRUE(near(g.slices[i].sweepAngle, c.sweeps[i])) << c.name << " slice " << i;
      EXPECT_EQ(g.slices[i].color, PieChartPainter::palette()[i % 8]) << c.name << " slice " << i;
      start += c.sweeps[i];
    }
  }
  // Nine slices are one more than the palette has, so index 8 wraps round to colour 0. The literal
  // colour checks this without repeating the modulo used above.
  const PieChartPainter::Geometry nine = PieChartPainter(values(std::vector<double>(9, 1.0))).geometry(QSizeF(100, 100));
  ASSERT_EQ(nine.slices.size(), 9);
  EXPECT_EQ(nine.slices[8].color, QColor::fromRgba(0xFFC8533A));
  EXPECT_EQ(PieChartPainter::palette().size(), 8);
}

TEST(SparkBarsPainter, Bars) {
  struct Case {
    const char* name;
    AnalyticsChartValues values;
    bool rising;
    double width;
    QList<QRectF> rects;  // in an area 44 high
    QList<double> opacities;
  };
  // Gaps are 3 wide, so four bars in 49 get (49 - 3 * 3) / 4 = 10 each and start 13 apart. The
  // tallest takes 40 of the 44 in height.
  const QList<QRectF> four{{0, 4, 10, 40}, {13, 4, 10, 40}, {26, 4, 10, 40}, {39, 4, 10, 40}};
  // Two bars in 23 are again (23 - 3) / 2 = 10 wide. In a width of 8 the three gaps alone need 9,
  // so nothing is left for the bars and the list must be empty rather than hold negative widths.
  const std::vector<Case> cases{
      {"rising opacities", values({1, 1, 1, 1}), true, 49, four, {0.4, 0.55, 0.7, 0.85}},
      {"the last bar stands out", values({1, 1, 1, 1}), false, 49, four, {0.55, 0.55, 0.55, 1.0}},
      {"a zero is 3 high", values({0, 2}), false, 23, {{0, 41, 10, 3}, {13, 4, 10, 40}}, {0.55, 1.0}},
      {"bars with no width draw nothing", values({1, 1, 1, 1}), false, 8, {}, {}},
      {"all zeros draw nothing", values({0, 0}), true, 49, {}, {}},
      {"no values", values({}), true, 49, {}, {}},
  };
  for (const Case& c : cases) {
    const QList<AnalyticsChartBar> bars = SparkBarsPainter(c.values, kColor, c.rising).bars(QSizeF(c.width, 44));
    ASSERT_EQ(bars.size(), c.rects.size()) << c.name;
    for (qsizetype i = 0; i < bars.size(); ++i) {
      EXPECT_TRUE(nearRect(bars[i].rect, c.rects[i])) << c.name << " bar " << i;
      EXPECT_TRUE(near(bars[i].opacity, c.opacities[i])) << c.name << " bar " << i;
    }
  }
  EXPECT_DOUBLE_EQ(SparkBarsPainter(values({1, 1, 1, 1}), kColor, false).cornerRadius(QSizeF(49, 44)), 3);
  // At a width of 13 each bar is (13 - 9) / 4 = 1 wide, and the radius drops from 3 to half of
  // that, 0.5.
  EXPECT_DOUBLE_EQ(SparkBarsPainter(values({1, 1, 1, 1}), kColor, false).cornerRadius(QSizeF(13, 44)), 0.5);
}

TEST(DailyBarsPainter, Bars) {
  // Thirty zero days and a 5 in an area 370 × 96: bars 10 wide with gaps of 2.
  const QList<AnalyticsChartBar> bars = DailyBarsPainter(values(thirtyZerosAndAFive()), kColor).bars(QSizeF(370, 96));
  ASSERT_EQ(bars.size(), 31);
  for (qsizetype i = 0; i < 30; ++i) {
    // 30 gaps of 2 leave 310 of the 370, or 10 for each of the 31 bars, so bars start 12 apart. A
    // zero day still gets 3 of height, from 93 down to 96.
    EXPECT_TRUE(nearRect(bars[i].rect, QRectF(double(i) * 12, 93, 10, 3))) << i;
    EXPECT_FALSE(bars[i].solid) << i;
  }
  EXPECT_TRUE(nearRect(bars[30].rect, QRectF(360, 14, 10, 82)));
  EXPECT_TRUE(bars[30].solid);

  // With no value above 0 there is nothing to scale by, and even the 3 high stubs are left out.
  for (const auto& nothing : {values(std::vector<double>(31, 0.0)), values({}), values({-3, 0})}) {
    EXPECT_TRUE(DailyBarsPainter(nothing, kColor).bars(QSizeF(370, 96)).isEmpty());
  }
}

TEST(DashedRRectPainter, Dashes) {
  using Dash = DashedRRectPainter::Dash;
  struct Case {
    double length;
    QList<Dash> expected;
  };
  // A dash of 6 and a gap of 5 repeat every 11, so dashes start at 0, 11 and 22. At length 30 the
  // next would start at 33, past the end; at 25 the third is cut from 28 to 25.
  const std::vector<Case> cases{
      {30, {{0, 6}, {11, 17}, {22, 28}}},
      {25, {{0, 6}, {11, 17}, {22, 25}}},  // the last dash cut at the end
      {3, {{0, 3}}},
      {0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DashedRRectPainter::dashes(c.length), c.expected) << c.length;

  // 100 × 60 with corners of 16: straight edges of 68 and 28, four quarter circles (drawn as
  // curves that run a little longer than the true arcs).
  EXPECT_NEAR(DashedRRectPainter::outline(QSizeF(100, 60)).length(), 2 * 68 + 2 * 28 + 2 * kPi * 16, 0.5);
  // The path starts where the top-left corner meets the top edge. The dashes are measured from
  // here, and the DashedOutline pixels count on it.
  EXPECT_TRUE(nearPoint(DashedRRectPainter::outline(QSizeF(100, 60)).pointAtPercent(0), QPointF(16, 0)));
}

// ---- pixels ----

TEST(AnalyticsChartPaintersRender, DailyBars) {
  const QImage image = render(DailyBarsPainter(values(thirtyZerosAndAFive()), kColor), 370, 96);
  // The last bar covers x 360 to 370 and y 14 to 96, so (365, 20) is well inside it and (365, 10)
  // is just above it.
  const QColor today = image.pixelColor(365, 20);
  EXPECT_EQ(today.rgba(), kColor.rgba());
  EXPECT_EQ(image.pixelColor(365, 10).alpha(), 0);  // above the full-height bar
  const QColor zeroDay = image.pixelColor(5, 94);
  EXPECT_TRUE(sameHue(zeroDay, kColor));
  // A zero day has the same hue but must be translucent; the range leaves the exact opacity open.
  EXPECT_GE(zeroDay.alphaF(), 0.5);
  EXPECT_LE(zeroDay.alphaF(), 0.9);
  EXPECT_EQ(image.pixelColor(5, 90).alpha(), 0);  // above a zero day's 3 pixels
  EXPECT_EQ(image.pixelColor(11, 94).alpha(), 0);  // in a gap
}

TEST(AnalyticsChartPaintersRender, LineOfOnePoint) {
  // 201 wide: the single dot's centre (100.5, 12) lies on a pixel's middle.
  const QImage image = render(LineChartPainter(values({7}), kColor), 201, 100);
  // The dot has a white middle inside a coloured ring, which is met 3 pixels to the right of the
  // centre.
  EXPECT_EQ(image.pixelColor(100, 12).rgba(), qRgba(255, 255, 255, 255));
  EXPECT_TRUE(sameHue(image.pixelColor(103, 12), kColor));
  EXPECT_EQ(image.pixelColor(103, 12).alpha(), 255);
  EXPECT_EQ(image.pixelColor(60, 12).alpha(), 0);
  EXPECT_EQ(image.pixelColor(100, 60).alpha(), 0);  // one point has no fill below it
}

TEST(AnalyticsChartPaintersRender, Pie) {
  const QColor first = PieChartPainter::palette()[0];
  const QColor second = PieChartPainter::palette()[1];
  const QImage pie = render(PieChartPainter(values({3, 1})), 100, 100);
  // From twelve o'clock clockwise to nine o'clock in the first colour, the top-left quarter in the second.
  EXPECT_EQ(pie.pixelColor(70, 30).rgba(), first.rgba());
  EXPECT_EQ(pie.pixelColor(70, 70).rgba(), first.rgba());
  EXPECT_EQ(pie.pixelColor(30, 70).rgba(), first.rgba());
  EXPECT_EQ(pie.pixelColor(30, 30).rgba(), second.rgba());
  EXPECT_EQ(pie.pixelColor(2, 2).alpha(), 0);  // outside the rim

  // Nine equal slices: the ninth, just before twelve o'clock, is in the first colour again.
  const QImage nine = render(PieChartPainter(values(std::vector<double>(9, 1.0))), 100, 100);
  // Each of the nine slices spans 40°, so the ninth runs from 230° to 270° and its middle is at
  // 250°. A radius of 30 from the centre keeps the probe inside the disc.
  const double mid = 250 * kPi / 180;
  EXPECT_EQ(nine.pixelColor(int(50 + 30 * std::cos(mid)), int(50 + 30 * std::sin(mid))).rgba(), first.rgba());

  // A negative value neither overlaps nor tints: 3, -1 is one whole disc.
  const QImage negative = render(PieChartPainter(values({3, -1})), 100, 100);
  // This point showed the second colour for 3 and 1, so a slice drawn for the -1 would be likely
  // to show here.
  EXPECT_EQ(negative.pixelColor(30, 30).rgba(), first.rgba());
}

TEST(AnalyticsChartPaintersRender, RisingSparkBars) {
  const QImage image = render(SparkBarsPainter(values({1, 1, 1, 1}), kColor, true), 49, 44);
  // Bars start at 0, 13, 26 and 39 and are 10 wide, which puts their middles at 5, 18, 31 and 44.
  const std::vector<std::pair<int, double>> centres{{5, 0.4}, {18, 0.55}, {31, 0.7}, {44, 0.85}};
  for (const auto& [x, opacity] : centres) {
    const QColor c = image.pixelColor(x, 24);
    EXPECT_TRUE(sameHue(c, kColor)) << x;
    EXPECT_NEAR(c.alphaF(), opacity, 0.01) << x;
  }
  EXPECT_EQ(image.pixelColor(11, 24).alpha(), 0);  // gap
}

TEST(AnalyticsChartPaintersRender, DashedOutline) {
  const QImage image = render(DashedRRectPainter(kColor), 100, 60);
  // Along the top edge from (16, 0): a dash over 0…6, a gap over 6…11, the next dash from 11.
  EXPECT_GT(image.pixelColor(19, 0).alpha(), 100);
  // x = 19 is 3 along the path, within the first dash; 24 is 8 along, in the gap; 29 is 13 along,
  // in the second dash. The path lies on the image's top edge, so only a minimum alpha is asked
  // for there.
  EXPECT_TRUE(sameHue(image.pixelColor(19, 0), kColor));
  EXPECT_EQ(image.pixelColor(24, 0).alpha(), 0);
  EXPECT_GT(image.pixelColor(29, 0).alpha(), 100);
  EXPECT_EQ(image.pixelColor(50, 30).alpha(), 0);  // the inside stays clear
}

// ---- repaint ----

TEST(AnalyticsChartPainters, RepaintByIdentity) {
  const AnalyticsChartValues list = values({1, 2, 3});
  // Same numbers in a separate list: the painters compare lists by identity and not by content, so
  // this one has to trigger a repaint.
  const AnalyticsChartValues equal = values({1, 2, 3});
  struct Case {
    const char* name;
    bool repaints;
    bool expected;
  };
  // The painter asked is the new one and its argument the old one. Each row changes a single
  // input, so a field left out of a painter's comparison fails under its own name.
  const std::vector<Case> cases{
      {"line, same list", LineChartPainter(list, kColor).shouldRepaint(LineChartPainter(list, kColor)), false},
      {"line, equal new list", LineChartPainter(equal, kColor).shouldRepaint(LineChartPainter(list, kColor)), true},
      {"line, colour", LineChartPainter(list, kOther).shouldRepaint(LineChartPainter(list, kColor)), true},
      {"pie, same list", PieChartPainter(list).shouldRepaint(PieChartPainter(list)), false},
      {"pie, equal new list", PieChartPainter(equal).shouldRepaint(PieChartPainter(list)), true},
      {"spark, same", SparkBarsPainter(list, kColor, true).shouldRepaint(SparkBarsPainter(list, kColor, true)), false},
      {"spark, equal new list",
       SparkBarsPainter(equal, kColor, true).shouldRepaint(SparkBarsPainter(list, kColor, true)), true},
      {"spark, colour", SparkBarsPainter(list, kOther, true).shouldRepaint(SparkBarsPainter(list, kColor, true)), true},
      {"spark, rising", SparkBarsPainter(list, kColor, false).shouldRepaint(SparkBarsPainter(list, kColor, true)), true},
      {"daily, same", DailyBarsPainter(list, kColor).shouldRepaint(DailyBarsPainter(list, kColor)), false},
      {"daily, equal new list", DailyBarsPainter(equal, kColor).shouldRepaint(DailyBarsPainter(list, kColor)), true},
      {"daily, colour", DailyBarsPainter(list, kOther).shouldRepaint(DailyBarsPainter(list, kColor)), true},
      {"dashed, same colour", DashedRRectPainter(kColor).shouldRepaint(DashedRRectPainter(kColor)), false},
      {"dashed, colour", DashedRRectPainter(kOther).shouldRepaint(DashedRRectPainter(kColor)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.repaints, c.expected) << c.name;
}

}  // namespace analytics_chart_painters_test
