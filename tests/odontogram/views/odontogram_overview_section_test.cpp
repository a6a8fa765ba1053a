// The overview of a recording's chart marks: which rows can be tapped and removed, the buttons,
// the mouth map's dots and counts, and its picture of the mouth in a right-to-left layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "chart_views_test_support.h"
#include "odontogram/finding_type_meta.h"
#include "odontogram/odontogram_test_support.h"
#include "odontogram/views/odontogram_overview_section.h"
#include "support/async_test.h"
#include "ui/kv/kv_button.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace odontogram_overview_section_test {

namespace {

using Section = OdontogramOverviewSection;

// The default span of 0 to 10 is a usable one, so a row can be tapped unless a test gives other
// limits. The sentence is read as UTF-8 because it holds letters outside ASCII.
TranscriptMark markOf(int fdi, FindingType type, const char* surfaces = "", int start = 0, int end = 10,
                      const char* sentence = "karies på 16") {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = type;
  m.surfaces = parseSurfacesShorthand(QString::fromLatin1(surfaces));
  m.sentence = QString::fromUtf8(sentence);
  m.start = start;
  m.end = end;
  return m;
}

class OverviewSectionTest : public ::testing::Test {
 protected:
  // Each call replaces the window, which deletes the section of the call before, so earlier
  // references end there. Theme and texts are installed before the section is made, so they are in
  // place when its constructor runs.
  Section& show(Section::Props props, const char* language = "en", Qt::LayoutDirection direction = Qt::LeftToRight) {
    window = std::make_unique<QWidget>();
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::light(), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QString::fromLatin1(language)));
    auto* layout = new QVBoxLayout(window.get());
    section = new Section(std::move(props), window.get());
    layout->addWidget(section);
    layout->addStretch(1);
    window->resize(560, 1100);
    window->show();
    // Showing a window leaves layout work in the event queue. Handling it here gives the rows and
    // the grid their geometry before the caller reads it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return *section;
  }

  std::unique_ptr<QWidget> window;
  Section* section = nullptr;
};

TEST_F(OverviewSectionTest, SaveButtonCountsUnsavedMarksAndSavedRowsCannotBeRemoved) {
  const QList<TranscriptMark> marks = {markOf(16, FindingType::caries, "MO"), markOf(26, FindingType::crown),
                                       markOf(36, FindingType::missing)};
  int saves = 0;
  QStringList removed;
  Section::Props props{.marks = marks,
                       .onMarkTap = [](const TranscriptMark&) {},
                       .onRemove = [&](const TranscriptMark& m) { removed << m.key(); },
                       .onSave = [&] { ++saves; },
                       .savedMarkKeys = {marks[1].key()}};
  // The props are copied in, so the test can change its own and hand them over again with
  // setProps.
  Section& s = show(props);
  ASSERT_TRUE(s.saveButton());
  // Three marks less the saved one leave two in the label.
  EXPECT_EQ(s.saveButton()->props().label, "Save 2 to odontogram");
  EXPECT_TRUE(s.saveButton()->isEnabled());
  EXPECT_FALSE(s.viewButton()) << "no open-chart callback, no view button";
  s.saveButton()->click();
  EXPECT_EQ(saves, 1);

  ASSERT_EQ(s.rows().size(), 3);
  EXPECT_TRUE(s.rows()[1]->isSaved());
  EXPECT_FALSE(s.rows()[1]->removeButton()) << "a saved mark has no remove button";
  ASSERT_TRUE(s.rows()[2]->removeButton());
  s.rows()[2]->removeButton()->click();
  // The key is made of tooth, type and surfaces, and the last part is empty for a mark without
  // surfaces. The span is not in it.
  EXPECT_EQ(removed, QStringList{"36|missing|"});

  // Everything saved: a disabled "Saved to odontogram" and no remove buttons at all.
  props.savedMarkKeys = {marks[0].key(), marks[1].key(), marks[2].key()};
  props.onOpenChart = [] {};
  s.setProps(props);
  ASSERT_TRUE(s.saveButton());
  EXPECT_EQ(s.saveButton()->props().label, "Saved to odontogram");
  EXPECT_FALSE(s.saveButton()->isEnabled());
  // click() does nothing on a disabled button, so the count of saves must stay at 1.
  s.saveButton()->click();
  EXPECT_EQ(saves, 1);
  for (Section::MarkRow* row : s.rows()) EXPECT_FALSE(row->removeButton()) << row->mark().key().toStdString();
  ASSERT_TRUE(s.viewButton());
  EXPECT_EQ(s.viewButton()->props().label, "View odontogram");
}

