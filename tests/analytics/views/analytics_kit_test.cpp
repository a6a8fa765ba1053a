// The analytics component kit: its palette, the refresh controls, the tab control and switcher,
// the small controls, the dashed rule and the bottom sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTest>
#include <memory>

#include "analytics/views/analytics_bottom_sheet.h"
#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_controls.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "analytics/views/analytics_refresh_buttons.h"
#include "analytics/views/analytics_tabs.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_kit_test {

namespace {

// A window with a theme and the English catalogue, the host of the views under test.
struct Host {
  // Owns the window and, through Qt's parent link, each view given to place(), so a test deletes a
  // view itself only when it must go earlier.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  explicit Host(Brightness brightness = Brightness::Light, QSize size = {800, 1000}) {
    // Theme and catalogue go onto the window before it takes views. The tests construct their
    // views without a parent, so these come within a view's reach only once place() has put it in
    // this window.
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QStringLiteral("en")));
    window->resize(size);
    window->show();
  }
  template <typename View>
  View* place(View* view, QRect geometry = {10, 10, 300, 48}) {
    // setParent hands ownership to the window and also hides the widget, so the show() below is
    // needed even though the window is already visible.
    view->setParent(window.get());
    view->setGeometry(geometry);
    view->show();
    return view;
  }
};

// Without a point the click lands in the centre of w. QPoint(0, 0) counts as null too, so the top
// left corner cannot be asked for.
void click(QWidget* w, QPoint at = {}) {
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
}

// Gives AARRGGBB without leading zeros: 0x1FC8533A becomes "1FC8533A", a fully transparent black
// just "0". Both sides of a comparison go through here, so the missing padding does no harm.
QString hex(const QColor& c) { return QString::number(c.rgba(), 16).toUpper(); }

}  // namespace

TEST(AnalyticsDashboardTheme, BothSetsExactly) {
  using T = AnalyticsDashboardTheme;
  struct Row {
    const char* field;
    // A pointer to member lets one row read the same field from both the light and the dark set.
    QColor T::*member;
    // Colours are 0xAARRGGBB. The tints carry their strength in the first byte: 0x1F is 31 of 255,
    // about 12 % opacity.
    QRgb light;
    QRgb dark;
  };
  const std::vector<Row> rows{
      {"background", &T::background, 0xFFFAF6F1, 0xFF1A1612},
      {"ink", &T::ink, 0xFF1F1916, 0xFFF3EBE0},
      {"muted", &T::muted, 0xFF7A6F66, 0xFF8A7D72},
      {"surface", &T::surface, 0xFFFDFBF7, 0xFF231E19},
      {"subtle", &T::subtle, 0xFFF3EBE0, 0xFF2C251F},
      {"border", &T::border, 0xFFE8DFD3, 0xFF3A312A},
      {"accent", &T::accent, 0xFFC8533A, 0xFFE87A5E},
      {"accentTint", &T::accentTint, 0x1FC8533A, 0x2DE87A5E},
      {"positive", &T::positive, 0xFF7A8C6A, 0xFF9EB088},
      {"warning", &T::warning, 0xFFD68B3E, 0xFFE8A55E},
      {"warningTint", &T::warningTint, 0x14D68B3E, 0x29E8A55E},
      {"warningBorder", &T::warningBorder, 0x4DD68B3E, 0x66E8A55E},
      {"warningIconFill", &T::warningIconFill, 0x33D68B3E, 0x40E8A55E},
      {"warningInk", &T::warningInk, 0xFFA96617, 0xFFE8A55E},
      {"navy", &T::navy, 0xFF2A4360, 0xFFA8C4E0},
  };
  for (const Row& r : rows) {
    // fromRgba keeps the alpha byte, while the QColor(QRgb) constructor drops it and would turn
    // 0x1FC8533A into an opaque FFC8533A. Comparing text makes a failure show the colours in hex.
    EXPECT_EQ(hex(T::light().*r.member), hex(QColor::fromRgba(r.light))) << r.field;
    EXPECT_EQ(hex(T::dark().*r.member), hex(QColor::fromRgba(r.dark))) << r.field;
  }
  EXPECT_FALSE(T::light().isDark);
  EXPECT_TRUE(T::dark().isDark);

  for (Brightness b : {Brightness::Light, Brightness::Dark}) {
    Host host(b);
    auto* child = host.place(new QWidget());
    // Compares addresses, not colours: of() must return the shared light() or dark() object
    // itself, found from a child of the themed window. An equal copy would fail.
    EXPECT_EQ(&T::of(child), b == Brightness::Dark ? &T::dark() : &T::light());
  }
}

