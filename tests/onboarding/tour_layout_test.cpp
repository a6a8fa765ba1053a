// Where the tour puts its card, how far the spotlight's hole grows around an element, and which
// slot of a bottom navigation bar lies under an anchor.
#include <gtest/gtest.h>

#include "onboarding/tour_layout.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tour_layout_test {

namespace {

struct PlacementCase {
  const char* name;
  QRectF target;
  TourPlacement preferred;
  QSizeF area;
  TourTooltipPos expected;
};

}  // namespace

TEST(TourLayout, CardPlacement) {
  const QSizeF big(1200, 800);
  const PlacementCase cases[] = {
      {"middle, prefers top: centred above", {500, 400, 200, 40}, TourPlacement::top, big, {430, 384, true}},
      {"sidebar item, prefers right", {8, 100, 220, 40}, TourPlacement::right, big, {244, 100, false}},
      {"near the top, prefers top: falls back right", {500, 20, 200, 40}, TourPlacement::top, big, {716, 20, false}},
      {"top right corner, prefers top: falls back left", {1000, 20, 150, 40}, TourPlacement::top, big, {644, 20, false}},
      {"full-width strip at the top: falls back below", {0, 20, 1200, 40}, TourPlacement::top, big, {430, 76, false}},
      {"full-width strip low, prefers bottom: falls back above", {0, 600, 1200, 100}, TourPlacement::bottom, big,
       {430, 584, true}},
      {"as large as the area: near the middle", {0, 0, 1200, 800}, TourPlacement::bottom, big, {430, 280, false}},
      {"as large as a low area: top at the margin", {0, 0, 1200, 200}, TourPlacement::left, {1200, 200},
       {430, 12, false}},
      {"downward card near the bottom is held at H - 132", {8, 700, 220, 40}, TourPlacement::right, big,
       {244, 668, false}},
      {"area narrower than 364 keeps the left margin", {200, 10, 100, 30}, TourPlacement::bottom, {300, 800},
       {12, 56, false}},
  };
  for (const PlacementCase& c : cases) {
    const TourTooltipPos got = tourTooltipPosition(c.target, c.preferred, c.area);
    EXPECT_DOUBLE_EQ(got.left, c.expected.left) << c.name;
    EXPECT_DOUBLE_EQ(got.top, c.expected.top) << c.name;
    EXPECT_EQ(got.above, c.expected.above) << c.name;
  }
}

// The card at its real size: where the usual rule puts it when it lies in the area off the element's
// hole, else on the first side with room beside the hole; right to left on the mirrored area.
TEST(TourLayout, TheCardNeverCoversItsElement) {
  struct Case {
    const char* name;
    QRectF target;
    TourPlacement preferred;
    QSizeF card;
    Qt::LayoutDirection direction;
    QRectF expected;
  };
  const QSizeF area(1200, 800);
  const auto ltr = Qt::LeftToRight;
  const auto rtl = Qt::RightToLeft;
  const Case cases[] = {
      {"a switch near the top: after it", {560, 170, 195, 36}, TourPlacement::top, {340, 230}, ltr, {771, 170, 340, 230}},
      {"the same switch mirrored: after it from right to left", {445, 170, 195, 36}, TourPlacement::top, {340, 230}, rtl,
       {89, 170, 340, 230}},
      {"a sidebar item on the right from right to left", {972, 100, 220, 40}, TourPlacement::right, {340, 200}, rtl,
       {616, 100, 340, 200}},
      {"the usual place, a card as assumed", {500, 400, 200, 40}, TourPlacement::top, {340, 240}, ltr,
       {430, 144, 340, 240}},
      {"taller than assumed above: it would leave the area, so beside", {500, 300, 200, 40}, TourPlacement::top,
       {340, 300}, ltr, {716, 300, 340, 300}},
      {"held up near the bottom past the edge: raised beside", {8, 700, 220, 40}, TourPlacement::right, {340, 200},
       ltr, {244, 588, 340, 200}},
      {"no side for the assumed height, but below for the real one", {100, 150, 1000, 400}, TourPlacement::bottom,
       {340, 200}, ltr, {430, 566, 340, 200}},
      {"no side at all: the usual middle", {0, 0, 1200, 800}, TourPlacement::bottom, {340, 240}, ltr,
       {430, 280, 340, 240}},
      // A card over most of the area (the schedule's day grid): no side has room, so it stands
      // against the top margin, over the least of the hole, not in the middle of the grid.
      {"no room beside a large element: at the top edge over its rim", {280, 225, 900, 560}, TourPlacement::top,
       {340, 210}, ltr, {560, 12, 340, 210}},
      {"the same mirrored", {20, 225, 900, 560}, TourPlacement::top, {340, 210}, rtl, {300, 12, 340, 210}},
      {"room on no side, least at the start: against the left margin", {300, 12, 888, 776}, TourPlacement::top,
       {340, 210}, ltr, {12, 12, 340, 210}},
  };
  for (const Case& c : cases) {
    const QRectF hole = inflateSpotlight(c.target, QStringLiteral("tour-mode"));
    EXPECT_EQ(tourCardRect(c.target, hole, c.preferred, area, c.card, c.direction), c.expected) << c.name;
  }
}

