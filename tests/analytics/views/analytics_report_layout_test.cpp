// The report grid and its editing: rows, drops, the edit chrome, auto-scroll, the customize bar and
// the hidden-cards tray.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <optional>

#include "analytics/views/analytics_customize_bar.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "analytics/views/analytics_report_layout.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace views_analytics_report_layout_test {

namespace {

using Block = AnalyticsReportBlock;
using Move = std::pair<Block, std::optional<Block>>;

// A window with a theme and a catalogue, the host of the views under test.
struct Host {
  // Owns the tree: the grids, bars and trays below are made with a bare new and this window as
  // parent, so they go away with the host.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // The theme and the catalogue go onto the window before it is shown and before a test puts a
  // view under it, so the views find both from their first build.
  explicit Host(QString language = QStringLiteral("en"), QSize size = {900, 900}) {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(language));
    window->resize(size);
    window->show();
  }
};

// A card view that counts its taps.
QPushButton* card(int height, int* taps = nullptr) {
  // The button starts without a parent. Whoever gets it in a cell has to take it over; the grid
  // does so by placing it in its own widget tree.
  auto* view = new QPushButton(QStringLiteral("card"));
  view->setMinimumHeight(height);
  view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The connection has no context object and keeps the bare pointer, so the counter must stay
  // alive for as long as the button can be clicked.
  if (taps != nullptr) QObject::connect(view, &QPushButton::clicked, [taps] { ++*taps; });
  return view;
}

// Makes one new 120 px button per pair and keeps the order, so props().cells[i].view in a test is
// the card of the i-th pair. A second call gives other widgets, which the grid would see as new
// views.
QList<AnalyticsReportCellData> cellsOf(const QList<std::pair<Block, int>>& layout) {
  QList<AnalyticsReportCellData> cells;
  for (const auto& [block, span] : layout) cells.append({block, span, card(120)});
  return cells;
}

// Drag events merely point at their data, so the caller holds it here and must keep it alive until
// the last event that carries it has been sent.
std::unique_ptr<QMimeData> payload(Block block) { return std::unique_ptr<QMimeData>(analyticsReportBlockMimeData(block)); }