TEST(AnalyticsSegmentedControl, SelectedSegmentKeepsTheFixedTintsInBothBrightnesses) {
  for (Brightness b : {Brightness::Light, Brightness::Dark}) {
    Host host(b);
    QList<AnalyticsDashboardTab> reported;
    auto* control = host.place(new AnalyticsSegmentedControl(
        {AnalyticsDashboardTab::report, [&](AnalyticsDashboardTab t) { reported.append(t); }}),
        {10, 10, 304, 48});
    AnalyticsSegmentButton* report = control->segment(AnalyticsDashboardTab::report);
    AnalyticsSegmentButton* mine = control->segment(AnalyticsDashboardTab::myReports);
    EXPECT_EQ(report->props().label, QStringLiteral("Report"));
    EXPECT_EQ(mine->props().label, QStringLiteral("My reports"));
    EXPECT_EQ(report->width(), mine->width());

    // A tap on the selected segment still reports its tab; another segment reports its own.
    click(report);
    click(mine);
    EXPECT_EQ(reported, (QList<AnalyticsDashboardTab>{AnalyticsDashboardTab::report, AnalyticsDashboardTab::myReports}));

    // The selection is moved from outside through the props, and the change of colours starts
    // here. The empty callback also replaces the one that writes to the reported list.
    control->setProps({AnalyticsDashboardTab::myReports, {}});
    const AnalyticsDashboardTheme& theme = AnalyticsDashboardTheme::of(control);
    // Once the 180 ms change has run: the fixed tints, and the accent and muted texts of the theme.
    EXPECT_TRUE(spinUntil([&] {
      // Fill and border are C8533A at 0x1A (about 10 %) and 0x4D (about 30 %) in both passes. That
      // is the light accent; the dark one is E87A5E, so a fill derived from the theme would fail
      // the dark pass. Only the text follows the theme.
      return mine->fillColor().rgba() == 0x1AC8533Au && mine->borderColor().rgba() == 0x4DC8533Au &&
             mine->textColor().rgba() == theme.accent.rgba();
    })) << hex(mine->fillColor()).toStdString() << " " << hex(mine->borderColor()).toStdString();
    EXPECT_TRUE(spinUntil([&] {
      // For the segment that lost the selection only the alpha of fill and border matters, since
      // the colour under zero alpha cannot be seen.
      return report->fillColor().alpha() == 0 && report->borderColor().alpha() == 0 &&
             report->textColor().rgba() == theme.muted.rgba();
    }));
  }
}

TEST(AnalyticsRefreshButtons, TakeTapsOnlyWhenIdleWithACallback) {
  Host host;
  auto spin = std::make_unique<QVariantAnimation>();
  // expectedCalls counts the taps one button lets through; the check below multiplies it by the
  // three buttons.
  struct Case {
    const char* name;
    bool busy;
    bool withCallback;
    int expectedCalls;
  };
  const std::vector<Case> cases{
      {"idle", false, true, 1},
      {"busy", true, true, 0},
      {"without a callback (signed out)", false, false, 0},
  };
  for (const Case& c : cases) {
    int calls = 0;
    std::function<void()> onRefresh;
    // Otherwise onRefresh stays an empty std::function. Calling that throws
    // std::bad_function_call, so the buttons have to test for it before they use it.
    if (c.withCallback) onRefresh = [&] { ++calls; };
    // The props are filled by position and the order differs by class: this button takes busy,
    // callback, animation, the desktop one busy, animation, label, callback.
    auto* square = host.place(new AnalyticsRefreshButton({c.busy, onRefresh, spin.get()}), {10, 10, 42, 42});
    auto* desktop = host.place(
        new AnalyticsDesktopRefreshButton({c.busy, spin.get(), QStringLiteral("Refresh report"), onRefresh}),
        {10, 60, 200, 40});
    auto* bar = host.place(new AnalyticsAppBar({c.busy, onRefresh, spin.get()}), {0, 120, 400, 80});
    click(square);
    click(desktop);
    click(bar->refreshButton());
    // The three buttons share one counter: idle must give 3 * 1 = 3, the other two cases 0.
    EXPECT_EQ(calls, 3 * c.expectedCalls) << c.name;
    // The window outlives the pass, so the views are removed by hand. The next three take the same
    // places, and these hold callbacks that refer to this pass's calls.
    delete square;
    delete desktop;
    delete bar;
  }
}