// Over a page of texts and controls, the card goes to a place that covers none of them and stands
// clear of the hole, inside the margins, on the preferred side where one is free there (mirrored
// right to left); where no such place is free it covers only empty parts of the hole, and none is
// given where the page leaves no room at all. A sweep over a grid of pages with rows of content.
TEST(TourLayout, AFreePlaceCoversNothingOfThePage) {
  const QSizeF card(340, 160);
  const auto inside = [](const QRectF& r, const QSizeF& area) {
    return r.left() >= tour_layout::kMargin - 0.01 && r.top() >= tour_layout::kMargin - 0.01 &&
           r.right() <= area.width() - tour_layout::kMargin + 0.01 && r.bottom() <= area.height() - tour_layout::kMargin + 0.01;
  };
  int withPlace = 0;
  for (const QSizeF area : {QSizeF(853, 480), QSizeF(1024, 640), QSizeF(1280, 800)}) {
    for (const double rowGap : {40.0, 120.0, 220.0}) {
      for (const double columnWidth : {200.0, 400.0, 10000.0}) {
        // Rows of content 24 high, `rowGap` apart, in columns `columnWidth` wide with 180 between.
        QList<QRectF> page;
        for (double y = 30; y < area.height(); y += 24 + rowGap)
          for (double x = 20; x < area.width(); x += columnWidth + 180)
            page << QRectF(x, y, std::min(columnWidth, area.width() - x - 20), 24);
        for (const QRectF& hole : {QRectF(40, 200, 180, 48), QRectF(area.width() / 2 - 100, 300, 200, 80)}) {
          for (const TourPlacement preferred : {TourPlacement::top, TourPlacement::bottom, TourPlacement::right}) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
              SCOPED_TRACE(QStringLiteral("%1x%2 gap %3 column %4 hole %5,%6 %7 %8")
                               .arg(area.width()).arg(area.height()).arg(rowGap).arg(columnWidth)
                               .arg(hole.x()).arg(hole.y()).arg(int(preferred)).arg(int(direction))
                               .toStdString());
              const std::optional<QRectF> placed =
                  tourFreeCardRect(hole, preferred, area, card, page, direction);
              if (!placed) continue;
              ++withPlace;
              EXPECT_EQ(placed->size(), card);
              EXPECT_TRUE(inside(*placed, area));
              for (const QRectF& r : page) EXPECT_FALSE(placed->intersects(r));
            }
          }
        }
      }
    }
  }
  EXPECT_GT(withPlace, 0);
  // A free row beside the hole on the preferred side wins over one as free elsewhere.
  const QSizeF area(1280, 800);
  const QRectF hole(500, 380, 200, 40);
  const QList<QRectF> page = {QRectF(0, 0, 1280, 300), QRectF(0, 520, 1280, 280)};
  const std::optional<QRectF> right = tourFreeCardRect(hole, TourPlacement::right, area, {340, 60}, page, Qt::LeftToRight);
  ASSERT_TRUE(right);
  EXPECT_GE(right->left(), hole.right() + tour_layout::kGap);
  const std::optional<QRectF> mirrored = tourFreeCardRect(hole, TourPlacement::right, area, {340, 60}, page, Qt::RightToLeft);
  ASSERT_TRUE(mirrored);
  EXPECT_LE(mirrored->right(), hole.left() - tour_layout::kGap);
  // A page covered everywhere leaves no place.
  EXPECT_FALSE(tourFreeCardRect(hole, TourPlacement::top, area, {340, 60}, {QRectF(0, 0, 1280, 800)}, Qt::LeftToRight));
}

TEST(TourLayout, SpotlightGrowsLessAroundSidebarItems) {
  const QRectF element(QPointF(100, 100), QPointF(200, 140));
  EXPECT_EQ(inflateSpotlight(element, QStringLiteral("nav-recordings")), QRectF(QPointF(95, 95), QPointF(205, 145)));
  EXPECT_EQ(inflateSpotlight(element, QStringLiteral("tour-live")), QRectF(QPointF(91, 91), QPointF(209, 149)));
}

TEST(TourLayout, BottomNavigationSlotUnderAnAnchor) {
  const QSizeF screen(400, 800);
  struct Case {
    const char* name;
    QRectF anchor;
    int tabs;
    double inset;
    QRectF expected;
  };
  const Case cases[] = {
      {"centre at 0.3 of four tabs: the second quarter", {100, 740, 40, 20}, 4, 20, QRectF(QPointF(100, 724), QPointF(200, 780))},
      {"no inset", {100, 740, 40, 20}, 4, 0, QRectF(QPointF(100, 744), QPointF(200, 800))},
      {"centre past the right edge: the last slot", {390, 740, 40, 20}, 4, 0, QRectF(QPointF(300, 744), QPointF(400, 800))},
      {"centre left of the screen: the first slot", {-60, 740, 40, 20}, 3, 0, QRectF(QPointF(0, 744), QPointF(400.0 / 3, 800))},
  };
  for (const Case& c : cases) EXPECT_EQ(bottomNavSlotRect(c.anchor, screen, c.tabs, c.inset), c.expected) << c.name;
}

}  // namespace tour_layout_test
