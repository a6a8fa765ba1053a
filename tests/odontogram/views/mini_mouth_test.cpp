/*
 * Checks how the findings of a chart become the dots, counts and active mark of a four-quadrant
 * mouth map. The dot's style rule is tested by itself, without a widget. The other tests fill a
 * ChartModel, refresh the MiniMouth built over it, show the window and wait for the layout before
 * they read positions or pixels from a grabbed cell. Colours are compared with a tolerance, and
 * the arrangement is checked right to left as well.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <vector>

#include "chart_views_test_support.h"
#include "odontogram/finding_type_meta.h"
#include "odontogram/views/mini_mouth.h"
#include "support/async_test.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace mini_mouth_test {

namespace {

// Border and empty colour are plainly different, so a style that mixes up the two arguments cannot
// pass.
const QColor kBorder(Qt::blue);
const QColor kEmpty(Qt::white);

// The colour is taken by value, so the constants stay as they are. The opacity replaces the alpha
// and is not multiplied with it.
QColor faded(QColor c, double opacity) {
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

}  // namespace

// Order decides in two ways: a missing finding wins wherever it stands in the list, and otherwise
// the first entry gives the colour. The active quadrant matters here only for an empty tooth, at
// 0.9 against 0.55.
TEST(ToothDot, MissingWinsThenTheNewestFindingThenTheEmptyColour) {
  using T = FindingType;
  struct Case {
    const char* name;
    QList<Finding> findings;  // newest first, as the chart gives them
    bool active;
    QColor fill, border;
  };
  const Case cases[] = {
      {"no findings, active quadrant", {}, true, faded(kEmpty, 0.9), Qt::transparent},
      {"no findings, other quadrant", {}, false, faded(kEmpty, 0.55), Qt::transparent},
      {"the newest finding colours the dot",
       {finding("r", 16, T::restoration, "O", 9), finding("c", 16, T::caries, "O", 8)}, false,
       FindingTypeMeta::color(T::restoration), Qt::transparent},
      {"an older missing finding wins over a newer caries",
       {finding("c", 16, T::caries, "O", 9), finding("m", 16, T::missing, "", 2)}, true, Qt::transparent, kBorder},
  };
  for (const Case& c : cases) {
    const ToothDotStyle style = ToothDotStyle::of(c.findings, kBorder, kEmpty, c.active);
    EXPECT_TRUE(near(style.fill, c.fill, 1)) << c.name << ": fill " << describe(style.fill);
    EXPECT_TRUE(near(style.border, c.border, 1)) << c.name << ": border " << describe(style.border);
  }
}

namespace {

struct MiniMouthTest : ::testing::Test {
  // Declared before the window so that it is destroyed after it: the window deletes the mouth,
  // which was built over this chart.
  ChartModel chart;
  std::vector<Quadrant::Value> selected;
  QWidget window;
  MiniMouth* mouth = nullptr;

  void SetUp() override {
    theme_install::install(AppTheme::light(), &window);
    mouth = new MiniMouth(chart, {.activeQuadrant = Quadrant::upperRight,
                                  .onSelect = [this](Quadrant q) { selected.push_back(q); }},
                          &window);
    window.resize(420, 200);
    mouth->setGeometry(0, 0, 420, 200);
  }
  // Cells have no useful size until the layout has run, and the dots' centres depend on it. Half
  // of the 420 pixels is about 210, so a width over 100 tells that the cell has been placed.
  void show() {
    window.show();
    ASSERT_TRUE(spinUntil([&] { return mouth->cell(Quadrant::lowerLeft)->width() > 100; }));
  }
  // The colour painted at the centre of a tooth's dot.
  QColor dotColour(Quadrant q, int index) {
    QuadrantCell* cell = mouth->cell(q);
    const QImage image = cell->grab().toImage();
    // dotCentre is in logical pixels and the grabbed image in device pixels. Without the factor
    // the wrong place would be read on a scaled screen.
    const QPointF centre = cell->dotCentre(index) * image.devicePixelRatio();
    return image.pixelColor(centre.toPoint());
  }
};

}  // namespace

TEST_F(MiniMouthTest, CountsAndColoursFindingsAndDraftsPerQuadrant) {
  using T = FindingType;
  // On 46 the missing finding is older than the caries, so a hollow dot there shows that missing
  // wins over age. Both still count, which makes 2 for the lower right.
  chart.store({finding("a", 36, T::caries, "O", 1), finding("b", 36, T::caries, "M", 2),
               finding("c", 36, T::restoration, "D", 3), finding("d", 36, T::watch, "B", 4),
               finding("e", 36, T::endo, "", 5), finding("f", 31, T::caries, "I", 6),
               finding("g", 46, T::caries, "O", 9), finding("h", 46, T::missing, "", 1)});
  chart.drafts({finding("draft", 24, T::crown, "", 9)});
  // The findings were stored after the mouth was built in SetUp, so it is told to read the chart
  // again.
  mouth->refresh();
  show();

  EXPECT_EQ(mouth->cell(Quadrant::lowerLeft)->countText(), QStringLiteral("6")) << "five on 36 and one on 31";
  EXPECT_EQ(mouth->cell(Quadrant::upperLeft)->countText(), QStringLiteral("1")) << "the draft counts";
  EXPECT_EQ(mouth->cell(Quadrant::upperRight)->countText(), QStringLiteral("—"));
  EXPECT_EQ(mouth->cell(Quadrant::lowerRight)->countText(), QStringLiteral("2"));

  // Dots from the left: 21 22 23 24 …, 31 … 36 …, 48 47 46 ….
  const QColor crown = FindingTypeMeta::color(T::crown);
  // The index counts from the left. In the left quadrants it is the tooth's last digit less one,
  // so 24 is 3 and 36 is 5. In the right quadrants it is eight less that digit, so 46 is 2 and 47
  // is 1.
  EXPECT_TRUE(near(dotColour(Quadrant::upperLeft, 3), crown)) << describe(dotColour(Quadrant::upperLeft, 3));
  EXPECT_TRUE(near(dotColour(Quadrant::lowerLeft, 5), FindingTypeMeta::color(T::endo))) << "the newest on 36";
  EXPECT_TRUE(near(dotColour(Quadrant::lowerLeft, 0), FindingTypeMeta::color(T::caries)));
  // 46 is missing: hollow, what lies under the cell shows through, as beside the strip.
  QuadrantCell* lowerRight = mouth->cell(Quadrant::lowerRight);
  const QImage image = lowerRight->grab().toImage();
  // A point near the bottom left corner lies beside the dots and gives the colour a hollow dot has
  // to match.
  const QColor under = image.pixelColor(QPoint(2, image.height() - 2));
  EXPECT_TRUE(near(dotColour(Quadrant::lowerRight, 2), under, 2)) << describe(dotColour(Quadrant::lowerRight, 2));
  // Without this check the one before it would also pass if no dot in the cell were painted at
  // all.
  EXPECT_FALSE(near(dotColour(Quadrant::lowerRight, 1), under, 2)) << "47 has the empty colour";
}

TEST_F(MiniMouthTest, KeepsTheMouthsArrangementAndReportsTheTappedQuadrant) {
  window.setLayoutDirection(Qt::RightToLeft);  // Arabic: the picture keeps its left and right
  show();
  // Each cell's corner is mapped to the window, so cells can be compared even if their parents
  // differ.
  const auto pos = [&](Quadrant q) { return mouth->cell(q)->mapTo(&window, QPoint(0, 0)); };
  EXPECT_LT(pos(Quadrant::upperRight).x(), pos(Quadrant::upperLeft).x());
  EXPECT_LT(pos(Quadrant::lowerRight).x(), pos(Quadrant::lowerLeft).x());
  EXPECT_LT(pos(Quadrant::upperRight).y(), pos(Quadrant::lowerRight).y());
  EXPECT_LT(mouth->cell(Quadrant::upperRight)->dotCentre(0).x(), mouth->cell(Quadrant::upperRight)->dotCentre(7).x());
  EXPECT_TRUE(mouth->cell(Quadrant::upperRight)->isActive());

  QTest::mouseClick(mouth->cell(Quadrant::lowerLeft), Qt::LeftButton);
  ASSERT_EQ(selected, std::vector<Quadrant::Value>{Quadrant::lowerLeft});
  // The tap arrives through the callback, and the active quadrant is then moved by new props.
  // These carry an empty callback, which must be accepted.
  mouth->setProps({.activeQuadrant = Quadrant::lowerLeft, .onSelect = {}});
  EXPECT_TRUE(mouth->cell(Quadrant::lowerLeft)->isActive());
  EXPECT_FALSE(mouth->cell(Quadrant::upperRight)->isActive());
}

// The header puts the quadrant's tag at the start and the count at the end, in either direction:
// the two never share a side (right to left, the tag on the right, the badge on the left).
TEST_F(MiniMouthTest, TheTagAndTheCountKeepToTheirOwnEndsInEitherDirection) {
  chart.store({finding("a", 36, FindingType::caries, "O", 1)});
  mouth->refresh();
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    // As in Arabic: the application's direction (the painters' default) and the window's.
    QApplication::setLayoutDirection(direction);
    window.setLayoutDirection(direction);
    show();
    for (const Quadrant::Value q : {Quadrant::lowerLeft, Quadrant::upperRight}) {  // a count, and "—"
      QuadrantCell* cell = mouth->cell(q);
      const QImage image = cell->grab().toImage();
      const double dpr = image.devicePixelRatio();
      const QPointF first = cell->dotCentre(0);
      const double share = cell->dotCentre(1).x() - first.x();
      // The distance between two centres is one dot's share of the width. Half of it and one pixel
      // more above the first centre keeps the scan clear of the dots: with centres 20 apart and y
      // = 50 the header ends at 39, or row 78 at a ratio of 2.
      const int headerBottom = int((first.y() - share / 2 - 1) * dpr);
      const QColor background = image.pixelColor(QPoint(1, image.height() - 1));
      // Ink in the header between the given fractions of the width.
      const auto inkIn = [&](double from, double to) {
        int n = 0;
        for (int y = 0; y < headerBottom; ++y)
          for (int x = int(from * image.width()); x < int(to * image.width()); ++x)
            n += near(image.pixelColor(x, y), background, 24) ? 0 : 1;
        return n;
      };
      // Start and end swap sides with the direction. The middle fifth of the width is left out, so
      // ink there counts for neither end.
      const int start = direction == Qt::RightToLeft ? inkIn(0.6, 1.0) : inkIn(0.0, 0.4);
      const int end = direction == Qt::RightToLeft ? inkIn(0.0, 0.4) : inkIn(0.6, 1.0);
      EXPECT_GT(start, 0) << "the tag at the start of quadrant " << int(q);
      EXPECT_GT(end, 0) << "the count at the end of quadrant " << int(q);
    }
  }
  // The direction belongs to the whole application and would otherwise carry over into later tests
  // of the same process.
  QApplication::setLayoutDirection(Qt::LeftToRight);
}

}  // namespace mini_mouth_test
