/*
 * Checks the large tooth picture at three levels: the painter, the spoken label and the row of
 * eight teeth. The painter tests resolve findings into a painter, draw it into an image in memory
 * and read pixels back, either at single spots or along a line to tell dashes from solid strokes.
 * The label and width tests call static functions and need no window. The last test shows a real
 * row in a window, waits for its layout, then checks positions, the split of findings, taps and a
 * change of quadrant.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "ui/l10n/app_localizations.h"
#include "chart_views_test_support.h"
#include "odontogram/finding_type_meta.h"
#include "odontogram/views/big_arch_view.h"
#include "odontogram/views/big_tooth.h"
#include "odontogram/views/big_tooth_painter.h"
#include "odontogram/views/direction_compass.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace big_tooth_test {

namespace {

// Plain colours, so that every zone can be told apart.
const BigToothColors kColors{QColor(Qt::white), QColor(Qt::blue), QColor(Qt::green), QColor(Qt::black)};

// The margin leaves room for what is drawn outside the canvas: canvas column -1 is image column 3.
// Whoever reads a pixel must add the margin again.
constexpr int kW = 58, kH = 96, kMargin = 4;

// One tooth painted on a transparent image with room for the selection ring around it.
QImage paintTooth(const BigToothPainter& painter) {
  QImage image(kW + 2 * kMargin, kH + 2 * kMargin, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined memory. The checks for unpainted spots and for gaps between
  // dashes rely on alpha 0 here.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.translate(kMargin, kMargin);
  painter.paint(p, QSizeF(kW, kH));
  return image;
}

// Places in the tooth as seen on the screen, in canvas coordinates (the body runs 2…56 × 2…94):
// away from the divider lines, the class hints and the edge letters unless named for them.
enum class Spot { leftStrip, rightStrip, topFace, bottomFace, centre, rightLetter };
// The strips are read at row 68 because the edge letter sits around row 48, the middle of the
// height; rightLetter goes there on purpose. Left and right are those of the screen, so which of
// them is mesial depends on the tooth.
QPoint at(Spot spot) {
  switch (spot) {
    case Spot::leftStrip: return {6, 68};
    case Spot::rightStrip: return {51, 68};
    case Spot::topFace: return {20, 6};
    case Spot::bottomFace: return {20, 90};
    case Spot::centre: return {20, 30};
    case Spot::rightLetter: return {51, 48};
  }
  return {};
}
// Indexed by the enumerator's number, so the order must match Spot; a new spot needs a name at the
// same place.
const char* nameOf(Spot spot) {
  static const char* names[] = {"left strip", "right strip", "top face", "bottom face", "centre", "M letter (right)"};
  return names[int(spot)];
}

QColor meta(FindingType type) { return FindingTypeMeta::color(type); }
// The 255 is the white base fill of kColors, so another base colour would need another mix here. A
// channel of 100 becomes 45 + 140.25, rounded to 185. The result is opaque.
QColor draft(FindingType type) {  // the type at 0.45 over the base fill
  const QColor c = meta(type);
  const auto mix = [](int top, int under) { return qRound(top * 0.45 + under * 0.55); };
  return QColor(mix(c.red(), 255), mix(c.green(), 255), mix(c.blue(), 255));
}
// Here the alpha stays in the colour, about 140 of 255, since a whole-tooth fill is painted
// straight on the transparent image with no base fill under it.
QColor whole(FindingType type) {  // the type at 0.55 over nothing
  QColor c = meta(type);
  c.setAlphaF(0.55f);
  return c;
}
const QColor kBase(Qt::white);
// Alpha is compared as well, and an untouched pixel reads back as zero in all four channels.
const QColor kNothing(0, 0, 0, 0);

// Only the spots that matter to a case are listed; the others are not looked at.
struct ColourCase {
  const char* name;
  int fdi;
  QList<Finding> stored;
  QList<Finding> drafts;
  std::vector<std::pair<Spot, QColor>> expected;
};

}  // namespace

// Covers two questions: which finding wins a zone, and where a surface lies on the screen. Buccal
// is at the top for upper teeth and at the bottom for lower ones. Mesial points to the midline, so
// it is on the right for 16 and 46 and on the left for 26.
TEST(BigToothPainter, ResolvesEachZoneToTheRightColour) {
  using T = FindingType;
  // The last argument of finding() is a day, and a later day is newer. In the second case both
  // findings cover O, and the restoration of day 9 beats the caries of day 2, which keeps only M.
  // Age does not decide everything: a missing tooth of day 3 still empties a tooth with a caries
  // of day 8, and a draft of day 9 leaves a stored zone of day 2 alone.
  const ColourCase cases[] = {
      {"no findings: base fill everywhere", 16, {}, {},
       {{Spot::leftStrip, kBase}, {Spot::rightStrip, kBase}, {Spot::topFace, kBase}, {Spot::bottomFace, kBase},
        {Spot::centre, kBase}}},
      {"the newest stored finding wins a zone", 16,
       {finding("resto", 16, T::restoration, "O", 9), finding("car", 16, T::caries, "MO", 2)}, {},
       {{Spot::centre, meta(T::restoration)}, {Spot::rightStrip, meta(T::caries)}, {Spot::leftStrip, kBase}}},
      {"a crown with a caries fills the box at 0.55, without zones, hints or letters", 16,
       {finding("crown", 16, T::crown, "", 5), finding("car", 16, T::caries, "O", 4)}, {},
       {{Spot::centre, whole(T::crown)}, {Spot::rightStrip, whole(T::crown)}, {Spot::rightLetter, whole(T::crown)},
        {Spot::topFace, whole(T::crown)}}},
      {"a stored missing tooth has no fill, whatever else it has", 16,
       {finding("car", 16, T::caries, "O", 8), finding("gone", 16, T::missing, "", 3)},
       {finding("d", 16, T::watch, "O", 9)},
       {{Spot::centre, kNothing}, {Spot::rightStrip, kNothing}, {Spot::topFace, kNothing}}},
      {"a draft never covers a stored zone", 16, {finding("resto", 16, T::restoration, "O", 2)},
       {finding("d", 16, T::caries, "OM", 9)},
       {{Spot::centre, meta(T::restoration)}, {Spot::rightStrip, draft(T::caries)}}},
      {"a draft alone is faded", 16, {}, {finding("d", 16, T::restoration, "MO", 9)},
       {{Spot::centre, draft(T::restoration)}, {Spot::rightStrip, draft(T::restoration)}, {Spot::leftStrip, kBase}}},
      {"a draft of a missing tooth only sets the whole-tooth colour", 16, {}, {finding("d", 16, T::missing, "", 9)},
       {{Spot::centre, whole(T::missing)}}},
      {"F on 11 is the buccal face, at the top of an upper tooth", 11, {finding("f", 11, T::caries, "F")}, {},
       {{Spot::topFace, meta(T::caries)}, {Spot::bottomFace, kBase}}},
      {"P on 36 is the lingual face, at the top of a lower tooth", 36, {finding("p", 36, T::caries, "P")}, {},
       {{Spot::topFace, meta(T::caries)}, {Spot::bottomFace, kBase}}},
      {"B on 36 lies at the bottom", 36, {finding("b", 36, T::watch, "B")}, {},
       {{Spot::bottomFace, meta(T::watch)}, {Spot::topFace, kBase}}},
      {"I on 46 colours the centre like O", 46, {finding("i", 46, T::restoration, "I")}, {},
       {{Spot::centre, meta(T::restoration)}}},
      {"O on 11 colours the centre like I", 11, {finding("o", 11, T::restoration, "O")}, {},
       {{Spot::centre, meta(T::restoration)}}},
      {"the mesial strip of 16 is on the right", 16, {finding("m", 16, T::caries, "M")}, {},
       {{Spot::rightStrip, meta(T::caries)}, {Spot::leftStrip, kBase}}},
      {"the mesial strip of 26 is on the left", 26, {finding("m", 26, T::caries, "M")}, {},
       {{Spot::leftStrip, meta(T::caries)}, {Spot::rightStrip, kBase}}},
      {"the distal strip of 46 is on the left", 46, {finding("d", 46, T::caries, "D")}, {},
       {{Spot::leftStrip, meta(T::caries)}, {Spot::rightStrip, kBase}}},
  };
  for (const ColourCase& c : cases) {
    // The tooth is not selected, so no selection ring is drawn.
    const QImage image = paintTooth(BigToothPainter::resolve(c.fdi, c.stored, c.drafts, false, kColors));
    for (const auto& [spot, colour] : c.expected) {
      const QColor actual = image.pixelColor(at(spot) + QPoint(kMargin, kMargin));
      // The default tolerance of 3 per channel absorbs the rounding of blending and premultiplied
      // alpha. A failed spot does not stop the loop, so one run reports all wrong zones.
      EXPECT_TRUE(near(actual, colour)) << c.name << ": " << nameOf(spot) << " is " << describe(actual)
                                        << ", expected " << describe(colour);
    }
  }
}

namespace {

// Whether any pixel of the image column `x` (canvas coordinates) between the two rows holds a
// colour that `matches`, and whether any holds nothing.
struct Column {
  // Read together: a match and a gap on the same line mean dashes, a line without a gap is solid.
  bool any = false;
  bool gap = false;
};
// Both end rows are included. Results are gathered with "or", so one pixel is enough to set a
// flag.
Column scanColumn(const QImage& image, int x, int fromY, int toY, const std::function<bool(const QColor&)>& matches) {
  Column out;
  for (int y = fromY; y <= toY; ++y) {
    const QColor c = image.pixelColor(x + kMargin, y + kMargin);
    out.any |= matches(c);
    // A threshold instead of 0, so that a faint trace of a smoothed edge still counts as empty.
    out.gap |= c.alpha() < 10;
  }
  return out;
}
// The same scan along a row, for horizontal edges.
Column scanRow(const QImage& image, int y, int fromX, int toX, const std::function<bool(const QColor&)>& matches) {
  Column out;
  for (int x = fromX; x <= toX; ++x) {
    const QColor c = image.pixelColor(x + kMargin, y + kMargin);
    out.any |= matches(c);
    out.gap |= c.alpha() < 10;
  }
  return out;
}
// These tests for a hue are loose on purpose: smoothed strokes are partly transparent and mixed
// with what lies under them, so an exact colour would seldom be met. Blue stands for the outline
// and green for the selection, as set in kColors.
bool bluish(const QColor& c) { return c.alpha() > 60 && c.blue() > 150 && c.red() < 100; }
bool greenish(const QColor& c) { return c.alpha() > 60 && c.green() > 150 && c.red() < 100; }
bool orange(const QColor& c) { return c.alpha() > 60 && c.red() > c.green() && c.green() > c.blue() + 40; }

}  // namespace

TEST(BigToothPainter, DrawsDashedRingsAndOutlines) {
  using T = FindingType;
  // Missing: the outline is dashed in the outline-variant colour; the draft still draws its ring.
  const QImage missing = paintTooth(BigToothPainter::resolve(
      16, {finding("gone", 16, T::missing)}, {finding("d", 16, T::watch, "O", 9)}, false, kColors));
  // Row 2 is the top edge of the body. The gaps can be seen only because a missing tooth has no
  // fill; over a fill the pixels between the dashes would not be empty.
  const Column outline = scanRow(missing, 2, 14, 44, bluish);
  EXPECT_TRUE(outline.any && outline.gap) << "dashes and gaps along the top edge";
  // Column 4 lies two units inside the left edge of the body, where the draft's ring runs.
  const Column ring = scanColumn(missing, 4, 20, 76, orange);
  EXPECT_TRUE(ring.any) << "the draft's dashed inner ring in the watch colour";

  // A tooth with findings: the outline is solid, no ring without drafts.
  const QImage plain = paintTooth(BigToothPainter::resolve(16, {finding("c", 16, T::caries, "O")}, {}, false, kColors));
  const Column solid = scanRow(plain, 2, 14, 44, [](const QColor& c) { return c.alpha() > 60; });
  EXPECT_FALSE(solid.gap) << "a solid outline";
  // The same scan as above, now without a draft, shows that the orange really came from the ring.
  EXPECT_FALSE(scanColumn(plain, 4, 20, 76, orange).any);

  // The selection ring lies just outside the body, dashed, in the primary colour.
  const QImage selected = paintTooth(BigToothPainter::resolve(16, {}, {}, true, kColors));
  // Column -1 is outside the canvas, so nothing but the ring can colour it.
  const Column selection = scanColumn(selected, -1, 10, 86, greenish);
  EXPECT_TRUE(selection.any && selection.gap);
  EXPECT_FALSE(scanColumn(plain, -1, 10, 86, greenish).any);
}

// The surface map is compared by identity, not by content: two resolves of equal input ask for a
// repaint, while a copy, which shares the map, does not. Keeping a painter therefore saves
// painting, resolving it again does not.
TEST(BigToothPainter, RepaintsWhenAnythingItDrawsChanges) {
  const auto a = BigToothPainter::resolve(16, {}, {}, false, kColors);
  const auto b = BigToothPainter::resolve(16, {}, {}, false, kColors);
  EXPECT_TRUE(b.shouldRepaint(a)) << "a new resolve has a new surface map";
  EXPECT_FALSE(a.shouldRepaint(a));
  auto c = a;
  EXPECT_FALSE(c.shouldRepaint(a));
  EXPECT_TRUE(BigToothPainter::resolve(16, {}, {}, true, kColors).shouldRepaint(a));
}

// The label gives number, name, stored findings and drafts, in that order. Without stored findings
// it says so, and without drafts that part is left out. Surfaces are put in the fixed order, so DO
// is read as OD.
TEST(BigTooth, AccessibilityLabelNamesToothFindingsAndDrafts) {
  using T = FindingType;
  const std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(QStringLiteral("en"));
  EXPECT_EQ(BigTooth::accessibilityLabel(*en, 16, {finding("c", 16, T::caries, "MO")}, {finding("d", 16, T::watch)}),
            QStringLiteral("Tooth 16, upper right first molar, caries MO, drafts: watch"));
  EXPECT_EQ(BigTooth::accessibilityLabel(*en, 33, {}, {}), QStringLiteral("Tooth 33, lower left canine, no findings"));
  EXPECT_EQ(BigTooth::accessibilityLabel(*en, 42, {finding("r", 42, T::restoration, "DO"), finding("e", 42, T::endo)},
                                         {finding("d1", 42, T::caries), finding("d2", 42, T::crown)}),
            QStringLiteral("Tooth 42, lower right lateral incisor, restoration OD, endo, drafts: caries, crown"));
  EXPECT_EQ(BigTooth::accessibilityLabel(*en, 25, {}, {}), QStringLiteral("Tooth 25, upper left second premolar, no findings"));
}

TEST(BigArchView, ToothWidthFollowsTheRowWithinLimits) {
  // The pairs fit (row - 16) / 8, held between 44 and 58: a row of 424 gives 408 / 8 = 51. At 368
  // and 480 the formula just reaches the limits, while 200 and 1200 lie beyond them.
  const std::pair<int, int> cases[] = {{200, 44}, {368, 44}, {376, 45}, {424, 51}, {472, 57}, {480, 58}, {1200, 58}};
  for (const auto& [row, width] : cases) EXPECT_EQ(BigArchView::toothWidthFor(row), width) << "row " << row;
}

TEST(BigArchView, LaysTheQuadrantOutAsSeenAndReportsTaps) {
  // The chart and the list of taps are declared before the window, so they outlive the view that
  // the window owns and destroys.
  ChartModel chart;
  chart.store({finding("c", 16, FindingType::caries, "MO", 2)});
  chart.drafts({finding("d", 16, FindingType::watch, "", 3)});
  std::vector<int> taps;
  QWidget window;
  window.setLayoutDirection(Qt::RightToLeft);  // an Arabic interface: the picture keeps its order
  auto* view = new BigArchView(chart, {.quadrant = Quadrant::upperRight, .selectedTooth = 16,
                                       .onToothTap = [&](int fdi) { taps.push_back(fdi); }},
                               &window);
  // 480 is the smallest width tested above that gives teeth of 58, the width expected of each
  // tooth below.
  view->setGeometry(0, 0, 480, 200);
  window.resize(480, 200);
  window.show();
  // The children get their places only once the layout has run, so the test waits until the last
  // tooth has moved right. Positions read earlier would mean nothing, hence the assertion that
  // stops the test.
  ASSERT_TRUE(spinUntil([&] { return view->tooth(7)->x() > 300; }));

  // Left to right on the screen: 18 … 11, the first and the last tooth at the row's ends.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(view->tooth(i)->props().fdi, 18 - i);
    if (i > 0) {
      EXPECT_GT(view->tooth(i)->x(), view->tooth(i - 1)->x());
    }
    EXPECT_EQ(view->tooth(i)->props().width, 58);
  }
  // A tooth widget is wider than its tooth by the ring margin on each side, so its own x is
  // negative here. Adding the margin gives the edge of the tooth: 0 for the first, and 480 as the
  // right edge of the last.
  EXPECT_EQ(view->tooth(0)->x() + BigTooth::kRingMargin, 0);
  EXPECT_EQ(view->tooth(7)->x() + BigTooth::kRingMargin + 58, 480);
  // The midline is to the right of this quadrant, so mesial is the right word even though the
  // window runs from right to left.
  EXPECT_EQ(view->ruler()->leftWord(), QStringLiteral("Distal"));
  EXPECT_EQ(view->ruler()->rightWord(), QStringLiteral("Mesial"));

  // Tooth 16: split into stored and drafts, selected, named for assistive technology.
  const BigTooth* sixteen = view->tooth(2);
  // Index 2 is tooth 18 - 2 = 16. Its two findings must not end up in one list, as drafts are
  // painted and named differently.
  EXPECT_EQ(sixteen->props().stored.size(), 1);
  EXPECT_EQ(sixteen->props().drafts.size(), 1);
  EXPECT_TRUE(sixteen->props().selected);
  EXPECT_FALSE(view->tooth(3)->props().selected);
  EXPECT_EQ(sixteen->accessibleName(), QStringLiteral("Tooth 16, upper right first molar, caries MO, drafts: watch"));

  // Index 5 is tooth 18 - 5 = 13. Comparing the whole list also shows that one click reports one
  // tap.
  QTest::mouseClick(view->tooth(5), Qt::LeftButton);
  EXPECT_EQ(taps, std::vector<int>{13});

  // Another quadrant, and a chart that changed.
  chart.store({});
  // No tooth is selected in the new props and the tap callback is empty. The upper left quadrant
  // counts outwards from the midline, so 21 comes first and mesial moves to the left.
  view->setProps({.quadrant = Quadrant::upperLeft, .onToothTap = {}});
  EXPECT_EQ(view->tooth(0)->props().fdi, 21);
  EXPECT_EQ(view->ruler()->leftWord(), QStringLiteral("Mesial"));
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(view->tooth(i)->props().selected);
}

}  // namespace big_tooth_test