// The row of buttons exists only if there is something to put in it: neither onSave nor
// onOpenChart is given here, so even the container is absent.
TEST_F(OverviewSectionTest, WithoutSaveOrOpenChartThereIsNoButtonRow) {
  Section& s = show({.marks = {markOf(16, FindingType::caries, "MO")}, .onMarkTap = {}, .onRemove = {}});
  EXPECT_FALSE(s.buttonRow());
  EXPECT_FALSE(s.saveButton());
  EXPECT_FALSE(s.viewButton());
  EXPECT_FALSE(s.rows()[0]->removeButton()) << "no remove callback";
}

TEST_F(OverviewSectionTest, OnlyMarksWithAUsableSpanCanBeTapped) {
  struct Case {
    int start, end;
    bool usable;
  };
  // A span is usable when it starts at 0 or later and ends after its start, so 5 to 6 is the
  // shortest that passes. The others lack a start, are empty at 7 to 7, or run backwards at 9 to
  // 4.
  const Case cases[] = {{0, 12, true}, {5, 6, true}, {-1, -1, false}, {-1, 8, false}, {7, 7, false}, {9, 4, false}};
  QList<TranscriptMark> marks;
  // The marks differ only in their span and so share one key, which is why rows are matched to
  // cases by index.
  for (const Case& c : cases) marks << markOf(16, FindingType::caries, "O", c.start, c.end);
  QList<TranscriptMark> tapped;
  Section& s = show({.marks = marks, .onMarkTap = [&](const TranscriptMark& m) { tapped << m; }});
  ASSERT_EQ(s.rows().size(), int(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Section::MarkRow* row = s.rows()[int(i)];
    SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.start).arg(c.end).toStdString());
    EXPECT_EQ(Section::hasUsableSpan(row->mark()), c.usable);
    EXPECT_EQ(row->isTappable(), c.usable);
    EXPECT_EQ(row->showsNotFound(), !c.usable);
    // Emptied before each click, so a tap from the row before cannot pass for this one.
    tapped.clear();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
    if (c.usable) {
      // A tap that should come is waited for, up to 5 seconds. One that should not come has no end
      // to wait for, so the list must stay empty for 100 ms instead.
      ASSERT_TRUE(spinUntil([&] { return !tapped.isEmpty(); }, 5000));
      EXPECT_EQ(tapped.front(), marks[int(i)]);
    } else {
      EXPECT_TRUE(holdsFor(100, [&] { return tapped.isEmpty(); }));
    }
  }
  // Row 2 is the first case without a usable span, -1 to -1.
  const QList<QLabel*> notFound = s.rows()[2]->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(notFound.begin(), notFound.end(),
                          [](QLabel* l) { return l->text() == u"Not found in the final transcript"; }));
}

TEST_F(OverviewSectionTest, RowsShowToothSurfacesSentenceAndSelection) {
  const QList<TranscriptMark> marks = {markOf(16, FindingType::caries, "MO"), markOf(36, FindingType::crown),
                                       markOf(16, FindingType::caries, "MO", 30, 40, "igen karies 16"),
                                       markOf(21, FindingType::watch, "", 0, 4, "")};
  // One key is given as selected. The third mark has another span and sentence but the same tooth,
  // type and surfaces, so its row is selected along with the first.
  Section& s = show({.marks = marks, .selectedMarkKey = marks[0].key()});
  EXPECT_EQ(s.rows()[0]->toothText(), "16 · MO");
  EXPECT_EQ(s.rows()[1]->toothText(), "36") << "no surfaces: the tooth alone";
  EXPECT_EQ(s.rows()[0]->sentenceText(), "“karies på 16”");
  // An empty sentence gives an empty text and not a pair of quotation marks.
  EXPECT_EQ(s.rows()[3]->sentenceText(), "");
  // Two marks of one key are both selected.
  EXPECT_TRUE(s.rows()[0]->isSelected());
  EXPECT_TRUE(s.rows()[2]->isSelected());
  EXPECT_FALSE(s.rows()[1]->isSelected());
}

