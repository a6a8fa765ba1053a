// The shell's rules without views: the tab sets for the sign-in state and journal integration, the
// correction of a tab that is not present (what Ctrl+3 and Ctrl+5 reach while signed out), the
// sidebar's entries and tour anchors, the window classes and the pill's place, the navigation slot,
// and the collapse choice surviving a restart.
#include <gtest/gtest.h>

#include "base/prefs/preferences.h"
#include "shell/shell_frame_layout.h"
#include "shell/shell_navigation.h"
#include "shell/shell_tabs.h"
#include "shell/sidebar_collapse_state.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace shell_tabs_test {

namespace {

using T = ShellTabId;

// Keeps the order of the tabs, so comparing the names pins their sequence as well as which ones
// are present.
QStringList names(const QList<ShellTabId>& tabs) {
  QStringList out;
  for (ShellTabId id : tabs) out << shell_tabs::nameOf(id);
  return out;
}

QStringList ids(const QList<shell_tabs::SidebarItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.id;
  return out;
}

}  // namespace

TEST(ShellTabs, TabSetsFollowSignInAndJournalIntegration) {
  struct Case {
    const char* name;
    bool ownRegister, signedIn;
    QStringList tabs;
  };
  // The flags stand in the argument order of tabsFor, own register first. Signing in is enough to
  // add analytics; schedule and patient appear only in the row where both flags are true.
  const Case cases[] = {
      {"signed out", false, false,
       {"recordings", "dashboard", "scan", "forms", "settings"}},
      {"signed in, own register", true, true,
       {"recordings", "analytics", "dashboard", "schedule", "patient", "scan", "forms", "settings"}},
      {"signed in, outside journal system", false, true,
       {"recordings", "analytics", "dashboard", "scan", "forms", "settings"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(shell_tabs::tabsFor(c.ownRegister, c.signedIn)), c.tabs);
  }
}

TEST(ShellTabs, TabThatIsNotPresentIsCorrected) {
  struct Case {
    const char* name;
    QList<ShellTabId> tabs;
    ShellTabId current, expected;
  };
  const auto signedOut = shell_tabs::tabsFor(false, false);
  const auto outside = shell_tabs::tabsFor(false, true);
  const auto own = shell_tabs::tabsFor(true, true);
  // The substitute depends on the tab asked for, not on its neighbours. The signed-out list is
  // recordings, dashboard, scan, forms, settings, so analytics ends at dashboard with index 1 and
  // schedule at settings with index 4. The last row has no settings to fall to, so schedule ends
  // at dashboard instead.
  const Case cases[] = {
      {"Ctrl+5 (Report) signed out shows Home", signedOut, T::analytics, T::dashboard},
      {"Ctrl+3 (Schedule) signed out shows Settings", signedOut, T::schedule, T::settings},
      {"Patients with the outside journal system shows Settings", outside, T::patient, T::settings},
      {"a present tab stays", own, T::patient, T::patient},
      {"Home stays", signedOut, T::dashboard, T::dashboard},
      {"nothing else present falls back to Home", {T::recordings, T::dashboard}, T::schedule, T::dashboard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const shell_tabs::Position p = shell_tabs::safeIndex(c.tabs, c.current);
    EXPECT_EQ(p.current, c.expected);
    EXPECT_EQ(p.index, shell_tabs::indexOfId(c.tabs, c.expected));
    // The line above would also hold if both lookups gave the same negative index, so this one
    // makes sure that the tab was really found.
    EXPECT_GE(p.index, 0);
  }
}

// Matching is case-sensitive, and Home answers to its id "dashboard", not to its label. Unknown
// and null names give nullopt, so a caller has to handle the empty result.
TEST(ShellTabs, IdsAreExactNames) {
  EXPECT_EQ(shell_tabs::byName(QStringLiteral("schedule")), T::schedule);
  EXPECT_EQ(shell_tabs::byName(QStringLiteral("analytics")), T::analytics);
  EXPECT_EQ(shell_tabs::byName(QStringLiteral("Schedule")), std::nullopt);
  EXPECT_EQ(shell_tabs::byName(QStringLiteral("home")), std::nullopt);
  EXPECT_EQ(shell_tabs::byName(QString()), std::nullopt);
}

// The steps share lastKnown and must stay in this order: an answer overwrites it, and nullopt
// reads it back. The second nullopt therefore gives true, where the first gave the initial false.
TEST(ShellTabs, OwnRegisterFollowsTheLatestAnswer) {
  bool lastKnown = false;
  EXPECT_FALSE(shell_tabs::ownRegisterFrom(std::nullopt, lastKnown));  // right after start
  EXPECT_TRUE(shell_tabs::ownRegisterFrom(JournalIntegrationState{true, QStringLiteral("DizoduRorari")}, lastKnown));
  EXPECT_TRUE(shell_tabs::ownRegisterFrom(std::nullopt, lastKnown));  // a new subscription: the last known
  EXPECT_FALSE(shell_tabs::ownRegisterFrom(JournalIntegrationState{true, QStringLiteral("Tolbek")}, lastKnown));
  EXPECT_FALSE(lastKnown);
  EXPECT_TRUE(shell_tabs::ownRegisterFrom(JournalIntegrationState{true, QStringLiteral("DizoduRorari")}, lastKnown));
  // The name alone is not enough: the same name that gave true one line earlier gives false with
  // the flag off, and that false is remembered too.
  EXPECT_FALSE(shell_tabs::ownRegisterFrom(JournalIntegrationState{false, QStringLiteral("DizoduRorari")}, lastKnown));
  EXPECT_FALSE(lastKnown);
}

TEST(ShellTabs, SidebarListsThePresentTabsWithTheirGlyphsAndAnchors) {
  const auto l10n = lookupAppLocalizations(QStringLiteral("sv"));
  const auto all = shell_tabs::sidebarItemsFor(shell_tabs::tabsFor(true, true), *l10n);
  // The sidebar has its own order: tabsFor starts with recordings, the sidebar with dashboard.
  // Settings moves to the bottom group, so the eight tabs split into seven and one.
  EXPECT_EQ(ids(all.main), (QStringList{"dashboard", "schedule", "recordings", "scan", "analytics", "forms", "patient"}));
  EXPECT_EQ(ids(all.bottom), QStringList{"settings"});
  EXPECT_EQ(all.main.first().label, QStringLiteral("Hem"));
  EXPECT_EQ(all.main.first().glyph, char32_t(0xE9B2));
  EXPECT_EQ(all.bottom.first().glyph, char32_t(0xE8B8));
  EXPECT_EQ(all.bottom.first().label, QStringLiteral("Inställningar"));

  const auto signedOut = shell_tabs::sidebarItemsFor(shell_tabs::tabsFor(false, false), *l10n);
  EXPECT_EQ(ids(signedOut.main), (QStringList{"dashboard", "recordings", "scan", "forms"}));
  EXPECT_EQ(shell_tabs::anchorIdFor(QStringLiteral("recordings")), QStringLiteral("nav-recordings"));
}

TEST(ShellFrameLayout, WindowClassesAndSidebarModes) {
  struct Case {
    int width;
    bool collapsed;
    ShellWidthClass widthClass;
    std::optional<SidebarMode> mode;
    bool collapseButton;
  };
  // The widths sit on both sides of each limit: 880 is the first medium width and 1180 the first
  // wide one. Narrow has no sidebar mode at all, hence nullopt. The collapsed flag decides between
  // rail and expanded only in the two wide rows.
  const Case cases[] = {
      {879, false, ShellWidthClass::narrow, std::nullopt, false},
      {880, false, ShellWidthClass::medium, SidebarMode::rail, false},  // the stored choice does not count
      {1179, false, ShellWidthClass::medium, SidebarMode::rail, false},
      {1180, false, ShellWidthClass::wide, SidebarMode::expanded, true},
      {1180, true, ShellWidthClass::wide, SidebarMode::rail, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " collapsed " << c.collapsed);
    const ShellWidthClass wc = shell_frame::widthClassFor(c.width);
    EXPECT_EQ(wc, c.widthClass);
    EXPECT_EQ(shell_frame::sidebarModeFor(wc, c.collapsed), c.mode);
    EXPECT_EQ(shell_frame::offersCollapse(wc), c.collapseButton);
  }
  EXPECT_EQ(shell_frame::sidebarWidth(SidebarMode::rail), 76);
  EXPECT_EQ(shell_frame::sidebarWidth(SidebarMode::expanded), 248);
}

TEST(ShellFrameLayout, PageIsCentredAndThePillSitsOverTheContent) {
  // The content area starts right of a 248 sidebar.
  const QRect content(248, 0, 1672, 1000);
  // The page is capped at 1280 and the rest is split evenly: 1672 - 1280 = 392, so 196 on each
  // side and a left edge at 444.
  EXPECT_EQ(shell_frame::pageRect(content), QRect(248 + 196, 0, 1280, 1000));
  // With 900 available, less than the cap, the page takes the whole content area and keeps its
  // offset of 76.
  EXPECT_EQ(shell_frame::pageRect(QRect(76, 0, 900, 700)), QRect(76, 0, 900, 700));

  const QRect pill = shell_frame::pillShapeRect(content, QSize(400, 58));
  EXPECT_EQ(pill.center().x(), content.center().x());
  // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the true edge: the
  // content ends at 1000 and the pill at 976, a gap of 24.
  EXPECT_EQ(pill.bottom() + 1, content.bottom() + 1 - 24);

  EXPECT_TRUE(shell_frame::showsPill(true, false));
  EXPECT_FALSE(shell_frame::showsPill(true, true));  // the Home tab has its own controls
  EXPECT_FALSE(shell_frame::showsPill(false, false));
}

TEST(ShellNavigation, PassesTabIdsOnceTheShellListens) {
  ShellNavigation navigation;
  navigation.navigateTab(QStringLiteral("schedule"));  // nobody listens yet: nothing happens
  QStringList asked;
  navigation.setHandler([&](const QString& id) { asked << id; });
  navigation.navigateTab(QStringLiteral("schedule"));
  navigation.navigateTab(QStringLiteral("nonsense"));
  // Two entries, not three: the call made before the handler was set is dropped, not queued for
  // later. The unknown id arrives unchanged, so checking ids is left to the handler.
  EXPECT_EQ(asked, (QStringList{"schedule", "nonsense"}));
}

TEST(SidebarCollapseState, ChoiceSurvivesARestart) {
  // The three states below share nothing but this store, so whatever a later one knows of an
  // earlier choice has come through it.
  MemoryPreferences prefs;
  {
    // The braces around the argument matter: with parentheses this line would declare a function
    // taking a parameter named prefs.
    SidebarCollapseState first{ShellPreferencesRepo(prefs)};
    first.load();
    EXPECT_FALSE(first.collapsed());
    first.toggle();
    EXPECT_TRUE(first.collapsed());  // at once, before the write
  }
  SidebarCollapseState second{ShellPreferencesRepo(prefs)};
  EXPECT_FALSE(second.collapsed());  // expanded until the stored choice arrives
  second.load();
  // The stored value arrives through the event loop, so the test waits for it. It also has to be
  // in before the toggle below, which is meant to flip true back to false.
  ASSERT_TRUE(spinUntil([&] { return second.collapsed(); }));
  second.toggle();
  SidebarCollapseState third{ShellPreferencesRepo(prefs)};
  third.load();
  // Expanded is both the starting value and the expected one, so waiting for it would succeed at
  // once and prove nothing. Watching for 50 ms gives a wrongly stored true the time to show up.
  EXPECT_TRUE(holdsFor(50, [&] { return !third.collapsed(); }));
}

}  // namespace shell_tabs_test