TEST(AnalyticsRefreshButtons, IconsTurnWithTheSpinAnimation) {
  Host host;
  QVariantAnimation spin;
  spin.setStartValue(0.0);
  spin.setEndValue(1.0);
  spin.setDuration(1000);
  auto* square = host.place(new AnalyticsRefreshButton({true, {}, &spin}), {10, 10, 42, 42});
  auto* desktop = host.place(new AnalyticsDesktopRefreshButton({true, &spin, QStringLiteral("Refresh report"), [] {}}));
  // Setting the time on an animation that was never started makes the angle exact, with no
  // waiting: 250 of 1000 ms on the default linear curve gives 0.25, and 0.25 of 360 degrees is 90.
  spin.setCurrentTime(250);
  EXPECT_DOUBLE_EQ(square->iconAngle(), 90);
  EXPECT_DOUBLE_EQ(desktop->iconAngle(), 90);
  EXPECT_EQ(square->toolTip(), QStringLiteral("Refresh report"));
}

TEST(AnalyticsAppBar, ProgressLineShowsWhileBusyAndCollapsesWhenItEnds) {
  Host host;
  auto* bar = host.place(new AnalyticsAppBar({false, [] {}, nullptr}), {0, 0, 400, 80});
  EXPECT_EQ(bar->progressLineHeight(), 0);
  bar->setProps({true, [] {}, nullptr});
  ASSERT_TRUE(spinUntil([&] { return bar->progressLineHeight() == AnalyticsAppBar::kProgressHeight; }));
  // The line adds its 3 px to the bar's 72 instead of taking them from it. The bar sets its own
  // height, so the 80 given to place() does not last.
  EXPECT_EQ(bar->height(), 72 + 3);
  bar->setProps({false, [] {}, nullptr});
  ASSERT_TRUE(spinUntil([&] { return bar->progressLineHeight() == 0; }));
  EXPECT_EQ(bar->height(), 72);
}

TEST(AnalyticsTabSwitcher, NewTabCrossFadesToANewViewAndTheSameTabKeepsIt) {
  Host host;
  QMap<AnalyticsDashboardTab, int> made;
  const auto factory = [&](AnalyticsDashboardTab tab) {
    // tab is captured by value because the outer call has returned by the time this maker runs;
    // made is captured by reference so that the test sees the counts.
    return [&made, tab]() -> QWidget* {
      ++made[tab];
      return new QWidget();
    };
  };
  auto* switcher = host.place(new AnalyticsTabSwitcher(AnalyticsDashboardTab::report,
                                                        {factory(AnalyticsDashboardTab::report),
                                                         factory(AnalyticsDashboardTab::myReports),
                                                         factory(AnalyticsDashboardTab::compliance)}),
                              {0, 0, 400, 400});
  // A QPointer turns null when its widget is destroyed, which is how the test later learns that
  // the old view has gone.
  QPointer<QWidget> first = switcher->currentView();
  ASSERT_TRUE(first);
  EXPECT_EQ(made[AnalyticsDashboardTab::report], 1);

  switcher->setTab(AnalyticsDashboardTab::report);
  EXPECT_EQ(switcher->currentView(), first.data());
  EXPECT_EQ(made[AnalyticsDashboardTab::report], 1);

  switcher->setTab(AnalyticsDashboardTab::myReports);
  // This and the next checks run before control returns to the event loop, while the fade has
  // barely begun: the old view still exists and the new one is not yet fully opaque.
  EXPECT_EQ(switcher->transition().duration(), 180);
  EXPECT_EQ(switcher->outgoingView(), first.data());
  auto* fadeIn = qobject_cast<QGraphicsOpacityEffect*>(switcher->currentView()->graphicsEffect());
  ASSERT_NE(fadeIn, nullptr);
  EXPECT_LT(fadeIn->opacity(), 1.0);
  ASSERT_TRUE(spinUntil([&] { return first.isNull(); }));  // the old view goes once the fade ends
  // The opacity effect must be taken off at the end of the fade, not just left at 1.0.
  EXPECT_EQ(switcher->currentView()->graphicsEffect(), nullptr);
  EXPECT_EQ(made[AnalyticsDashboardTab::myReports], 1);

  // Back to the report: a new view, not the one shown before.
  switcher->setTab(AnalyticsDashboardTab::report);
  // The count reaches 2 because the first report view was destroyed after its fade, so the maker
  // has to run again.
  EXPECT_EQ(made[AnalyticsDashboardTab::report], 2);
  // A change during a cross-fade drops the view that was leaving at once.
  QPointer<QWidget> leaving = switcher->outgoingView();
  switcher->setTab(AnalyticsDashboardTab::compliance);
  ASSERT_TRUE(spinUntil([&] { return leaving.isNull(); }));
  // The makers return unnamed widgets, so this name can only come from the switcher.
  EXPECT_EQ(switcher->currentView()->objectName(), QStringLiteral("compliance"));
}

