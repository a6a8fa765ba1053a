// The tour in the real shell, offscreen: the anchors the shell lays out, the welcome after the
// first frame, Help › "Guided tour", the tab switches it asks for, the back action and the end at
// sign-out.
#include <gtest/gtest.h>

#include <QTest>

#include "accounts/login/login_test_window.h"
#include "base/prefs/preferences.h"
#include "onboarding/tour_shell_hooks.h"
#include "onboarding/tour_shell_rig.h"
#include "onboarding/tour_view_rig.h"
#include "recording/recording_state.h"
#include "shell/desktop_chrome.h"
#include "shell/desktop_sidebar.h"
#include "shell/desktop_title_bar.h"
#include "shell/home_scaffold.h"
#include "shell/mic_button.h"
#include "shell/title_bar_menu_panel.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/fake_timers.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tour_in_shell_test {

namespace {

using namespace std::chrono_literals;

const QString kWindowChannel = QStringLiteral("test.onboarding.window_manager");

// The product's hooks on a controller of the test's own; the setup guide never asks to be shown.
struct Hooks : TourShellHooks {
  using TourShellHooks::TourShellHooks;
  Task<bool> setupGuideShouldAutoShow() override { co_return false; }
};

struct ShellFixture {
  MemoryPreferences prefs;
  FakeSignedInUser user;
  tour_shell_rig::Desktop desktop{prefs, kWindowChannel};
  FakeTimers timers;
  TourAnchorKeys anchors;
  TourController controller{tour_view_rig::controllerOptions(prefs, timers, anchors)};
  Hooks hooks{controller};
  LoginTestWindow window;
  HomeScaffold* shell = nullptr;
  DesktopChrome* chrome = nullptr;

  ShellFixture() {
    user.signIn({"u1", "dr@example.com", "Dr Berg"});
    desktop.mount(window, hooks, user.usersRepoOptions(nullptr), shell, chrome);
  }
  ~ShellFixture() { RecordingState::setRecording(false); }

  bool ready() { return desktop.ready(shell); }
  QRect geometryInWindow(const QWidget* w) const { return QRect(w->mapTo(&window.window, QPoint(0, 0)), w->size()); }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  void chooseGuidedTour() {
    DesktopTitleBar* bar = chrome->titleBar();
    click(bar->menuTitle(3));
    ASSERT_TRUE(bar->panel());
    click(bar->panel()->row(0));
  }
  QString stepId() const { return controller.currentStep() ? controller.currentStep()->id : QString(); }
};

}  // namespace

TEST(TourInShell, AnchorsHaveTheGeometryOfWhatTheShellLaidOutAndNoneWhileNotShown) {
  ShellFixture f;
  ASSERT_TRUE(f.ready());
  // The entries are made anew on every build of the shell: take the one of the moment.
  auto entry = [&] { return f.shell->frame()->sidebar()->entry(QStringLiteral("recordings")); };
  ASSERT_TRUE(spinUntil([&] {
    return entry() && f.controller.anchorRect(QStringLiteral("nav-recordings")) == f.geometryInWindow(entry());
  }));
  EXPECT_EQ(f.controller.anchorRect(QStringLiteral("nav-recordings"), f.shell),
            QRect(entry()->mapTo(f.shell, QPoint(0, 0)), entry()->size()));

  ASSERT_TRUE(spinUntil([&] { return f.controller.anchorRect(QStringLiteral("tour-controls")).has_value(); }));
  QWidget* controls = f.controller.anchorKeyFor(QStringLiteral("tour-controls"))->view();
  ASSERT_TRUE(controls);
  EXPECT_TRUE(controls->findChild<MicButton*>()) << "the recorder card's row of controls";
  EXPECT_EQ(f.controller.anchorRect(QStringLiteral("tour-controls")), f.geometryInWindow(controls));
  EXPECT_FALSE(controls->size().isEmpty());

  // The Home page hidden behind another tab: its anchors have no place; a tab's entry keeps its own.
  f.shell->selectTabByName(QStringLiteral("forms"));
  ASSERT_TRUE(spinUntil([&] { return !f.controller.anchorRect(QStringLiteral("tour-controls")); }));
  EXPECT_EQ(f.controller.anchorRect(QStringLiteral("nav-recordings")), f.geometryInWindow(entry()));
  EXPECT_FALSE(f.controller.anchorRect(QStringLiteral("tour-unknown")));
}

TEST(TourInShell, TheWelcomeComesAfterTheFirstFrameAndHelpStartsTheTourThatSwitchesTheShellsTabs) {
  ShellFixture f;
  ASSERT_TRUE(f.ready());
  ASSERT_TRUE(spinUntil([&] { return f.controller.phase() == TourPhase::welcome; }));

  f.chooseGuidedTour();
  ASSERT_EQ(f.controller.phase(), TourPhase::running);
  EXPECT_EQ(f.controller.totalSteps(), 8);
  EXPECT_EQ(f.shell->currentTab(), ShellTabId::dashboard);

  for (int i = 0; i < 3; ++i) f.controller.next();
  ASSERT_EQ(f.stepId(), "navRecordings");
  f.controller.next();
  EXPECT_EQ(f.shell->currentTab(), ShellTabId::recordings) << "Take me there opens the tab in the shell";
  f.timers.advance(380ms);
  EXPECT_EQ(f.stepId(), "recList");

  // The sidebar opens the next step's tab just as well.
  f.controller.next();
  ASSERT_EQ(f.stepId(), "navSchedule");
  f.click(f.shell->frame()->sidebar()->entry(QStringLiteral("schedule")));
  ASSERT_EQ(f.shell->currentTab(), ShellTabId::schedule);
  f.timers.advance(380ms);
  EXPECT_EQ(f.stepId(), "sched");

  // The back action hides a running tour.
  f.shell->backAttempt();
  EXPECT_EQ(f.controller.phase(), TourPhase::ended);
  EXPECT_EQ(f.controller.toast(), TourToast::hidden);
}

TEST(TourInShell, SigningOutEndsTheTourWithoutANotice) {
  ShellFixture f;
  ASSERT_TRUE(f.ready());
  f.chooseGuidedTour();
  ASSERT_EQ(f.controller.phase(), TourPhase::running);
  f.user.signOut();
  ASSERT_TRUE(spinUntil([&] { return f.controller.phase() == TourPhase::ended; }));
  EXPECT_FALSE(f.controller.toast());
}

TEST(TourInShell, AWelcomeDueAfterASignOutWaitsForTheNextSignIn) {
  ShellFixture f;
  ASSERT_TRUE(f.ready());
  ASSERT_TRUE(f.shell->place().firstRunAsked);
  // The welcome comes a second after the first frame; a machine slow enough to be past it has
  // nothing to show here.
  if (f.controller.phase() != TourPhase::idle) GTEST_SKIP() << "the welcome came before the sign-out";
  f.user.signOut();
  ASSERT_TRUE(spinUntil([&] { return !f.shell->place().firstRunAsked || f.controller.phase() != TourPhase::idle; }));
  EXPECT_EQ(f.controller.phase(), TourPhase::idle) << "no welcome over the sign-in prompt";

  f.user.signIn({"u1", "dr@example.com", "Dr Berg"});
  ASSERT_TRUE(spinUntil([&] { return f.controller.phase() == TourPhase::welcome; }));
  EXPECT_TRUE(f.shell->place().firstRunAsked);
}

}  // namespace tour_in_shell_test