// Sends a drag over `target` and, when asked, the drop; gives whether the target took the drag.
bool dragOver(QWidget* target, const QMimeData* data) {
  // The events go straight to the target at its centre. No QDrag runs, so no nested loop and no
  // real pointer are involved.
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  // Both steps count: a target that takes the enter but refuses the move is reported as refusing.
  return enter.isAccepted() && move.isAccepted();
}
// Sends the drop on its own, without an enter before it, and gives no result. Tests judge it by
// the moves that the grid reported and by the highlight.
void drop(QWidget* target, const QMimeData* data) {
  QDropEvent event(QPointF(target->rect().center()), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Finds the edit frame around a block's card. Hidden frames are passed over, so the grid must be
// on screen first, and a grid that is viewing gives null. The pointer should be fetched again
// after a change of layout, since frames may be replaced.
DraggableReportCell* cellOf(const QWidget* grid, Block block) {
  for (DraggableReportCell* cell : grid->findChildren<DraggableReportCell*>()) {
    if (cell->isVisible() && cell->props().block == block) return cell;
  }
  return nullptr;
}

// The zone after the last row, or null when none is visible, which is how the tests tell that the
// grid is not editing.
TailDropZone* tailOf(const QWidget* grid) {
  for (TailDropZone* zone : grid->findChildren<TailDropZone*>()) {
    if (zone->isVisible()) return zone;
  }
  return nullptr;
}

// Runs the deletions the views asked for (a test body is outside any event loop, so the loops
// that spinUntil runs would not).
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A click delivered through the window, so it lands where the window's hit test sends it.
void clickThroughWindow(QWidget* window, QWidget* over) {
  // The position is in window coordinates and the click goes to the QWindow, so Qt picks the
  // receiving widget. A click sent straight to the widget would reach it even with
  // WA_TransparentForMouseEvents set, and the editing test would then prove nothing.
  const QPoint at = over->mapTo(window, over->rect().center());
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

// The function returns rows of indices into the spans. The test turns them back into the raw
// spans, so the expected rows read like the input cut into pieces.
TEST(AnalyticsReportFlowRows, RowsOfTwelveColumns) {
  struct Case {
    const char* name;
    std::vector<int> spans;
    bool compact;
    std::vector<std::vector<int>> rowSpans;
  };
  // A row is filled until the next span would pass 12. With {6, 4, 6} the sum is 10 after two
  // cards and would be 16 with the third, so a new row starts and two columns stay free. With {0,
  // 12} the zero counts as 1, and 1 + 12 = 13 no longer fits. The expected rows keep 0 and 13 as
  // given, because the widths used for counting are not written back.
  const std::vector<Case> cases{
      {"report spans", {4, 4, 4, 6, 6, 12, 4}, false, {{4, 4, 4}, {6, 6}, {12}, {4}}},
      {"a row that cannot take the next", {6, 4, 6}, false, {{6, 4}, {6}}},
      {"a span above 12 stands alone", {4, 13, 4}, false, {{4}, {13}, {4}}},
      {"a span below 1 counts as 1", {0, 12}, false, {{0}, {12}}},
      {"compact: one card a row", {4, 4, 6}, true, {{4}, {4}, {6}}},
      {"nothing", {}, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<int>> got;
    for (const std::vector<int>& row : analyticsReportFlowRows(c.spans, c.compact)) {
      std::vector<int> spans;
      // Each entry is an index, so out-of-order or repeated cards would show up as wrong spans
      // here.
      for (int i : row) spans.push_back(c.spans[size_t(i)]);
      got.push_back(spans);
    }
    EXPECT_EQ(got, c.rowSpans) << c.name;
  }
}

TEST(AnalyticsReportAutoScroll, NearAnEdgeEachMoveScrollsByTwenty) {
  // The area: top edge at 100, 600 high, scroll range 0..1000.
  struct Case {
    const char* name;
    int pointerY;
    int offset;
    // No value means the pointer is clear of both edges. Near an edge there is a value even when
    // the offset cannot change any further.
    std::optional<int> next;
  };
  // The area spans 100 to 700, so the top zone ends before 196 and the bottom zone starts after
  // 604; both limits themselves are outside. At 195 the offset goes from 300 to 280, at 605 to
  // 320. The result is held in the range: 10 - 20 gives 0, and 995 + 20 gives 1000. At offset 0
  // the answer is 0, not an empty one.
  const std::vector<Case> cases{
      {"95 px below the top", 195, 300, 280},
      {"exactly 96 px below the top", 196, 300, std::nullopt},
      {"above the area", 40, 300, 280},
      {"exactly 96 px above the bottom", 604, 300, std::nullopt},
      {"95 px above the bottom", 605, 300, 320},
      {"below the area", 900, 300, 320},
      {"held at the start", 150, 10, 0},
      {"already at the start", 150, 0, 0},
      {"held at the end", 650, 995, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(analyticsReportAutoScrollOffset(c.pointerY, 100, 600, c.offset, 0, 1000), c.next) << c.name;
  }
}

TEST(AnalyticsReportFlowGrid, LaysOutRowsInProportionAndFromTheReadingStart) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    Host host(direction == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en"));
    // Set on the window before the grid is made, so the grid inherits the direction instead of
    // being told.
    host.window->setLayoutDirection(direction);
    auto* grid = new AnalyticsReportFlowGrid({.cells = cellsOf({{Block::kpis, 12},
                                                                 {Block::topArticles, 4},
                                                                 {Block::revenueChart, 8},
                                                                 {Block::claims, 6}}),
                                              .gap = 20},
                                             host.window.get());
    grid->setGeometry(0, 0, 860, 800);
    grid->show();
    // Rows are listed in reading order, so the same expectation holds in both directions; just the
    // positions on screen are mirrored. The spans give 12, then 4 + 8 = 12, then 6 alone.
    EXPECT_EQ(grid->rows(), (QList<QList<Block>>{{Block::kpis}, {Block::topArticles, Block::revenueChart}, {Block::claims}}));
    const auto* first = grid->props().cells[1].view;
    const auto* second = grid->props().cells[2].view;
    // The widths come from a layout pass that may need the event loop. Comparing them before both
    // cards have a size could read stale zeros.
    ASSERT_TRUE(spinUntil([&] { return first->width() > 0 && second->width() > 0; }));
    EXPECT_EQ(first->width(), 280) << "(860 - 20) * 4 / 12";
    // The same 840 px without the gap, times 8 / 12. Together with the gap the two cards fill the
    // width: 280 + 20 + 560 = 860.
    EXPECT_EQ(second->width(), 560);
    EXPECT_EQ(first->y(), second->y()) << "aligned at the top";
    if (direction == Qt::LeftToRight) {
      // x() is relative to each view's own parent, so both corners are mapped into the grid before
      // they are compared.
      EXPECT_LT(first->mapTo(grid, QPoint()).x(), second->mapTo(grid, QPoint()).x());
    } else {
      EXPECT_GT(first->mapTo(grid, QPoint()).x(), second->mapTo(grid, QPoint()).x()) << "the first card on the right";
    }
    EXPECT_EQ(grid->findChildren<DraggableReportCell*>().size(), 0) << "viewing: the cards as they are";
    EXPECT_EQ(tailOf(grid), nullptr);
  }
}

TEST(AnalyticsReportFlowGrid, EditingWrapsEveryCardAndCompactKeepsOneARow) {
  Host host;
  auto* grid = new AnalyticsReportFlowGrid(
      {.cells = cellsOf({{Block::topArticles, 4}, {Block::caregivers, 4}, {Block::claims, 4}}), .editing = true,
       .compact = true},
      host.window.get());
  grid->setGeometry(0, 0, 600, 800);
  grid->show();
  // Three spans of 4 would share one row of 12 columns; compact overrides that, and the spans no
  // longer matter.
  EXPECT_EQ(grid->rows(), (QList<QList<Block>>{{Block::topArticles}, {Block::caregivers}, {Block::claims}}));
  for (Block b : {Block::topArticles, Block::caregivers, Block::claims}) {
    DraggableReportCell* cell = cellOf(grid, b);
    ASSERT_NE(cell, nullptr);
    // The frame is measured, not the card inside it, which is smaller by whatever the chrome takes
    // up.
    ASSERT_TRUE(spinUntil([&] { return cell->width() == 600; })) << "a full row each";
  }
  ASSERT_NE(tailOf(grid), nullptr);
  EXPECT_EQ(tailOf(grid)->text(), QStringLiteral("Drop here to move to the end"));
  EXPECT_EQ(tailOf(grid)->height(), TailDropZone::kHeight);
}

TEST(AnalyticsReportFlowGrid, DropsReportTheDraggedCardAndItsTarget) {
  Host host;
  // Collects every reported move in order. An empty second part stands for the end of the report.
  QList<Move> moves;
  auto* grid = new AnalyticsReportFlowGrid(
      {.cells = cellsOf({{Block::kpis, 12}, {Block::revenueChart, 6}, {Block::bookingsChart, 6}}),
       .editing = true,
       .onMove = [&](Block dragged, std::optional<Block> target) { moves.append({dragged, target}); }},
      host.window.get());
  grid->setGeometry(0, 0, 800, 800);
  grid->show();

  // One payload serves all the drags below, so it is held until the end of the test.
  const auto revenue = payload(Block::revenueChart);
  DraggableReportCell* own = cellOf(grid, Block::revenueChart);
  DraggableReportCell* other = cellOf(grid, Block::kpis);
  TailDropZone* tail = tailOf(grid);
  // Checked together before use, since each of the three is null if the grid did not build its
  // edit frames.
  ASSERT_TRUE(own && other && tail);

  // A card refuses itself: no highlight, no call.
  EXPECT_FALSE(dragOver(own, revenue.get()));
  EXPECT_FALSE(own->isHighlighted());
  // Sent in spite of the refusal, so a drop on the card's own frame has to be harmless by itself.
  drop(own, revenue.get());
  EXPECT_TRUE(moves.isEmpty());

  // Foreign data is refused everywhere.
  QMimeData text;
  // The text is the name of a real block, yet plain text does not count as a card: the data has to
  // come in the form that analyticsReportBlockMimeData makes.
  text.setText(QStringLiteral("revenueChart"));
  EXPECT_FALSE(dragOver(other, &text));
  EXPECT_FALSE(dragOver(tail, &text));
  drop(tail, &text);
  EXPECT_TRUE(moves.isEmpty());

  // Another card: highlighted while hovering, the drop reports (dragged, target).
  EXPECT_TRUE(dragOver(other, revenue.get()));
  EXPECT_TRUE(other->isHighlighted());
  EXPECT_EQ(other->chrome()->borderColor(), AnalyticsDashboardTheme::light().accent);
  // The highlight shows as colour and width together, and the drop must put both back: accent at 2
  // while hovering, accentTint at 1 afterwards.
  EXPECT_EQ(other->chrome()->borderWidth(), 2);
  drop(other, revenue.get());
  EXPECT_FALSE(other->isHighlighted());
  EXPECT_EQ(other->chrome()->borderColor(), AnalyticsDashboardTheme::light().accentTint);
  EXPECT_EQ(other->chrome()->borderWidth(), 1);

  // Leaving without a drop takes the highlight off and reports nothing.
  EXPECT_TRUE(dragOver(tail, revenue.get()));
  EXPECT_TRUE(tail->isHighlighted());
  // Ends the hover, so the next drag over the zone starts again with an enter.
  QDragLeaveEvent leave;
  QApplication::sendEvent(tail, &leave);
  EXPECT_FALSE(tail->isHighlighted());

  // The tail zone: (dragged, none).
  EXPECT_TRUE(dragOver(tail, revenue.get()));
  drop(tail, revenue.get());
  // The whole list is compared, which also shows that the refused drags and the one that left have
  // added nothing.
  EXPECT_EQ(moves, (QList<Move>{{Block::revenueChart, Block::kpis}, {Block::revenueChart, std::nullopt}}));
}

TEST(AnalyticsReportFlowGrid, ANewLayoutFromInsideADropKeepsTheViewsAndDropsTheRest) {
  Host host;
  auto* grid = new AnalyticsReportFlowGrid({.cells = cellsOf({{Block::kpis, 12}, {Block::payments, 6}, {Block::claims, 6}}),
                                            .editing = true},
                                           host.window.get());
  // Guarded pointers turn null when their widget is deleted, so the test can ask afterwards which
  // views survived without touching freed memory.
  QPointer<QWidget> kpisView = grid->props().cells[0].view;
  QPointer<QWidget> paymentsView = grid->props().cells[1].view;
  QPointer<QWidget> claimsView = grid->props().cells[2].view;
  // Like the report tab: the move is applied at once, from inside the drop, and the claims card
  // left out (its data went away).
  AnalyticsReportFlowGrid::Props next = grid->props();
  // The cells are copied from the current props, so they carry the same view pointers. That is how
  // the grid can tell which cards to keep; claims is in no cell any more.
  next.cells = {grid->props().cells[1], grid->props().cells[0]};
  // The arguments are ignored: whatever is dropped, the prepared layout goes in. It runs while the
  // drop on the old frame is still being handled, so the grid must cope with a new layout in the
  // middle of its own event.
  next.onMove = [&](Block, std::optional<Block>) {
    AnalyticsReportFlowGrid::Props moved = next;
    // The new layout goes in without a callback, so no later drop can run this lambda again.
    moved.onMove = {};
    grid->setProps(moved);
  };
  // The original three cells with the callback added. It is set through setProps because the
  // lambda needs the grid pointer, which exists only after construction.
  AnalyticsReportFlowGrid::Props first = grid->props();
  first.onMove = next.onMove;
  grid->setProps(first);
  grid->setGeometry(0, 0, 800, 800);
  grid->show();

  const auto data = payload(Block::payments);
  DraggableReportCell* target = cellOf(grid, Block::kpis);
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(dragOver(target, data.get()));
  drop(target, data.get());
  // Checked right after the drop, with no wait: the new rows are in force as soon as the callback
  // has returned.
  EXPECT_EQ(grid->rows(), (QList<QList<Block>>{{Block::payments}, {Block::kpis}}));
  // The view may go by deleteLater, so the posted deletions are run on each turn until the pointer
  // is null.
  ASSERT_TRUE(spinUntil([&] {
    runDeferredDeletes();
    return claimsView.isNull();
  })) << "a view left out is deleted";
  ASSERT_TRUE(kpisView && paymentsView);
  EXPECT_TRUE(spinUntil([&] { return kpisView->isVisible() && paymentsView->isVisible(); }));
  // The kept card sits in the chrome of the frame that cellOf finds now, not in one left from the
  // layout before.
  EXPECT_EQ(qobject_cast<EditChrome*>(kpisView->parentWidget()), cellOf(grid, Block::kpis)->chrome());

  // Back to viewing: the views take their taps again.
  AnalyticsReportFlowGrid::Props viewing = grid->props();
  viewing.editing = false;
  grid->setProps(viewing);
  // In editing, this attribute is what lets presses pass the card by. If it stayed set, the card
  // would be dead after the return to viewing.
  EXPECT_FALSE(kpisView->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The frames go by deferred deletion as well, so the search is repeated until none is left in
  // the tree.
  EXPECT_TRUE(spinUntil([&] {
    runDeferredDeletes();
    return grid->findChildren<DraggableReportCell*>().isEmpty();
  }));
}

TEST(AnalyticsReportFlowGrid, WhileEditingATapInsideACardOnlyWorksThroughItsCloseTile) {
  Host host;
  int taps = 0;
  QList<Block> removed;
  // Starts in viewing mode. The first click proves that the helper really reaches the card,
  // without which the missing tap in editing would mean nothing.
  AnalyticsReportFlowGrid::Props props{.cells = {{Block::claims, 12, card(160, &taps)}},
                                       .editing = false,
                                       .onRemove = [&](Block b) { removed.append(b); }};
  auto* grid = new AnalyticsReportFlowGrid(props, host.window.get());
  grid->setGeometry(0, 0, 600, 400);
  grid->show();
  // The same card stays in the cells for both modes, so this pointer remains good after the
  // switch.
  QWidget* view = props.cells[0].view;
  ASSERT_TRUE(spinUntil([&] { return view->isVisible() && view->height() > 0; }));
  clickThroughWindow(host.window.get(), view);
  ASSERT_TRUE(spinUntil([&] { return taps == 1; })) << "viewing: the card takes its tap";

  props.editing = true;
  grid->setProps(props);
  DraggableReportCell* cell = cellOf(grid, Block::claims);
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(spinUntil([&] { return cell->isVisible() && cell->height() > 0; }));
  clickThroughWindow(host.window.get(), view);
  // Something that must not happen cannot be waited for, so the condition is watched for a while
  // to catch a late tap or removal.
  EXPECT_TRUE(holdsFor(50, [&] { return taps == 1 && removed.isEmpty(); }));

  EditChromeTile* close = cell->chrome()->closeTile();
  EXPECT_EQ(close->accessibleName(), QStringLiteral("Remove card"));
  clickThroughWindow(host.window.get(), close);
  ASSERT_TRUE(spinUntil([&] { return removed == QList<Block>{Block::claims}; }));
  // The tile's click was for the tile alone and did not fall through to the card under it.
  EXPECT_EQ(taps, 1);
}

TEST(AnalyticsReportFlowGrid, AutoScrollMovesTheEnclosingScrollArea) {
  // The window is low on purpose: each block below takes a full row of at least 300 px, so the
  // content is far taller than the 500 px in view.
  Host host(QStringLiteral("en"), {800, 500});
  auto* area = new QScrollArea(host.window.get());
  area->setWidgetResizable(true);
  area->setGeometry(0, 0, 800, 500);
  QList<AnalyticsReportCellData> cells;
  for (Block b : kAllAnalyticsReportBlocks) cells.append({b, 12, card(300)});
  // Made without a parent, because setWidget hands the grid to the scroll area.
  auto* grid = new AnalyticsReportFlowGrid({.cells = cells, .editing = true});
  area->setWidget(grid);
  area->show();
  QScrollBar* bar = area->verticalScrollBar();
  // The range is known after layout. Until then setValue would be cut to a smaller maximum and the
  // numbers below would be off.
  ASSERT_TRUE(spinUntil([&] { return bar->maximum() > 1000; }));
  DraggableReportCell* cell = cellOf(grid, Block::kpis);
  // autoScroll takes a global position, so the visible edges are mapped to the screen first; the
  // window may stand anywhere.
  const int top = area->viewport()->mapToGlobal(QPoint()).y();
  const int bottom = top + area->viewport()->height();

  bar->setValue(50);
  // 95 px is inside the edge zone, so one call takes 20 off: 50 becomes 30.
  cell->autoScroll(QPoint(100, top + 95));
  EXPECT_EQ(bar->value(), 30);
  cell->autoScroll(QPoint(100, top + 96));
  EXPECT_EQ(bar->value(), 30) << "96 px below the top edge is clear of it";
  // Two moves in a row: 30 becomes 10, and 10 - 20 is held at 0.
  cell->autoScroll(QPoint(100, top + 10));
  cell->autoScroll(QPoint(100, top + 10));
  EXPECT_EQ(bar->value(), 0) << "never before the start";

  // With 5 px left, a full step of 20 would overshoot; the bar stops at its maximum.
  bar->setValue(bar->maximum() - 5);
  cell->autoScroll(QPoint(100, bottom - 95));
  EXPECT_EQ(bar->value(), bar->maximum()) << "never past the end";
}

TEST(AnalyticsCustomizeBar, ViewingAndEditingPills) {
  Host host;
  int toggles = 0;
  int resets = 0;
  auto* bar = new AnalyticsCustomizeBar({.editing = false, .onToggle = [&] { ++toggles; }, .onReset = [&] { ++resets; }},
                                        host.window.get());
  bar->setGeometry(0, 0, 800, 48);
  bar->show();
  ASSERT_EQ(bar->pills().size(), 1);
  EXPECT_EQ(bar->hint(), nullptr);
  EXPECT_EQ(bar->pills()[0]->props().label, QStringLiteral("Customize layout"));
  // Past the middle of the 800 px bar, a loose bound that does not depend on the width of the
  // label.
  ASSERT_TRUE(spinUntil([&] { return bar->pills()[0]->x() > 400; })) << "at the end side";
  QTest::mouseClick(bar->pills()[0], Qt::LeftButton);
  // The callback merely counts. The mode is changed by the props set next, as the owner of the bar
  // would do it.
  EXPECT_EQ(toggles, 1);

  AnalyticsCustomizeBar::Props editing = bar->props();
  editing.editing = true;
  bar->setProps(editing);
  ASSERT_EQ(bar->pills().size(), 2);
  ASSERT_NE(bar->hint(), nullptr);
  EXPECT_EQ(bar->hint()->text(), QStringLiteral("Drag cards to rearrange your report. Tap ✕ to hide a card."));
  // The order is fixed: reset first, done last. Done alone is drawn as primary.
  EXPECT_EQ(bar->pills()[0]->props().label, QStringLiteral("Reset layout"));
  EXPECT_FALSE(bar->pills()[0]->props().primary);
  EXPECT_EQ(bar->pills()[1]->props().label, QStringLiteral("Done"));
  EXPECT_TRUE(bar->pills()[1]->props().primary);
  QTest::mouseClick(bar->pills()[0], Qt::LeftButton);
  QTest::mouseClick(bar->pills()[1], Qt::LeftButton);
  EXPECT_EQ(resets, 1);
  // Done calls the same onToggle as the customize pill, so the count goes from 1 to 2.
  EXPECT_EQ(toggles, 2);

  // An icon missing from the symbol font would go unnoticed by the checks on labels, so each
  // constant is looked up; the message gives its code point in hex.
  for (SymbolIcon icon : {AnalyticsCustomizeBar::kCustomizeIcon, AnalyticsCustomizeBar::kResetIcon,
                          AnalyticsCustomizeBar::kDoneIcon, AnalyticsHiddenCardsTray::kRestoreIcon,
                          EditChrome::kCloseIcon, EditChrome::kDragHandleIcon}) {
    EXPECT_TRUE(material_symbols::hasGlyph(icon)) << std::hex << uint32_t(icon.codePoint);
  }
}

TEST(AnalyticsHiddenCardsTray, OnePillPerEntryInOrderThatRestoresIt) {
  Host host(QStringLiteral("sv"));
  QList<Block> restored;
  auto* tray = new AnalyticsHiddenCardsTray(
      {.entries = {{Block::payments, QStringLiteral("Inbetalningar per dag")}, {Block::claims, QStringLiteral("Försäkringskassan")}},
       .onRestore = [&](Block b) { restored.append(b); }},
      host.window.get());
  tray->setGeometry(0, 0, 600, 120);
  tray->show();
  // The heading comes from the Swedish catalogue, while the pill titles are passed in and shown as
  // given.
  EXPECT_EQ(tray->heading()->text(), QStringLiteral("Dolda kort"));
  ASSERT_EQ(tray->pills().size(), 2);
  EXPECT_EQ(tray->pills()[0]->props().label, QStringLiteral("Inbetalningar per dag"));
  EXPECT_EQ(tray->pills()[1]->props().label, QStringLiteral("Försäkringskassan"));
  // Waits for the layout and checks the order at once: the second entry stands to the right of the
  // first.
  ASSERT_TRUE(spinUntil([&] { return tray->pills()[1]->x() > tray->pills()[0]->x(); }));
  // The second pill is clicked, so a tray that restored its first entry, or all of them, would
  // fail.
  QTest::mouseClick(tray->pills()[1], Qt::LeftButton);
  EXPECT_EQ(restored, QList<Block>{Block::claims});
}

}  // namespace views_analytics_report_layout_test