TEST(AnalyticsDashboardTabs, SegmentTapsReachTheOwnerWhoSelectsTheTab) {
  Host host;
  // Declared before the view because the callback below needs it. It stays null until place()
  // returns, which is early enough as the callback runs only on a tap.
  AnalyticsDashboardTabs* tabs = nullptr;
  QList<AnalyticsDashboardTab> reported;
  AnalyticsTabViews views{[] { return new QWidget(); }, [] { return new QWidget(); }, [] { return new QWidget(); }};
  tabs = host.place(new AnalyticsDashboardTabs({AnalyticsDashboardTab::report,
                                                [&](AnalyticsDashboardTab t) {
                                                  reported.append(t);
                                                  // The owner's half of the exchange: a tap is
                                                  // reported, and this call is what selects the tab.
                                                  tabs->setSelected(t);
                                                },
                                                views}),
                    {0, 0, 400, 600});
  click(tabs->segmentedControl()->segment(AnalyticsDashboardTab::compliance));
  EXPECT_EQ(reported, QList<AnalyticsDashboardTab>{AnalyticsDashboardTab::compliance});
  EXPECT_EQ(tabs->switcher()->tab(), AnalyticsDashboardTab::compliance);
  EXPECT_EQ(tabs->switcher()->currentView()->objectName(), QStringLiteral("compliance"));
}

TEST(AnalyticsControls, WithoutAnActionTheyTakeNoTapsAndThePillFades) {
  Host host;
  int calls = 0;
  const std::function<void()> count = [&] { ++calls; };
  for (bool withAction : {true, false}) {
    calls = 0;
    // One action serves the four controls in each pass, first the counter and then an empty
    // function.
    const std::function<void()> action = withAction ? count : std::function<void()>();
    auto* pill = host.place(new AnalyticsActionPill({SymbolIcon{0xE5CA}, QStringLiteral("Share"), false, action}));
    auto* square = host.place(new AnalyticsSquareIconButton({action, SymbolIcon{0xE838}}), {10, 70, 32, 32});
    auto* chip = host.place(new AnalyticsModeChip({SymbolIcon{0xE324}, QStringLiteral("On device"), true, action}),
                            {10, 110, 120, 32});
    auto* card = host.place(new AnalyticsSurfaceCard(new QWidget(), {{20, 20, 20, 20}, action}), {10, 150, 200, 100});
    click(pill);
    click(square);
    click(chip);
    click(card);
    // One tap on each of the four controls: 4 with an action, 0 without.
    EXPECT_EQ(calls, withAction ? 4 : 0) << "with action: " << withAction;
    EXPECT_DOUBLE_EQ(pill->drawnOpacity(), withAction ? 1.0 : 0.55);
    delete pill;
    delete square;
    delete chip;
    delete card;
  }
}

TEST(AnalyticsCardHeader, ChevronOnlyWhenAskedFor) {
  Host host;
  auto* plain = host.place(new AnalyticsCardHeader({QStringLiteral("Top articles"), std::nullopt, false}));
  auto* full = host.place(new AnalyticsCardHeader({QStringLiteral("Top articles"), QStringLiteral("30 days"), true}));
  EXPECT_TRUE(plain->chevronRect().isEmpty());
  EXPECT_FALSE(full->chevronRect().isEmpty());
  EXPECT_GT(full->sizeHint().height(), plain->sizeHint().height());
  // QRect::right() is left + width - 1, the last column inside the rectangle, so at the default
  // width of 300 it must be 299.
  EXPECT_EQ(full->chevronRect().right(), full->width() - 1);  // at the end of the row
}

TEST(AnalyticsDashedDivider, DashesSpreadEdgeToEdge) {
  struct Case {
    double width;
    int dashes;
  };
  // The count is the number of whole 8 px steps in the width: 7.9 gives 0, 80 and 81 both give 10.
  // The spare pixel of 81 goes into the spacing, as the last dash must still end at 81.
  for (const Case& c : std::vector<Case>{{0, 0}, {7.9, 0}, {8, 1}, {80, 10}, {81, 10}, {400, 50}}) {
    const QList<double> starts = AnalyticsDashedDivider::dashStarts(c.width);
    ASSERT_EQ(starts.size(), c.dashes) << c.width;
    // The edge checks need two dashes: an empty list has no first() or last(), and a lone dash has
    // no gap to stretch.
    if (c.dashes < 2) continue;
    EXPECT_DOUBLE_EQ(starts.first(), 0) << c.width;
    EXPECT_DOUBLE_EQ(starts.last() + AnalyticsDashedDivider::kDashWidth, c.width) << c.width;
  }
}