TEST_F(OverviewSectionTest, MouthGridDotsAndCounts) {
  // The marks are ranked by their place in the list. Caries comes first on 26 and gives the
  // colour, while on 16 the missing mark wins although it comes second.
  const QList<TranscriptMark> marks = {
      markOf(16, FindingType::caries, "O"), markOf(16, FindingType::missing),
      markOf(26, FindingType::caries, "D"), markOf(26, FindingType::restoration, "O"),
      markOf(36, FindingType::endo)};
  Section& s = show({.marks = marks});
  Section::MouthGrid* grid = s.mouthGrid();
  const AppColorScheme& scheme = AppTheme::light().colorScheme;

  const ToothDotStyle hollow = grid->dotStyleOf(16);
  EXPECT_EQ(hollow.fill.alpha(), 0) << "a missing mark leaves the dot hollow";
  EXPECT_TRUE(near(hollow.border, scheme.outlineVariant)) << describe(hollow.border);
  const ToothDotStyle first = grid->dotStyleOf(26);
  EXPECT_TRUE(near(first.fill, FindingTypeMeta::color(FindingType::caries))) << "the first mark's colour";
  EXPECT_EQ(first.border.alpha(), 0);
  const ToothDotStyle empty = grid->dotStyleOf(47);
  QColor emptyColor = scheme.surfaceContainerHighest;
  // An empty tooth has the same 0.55 that the mini mouth expects outside its active quadrant, as
  // no quadrant is active in these props.
  emptyColor.setAlphaF(0.55f);
  EXPECT_TRUE(near(empty.fill, emptyColor)) << describe(empty.fill);

  // Marks are counted and not teeth: both of these lie on 16, and the two of the upper left on 26.
  EXPECT_EQ(grid->countText(Quadrant::upperRight), "2");
  EXPECT_EQ(grid->countText(Quadrant::upperLeft), "2");
  EXPECT_EQ(grid->countText(Quadrant::lowerLeft), "1");
  EXPECT_EQ(grid->countText(Quadrant::lowerRight), "—");
}

// The grid is a picture of the mouth: the patient's right on the viewer's left in both directions,
// while the rows of text mirror.
TEST_F(OverviewSectionTest, MouthGridKeepsThePictureInArabicWhileRowsMirror) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "rtl" : "ltr");
    Section& s = show({.marks = {markOf(16, FindingType::caries, "MO")}, .onSave = [] {}},
                      direction == Qt::RightToLeft ? "ar" : "en", direction);
    Section::MouthGrid* grid = s.mouthGrid();
    EXPECT_LT(grid->cellRect(Quadrant::upperRight).left(), grid->cellRect(Quadrant::upperLeft).left());
    EXPECT_LT(grid->cellRect(Quadrant::lowerRight).left(), grid->cellRect(Quadrant::lowerLeft).left());
    EXPECT_LT(grid->cellRect(Quadrant::upperRight).top(), grid->cellRect(Quadrant::lowerRight).top());
    // Tooth numbers rise away from the midline, so from the left the upper row runs 18 to 11 and
    // then 21 onwards, and the lower row 48 to 41 and then 31 to 38. These comparisons must hold
    // in both directions.
    EXPECT_LT(grid->dotRect(18).left(), grid->dotRect(11).left());
    EXPECT_LT(grid->dotRect(11).left(), grid->dotRect(21).left());
    EXPECT_LT(grid->dotRect(48).left(), grid->dotRect(41).left());
    EXPECT_LT(grid->dotRect(31).left(), grid->dotRect(38).left());
    // A dot without a real size would make the comparisons above say little about the picture.
    EXPECT_GT(grid->dotRect(16).width(), 4);

    // The tooth number starts the row at the reading start.
    Section::MarkRow* row = s.rows()[0];
    const QLabel* tooth = nullptr;
    for (const QLabel* l : row->findChildren<QLabel*>())
      if (l->text() == u"16 · MO") tooth = l;
    ASSERT_TRUE(tooth);
    // The label's centre is mapped into the row and compared with the row's middle, so the check
    // asks only for the side and does not depend on margins or fonts.
    const int centre = tooth->mapTo(row, tooth->rect().center()).x();
    if (direction == Qt::RightToLeft) {
      EXPECT_GT(centre, row->width() / 2);
      EXPECT_EQ(s.saveButton()->props().label, "حفظ 1 في مخطط الأسنان");
    } else {
      EXPECT_LT(centre, row->width() / 2);
    }
  }
}

}  // namespace

}  // namespace odontogram_overview_section_test