TEST(AnalyticsBottomSheet, NeverTallerThanMostOfTheWindowAndClosedByATapOutsideOrADragDown) {
  Host host(Brightness::Light, {800, 1000});
  struct Case {
    const char* name;
    int bodyHeight;
    int expected;
  };
  // In the 1000 px window the limit is 880, or 88 %, which the 2000 px body runs into. The 300 px
  // body stays below it, and the sheet adds 23 px of its own, giving 323.
  for (const Case& c : std::vector<Case>{{"tall body", 2000, 880}, {"short body", 300, 300 + 23}}) {
    QPointer<ModalOverlay> overlay = showAnalyticsBottomSheet(host.window.get(), [&](QWidget* parent) {
      auto* body = new QWidget(parent);
      body->setMinimumHeight(0);
      body->setFixedHeight(c.bodyHeight);
      return body;
    });
    ASSERT_TRUE(overlay);
    auto* sheet = overlay->findChild<AnalyticsBottomSheetScaffold*>();
    ASSERT_NE(sheet, nullptr);
    // Once it has slid into place.
    ASSERT_TRUE(spinUntil([&] { return !overlay->content()->graphicsEffect() && sheet->height() == c.expected; }))
        << c.name << " " << sheet->height();
    // A y equal to the height is one past the sheet's last row, so it must meet the overlay's
    // lower end at 1000.
    EXPECT_EQ(sheet->mapTo(overlay, QPoint(0, sheet->height())).y(), 1000) << c.name;  // on the bottom edge
    overlay->close();
    // Closing ends later, in the event loop. Waiting for it keeps the next sheet from opening
    // while this overlay is still in the window.
    ASSERT_TRUE(spinUntil([&] { return overlay.isNull(); }));
  }

  // A tap above the sheet closes it.
  QPointer<ModalOverlay> tapped = showAnalyticsBottomSheet(host.window.get(), [](QWidget* p) { return new QWidget(p); });
  ASSERT_TRUE(spinUntil([&] { return !tapped->content()->graphicsEffect(); }));
  // With 880 px as its limit the sheet cannot start above y = 120 in this window, so y = 50 lies
  // outside it whatever the height of its body.
  click(tapped->content(), {400, 50});
  ASSERT_TRUE(spinUntil([&] { return tapped.isNull(); }));

  // A drag of its top down closes it; a short one puts it back.
  QPointer<ModalOverlay> dragged = showAnalyticsBottomSheet(host.window.get(), [](QWidget* p) {
    auto* body = new QWidget(p);
    body->setFixedHeight(400);
    return body;
  });
  auto* sheet = dragged->findChild<AnalyticsBottomSheetScaffold*>();
  // Waits for the layout: the 400 px body plus the sheet's own 23 px. The handle and the resting
  // position below are read from the sheet's geometry and would be wrong before that.
  ASSERT_TRUE(spinUntil([&] { return sheet->height() > 400; }));
  const QPoint handle(sheet->width() / 2, 10);
  const int restingTop = sheet->y();
  QTest::mousePress(sheet, Qt::LeftButton, Qt::NoModifier, handle);
  QTest::mouseMove(sheet, handle + QPoint(0, 30));
  QTest::mouseRelease(sheet, Qt::LeftButton, Qt::NoModifier, handle + QPoint(0, 30));
  // Checked without waiting, so after a 30 px drag the sheet must be back in place as soon as the
  // button is released.
  EXPECT_EQ(sheet->y(), restingTop);
  // The same handle point serves again because the sheet is back at rest. 30 px puts it back and
  // 200 px closes it; where between them the limit lies is not pinned here.
  QTest::mousePress(sheet, Qt::LeftButton, Qt::NoModifier, handle);
  QTest::mouseMove(sheet, handle + QPoint(0, 200));
  QTest::mouseRelease(sheet, Qt::LeftButton, Qt::NoModifier, handle + QPoint(0, 200));
  ASSERT_TRUE(spinUntil([&] { return dragged.isNull(); }));
}

}  // namespace analytics_kit_test
