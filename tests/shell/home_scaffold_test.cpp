// The shell: which tabs exist signed out, with the own booking register and with the outside
// journal system; how a tab that is gone is corrected; tab switches, the collapse toggle and a
// recording keep the pages and never show the loading page; the kept collapse choice; the notice
// after the pill's stop; and the tour and first-run hooks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "base/prefs/preferences.h"
#include "recording/recording_state.h"
#include "shell/home_scaffold.h"
#include "shell/shell_navigation.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "accounts/login/login_test_window.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace home_scaffold_test {

namespace {

using enum ShellTabId;

// Stands in for the tour behind the shell's hooks: it answers with the phase and guide wish a test
// has set, and counts or stores what the shell calls. anchorKeyFor is not overridden, so the
// anchor test runs the base's own.
struct FakeTour : ShellTourHooks {
  TourPhase currentPhase = TourPhase::idle;
  bool guideWanted = false;
  // The counts run for the life of the fixture unless a test sets them back, so an expected 1 also
  // says that no earlier step made the call.
  int ended = 0, hidden = 0, declined = 0, guides = 0, welcomes = 0;
  QStringList tabChanges;
  TourEnvironment environment;

  TourPhase phase() const override { return currentPhase; }
  void onTabChanged(const QString& id) override { tabChanges << id; }
  void updateEnvironment(const TourEnvironment& e) override { environment = e; }
  void endTour() override { ++ended; }
  void hideTour() override { ++hidden; }
  void declineWelcome() override { ++declined; }
  Task<bool> setupGuideShouldAutoShow() override { co_return guideWanted; }
  void showSetupGuide(QWidget*) override { ++guides; }
  void maybePromptAfterBoot(QWidget*) override { ++welcomes; }
};

// One shell over fakes. The shell holds pointers to these members, so the window, its parent, is
// declared after them: members go in reverse order, and the window takes the shell with it while
// the fakes still live.
struct Fixture {
  FakeSignedInUser user;
  FakeLoginAuth auth;
  FakeLoginDependencies deps;
  MemoryPreferences prefs;
  FakeTour tour;
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
  LoginTestWindow window;
  HomeScaffold* shell = nullptr;

  // The sign-in comes before make(), so the shell starts with the user already there. Pass
  // std::nullopt to start signed out.
  explicit Fixture(std::optional<FakeSignedInUser::User> signedIn = FakeSignedInUser::User{"u1", "dr@example.com", "Dr Berg"}) {
    if (signedIn) user.signIn(*signedIn);
    shell = make();
  }
  // The recording state is shared by the whole process. Setting it back here keeps a test that an
  // ASSERT ended midway from leaving a recording on for the next one.
  ~Fixture() { RecordingState::setRecording(false); }
  // Makes a shell over the same fakes and returns it without storing it, so a second call acts as
  // a restart that finds the preferences of the first run.
  HomeScaffold* make() {
    HomeScaffold::Services services;
    services.users = user.usersRepoOptions(nullptr);
    services.loginDependencies = &deps;
    services.loginAuth = &auth;
    services.journalIntegration = [this] { return journal.stream(); };
    services.preferences = &prefs;
    services.tour = &tour;
    auto* s = new HomeScaffold(services, &window.window);
    s->setGeometry(window.window.rect());
    s->show();
    return s;
  }
  // The value reaches the shell through an asynchronous stream, so a caller has to spin until the
  // tabs have changed before it compares them.
  void integration(const char* value) { journal.add({true, QString::fromLatin1(value)}); }
  // isVisible() also asks the ancestors, so this is true only while the loading page can really be
  // seen. The widget has to exist, since the result is used unchecked.
  bool loadingShown() const { return shell->findChild<QWidget*>("shellLoading")->isVisible(); }
};

TEST(HomeScaffold, TabSetsFollowSignInAndTheJournalIntegration) {
  Fixture f;
  ASSERT_TRUE(spinUntil([&] { return f.shell->userState().has_value(); }));
  // The lists are compared whole, so the order of the tabs is checked along with which ones exist.
  EXPECT_EQ(f.shell->tabs(), (QList<ShellTabId>{recordings, analytics, dashboard, scan, forms, settings}))
      << "signed in, before the first answer: the last known register (none at start)";
  EXPECT_EQ(f.shell->currentTab(), dashboard);

  f.integration("DizoduRorari");
  ASSERT_TRUE(spinUntil([&] { return f.shell->tabs().size() == 8; }));
  EXPECT_EQ(f.shell->tabs(), (QList<ShellTabId>{recordings, analytics, dashboard, schedule, patient, scan, forms, settings}));
  EXPECT_EQ(f.tour.environment.tabs.size(), 8);
  const auto& items = f.shell->frame()->props();
  // The eight tabs are split in the sidebar: seven in the main list and one at the bottom.
  EXPECT_EQ(items.items.size(), 7);
  EXPECT_EQ(items.bottomItems.size(), 1);
  EXPECT_EQ(items.userLabel, "Dr Berg");

  f.integration("Tolbek");
  // Schedule and Patient both go, 8 - 2 = 6, which is the set from before the first answer.
  ASSERT_TRUE(spinUntil([&] { return f.shell->tabs().size() == 6; }));
  EXPECT_FALSE(f.shell->tabs().contains(schedule));

  f.user.signOut();
  ASSERT_TRUE(spinUntil([&] { return !f.shell->userState()->isSignedIn; }));
  // Signed out, Report goes too: the six tabs less analytics leave five.
  EXPECT_EQ(f.shell->tabs(), (QList<ShellTabId>{recordings, dashboard, scan, forms, settings}));
  EXPECT_FALSE(f.shell->frame()->props().userLabel) << "no user row values signed out";
}

TEST(HomeScaffold, AbsentTabsAreCorrectedAndUnknownIdsIgnored) {
  Fixture f(std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return f.shell->userState().has_value(); }));
  struct Case {
    const char* id;
    ShellTabId expected;
  };
  // The rows run in order on one shell. The last two expect forms only because the row before them
  // went there, which is how an ignored id shows: the current tab stays as it was.
  const Case cases[] = {
      {"analytics", dashboard},  // Ctrl+5 signed out
      {"schedule", settings},    // Ctrl+3 signed out
      {"patient", settings},
      {"forms", forms},
      {"Forms", forms},  // not a tab id: ignored
      {"nope", forms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Goes through the process-wide navigation object rather than the shell itself. The tab is
    // checked with no wait, so the switch has to be done when the call returns.
    ShellNavigation::instance().navigateTab(QString::fromLatin1(c.id));
    EXPECT_EQ(f.shell->currentTab(), c.expected);
    EXPECT_TRUE(f.shell->page(c.expected)->isVisible());
  }

  // Signed in with the own register: Schedule stays until the outside journal system takes it away.
  f.user.signIn({"u1", "dr@example.com", std::nullopt});
  ASSERT_TRUE(spinUntil([&] { return f.shell->userState()->isSignedIn; }));
  f.integration("DizoduRorari");
  ASSERT_TRUE(spinUntil([&] { return f.shell->tabs().size() == 8; }));
  f.shell->selectTabByName(QStringLiteral("schedule"));
  EXPECT_EQ(f.shell->currentTab(), schedule);
  f.integration("Tolbek");
  ASSERT_TRUE(spinUntil([&] { return f.shell->currentTab() == settings; }));
  EXPECT_FALSE(f.shell->page(schedule)->isVisible());

  // Signing out while Report is current leaves Home current.
  f.shell->selectTabByName(QStringLiteral("analytics"));
  f.user.signOut();
  ASSERT_TRUE(spinUntil([&] { return f.shell->currentTab() == dashboard; }));
  // The last id the tour was told is still the one selected by hand: the shell's own correction to
  // Home is not reported as a tab change.
  EXPECT_EQ(f.tour.tabChanges.back(), "analytics");
}

TEST(HomeScaffold, SwitchingCollapsingAndRecordingKeepThePagesAndNeverShowTheLoadingPage) {
  Fixture f;
  ASSERT_TRUE(spinUntil([&] { return f.shell->userState().has_value(); }));
  QWidget* home = f.shell->page(dashboard);
  ASSERT_TRUE(home);
  // A page made anew would lack this property, so reading 42 at the end shows that the widget was
  // kept and not rebuilt.
  home->setProperty("state", 42);  // stands for a page's own state
  int loadingSeen = 0;
  // Looks at the loading page only at the moments it is called, so it stands after each step that
  // could bring that page up.
  auto check = [&] { loadingSeen += f.loadingShown() ? 1 : 0; };

  f.shell->selectTabByName(QStringLiteral("recordings"));
  check();
  EXPECT_FALSE(home->isVisible());
  EXPECT_TRUE(f.shell->page(recordings)->isVisible());
  EXPECT_FALSE(f.shell->frame()->pill()) << "no recording";

  RecordingState::setRecording(true);
  ASSERT_TRUE(spinUntil([&] { return f.shell->frame()->pill() != nullptr; })) << "the pill off the Home tab";
  check();
  f.shell->selectTabByName(QStringLiteral("dashboard"));
  EXPECT_FALSE(f.shell->frame()->pill()) << "not on Home";
  check();
  RecordingState::setRecording(false);
  // Waits on the recording flag and not on the pill, since on Home the pill is absent whether or
  // not a recording runs.
  ASSERT_TRUE(spinUntil([&] { return !f.shell->frame()->props().recording; }));

  f.shell->frame()->props().onCollapseToggle();
  EXPECT_TRUE(f.shell->frame()->props().collapsed);
  check();
  EXPECT_EQ(loadingSeen, 0);
  EXPECT_EQ(f.shell->page(dashboard), home);
  EXPECT_EQ(home->property("state").toInt(), 42);
  EXPECT_TRUE(home->isVisible());
}

TEST(HomeScaffold, TheCollapseChoiceSurvivesARestart) {
  Fixture f;
  ASSERT_TRUE(spinUntil([&] { return f.shell->userState().has_value(); }));
  EXPECT_FALSE(f.shell->frame()->props().collapsed);
  f.shell->frame()->props().onCollapseToggle();
  // The choice has to be in the preferences before the shell is deleted, as they are all that the
  // next shell shares with this one.
  ASSERT_TRUE(spinUntil([&] { return f.prefs.getBool(QStringLiteral("desktopSidebarCollapsed")) == true; }));

  delete f.shell;  // the next run of the application
  f.shell = f.make();
  ASSERT_TRUE(spinUntil([&] { return f.shell->userState().has_value() && f.shell->frame()->props().collapsed; }));
}

TEST(HomeScaffold, AfterThePillsStopTheNoticeStaysAndLeadsToTheRecordings) {
  Fixture f;
  ASSERT_TRUE(spinUntil([&] { return f.shell->userState().has_value(); }));
  SnackMessenger* snack = SnackMessenger::of(f.shell);
  ASSERT_TRUE(snack);
  // Far shorter than the 200 for which the notice is watched below, so a notice that hid by time
  // would be caught.
  snack->setDisplayDuration(20);
  f.shell->frame()->props().pill.onStopped(false);
  EXPECT_EQ(snack->currentText(), QString::fromUtf8("Recording saved — transcription started"));
  EXPECT_TRUE(holdsFor(200, [&] { return !snack->actionButton()->isHidden(); })) << "it waits for the user";
  QPushButton* action = snack->actionButton();
  EXPECT_EQ(action->text(), "View recordings");
  QTest::mouseClick(action, Qt::LeftButton);
  EXPECT_EQ(f.shell->currentTab(), recordings);
  EXPECT_TRUE(snack->currentText().isEmpty());

  // A plain snack bar still hides after its time.
  snack->showSnackBar(QStringLiteral("plain"));
  EXPECT_TRUE(snack->actionButton()->isHidden());
  ASSERT_TRUE(spinUntil([&] { return snack->currentText().isEmpty(); }));

  // Another account's visit is in none of this account's recordings: the notice says whose it is
  // and leads nowhere.
  f.shell->frame()->props().pill.onStopped(true);
  EXPECT_EQ(snack->currentText(), QStringLiteral("The visit was kept for the account that recorded it. It shows under "
                                                 "that account's recordings."));
  EXPECT_TRUE(snack->actionButton()->isHidden());
  // With no action to wait for, this notice hides by itself, unlike the first one.
  ASSERT_TRUE(spinUntil([&] { return snack->currentText().isEmpty(); }));
}

TEST(HomeScaffold, TheFirstRunPromptComesOncePerRun) {
  for (const bool guide : {false, true}) {
    SCOPED_TRACE(guide ? "the setup guide asks to be shown" : "the tour's welcome");
    Fixture f;
    f.tour.guideWanted = guide;
    // The sum counts either prompt, so the wait ends on whichever comes, and the next line tells
    // which it was.
    ASSERT_TRUE(spinUntil([&] { return f.tour.guides + f.tour.welcomes == 1; }));
    EXPECT_EQ(f.tour.guides, guide ? 1 : 0);
    f.user.signOut();
    f.user.signIn({"u1", "dr@example.com", std::nullopt});
    // Signing out and in again is where a second prompt could come. The sum has to stay at 1 for
    // the whole time, as a single look could be too early to see it.
    EXPECT_TRUE(holdsFor(1500, [&] { return f.tour.guides + f.tour.welcomes == 1; }));
  }
}

TEST(HomeScaffold, TheBackActionFollowsTheTourAndASignInPromptEndsARunningTour) {
  Fixture f;
  struct Case {
    TourPhase phase;
    int hidden, declined;
  };
  // Back hides a running tour, declines a welcome and leaves the tour alone in the other three
  // phases.
  const Case cases[] = {{TourPhase::running, 1, 0}, {TourPhase::welcome, 0, 1}, {TourPhase::idle, 0, 0},
                        {TourPhase::voice, 0, 0},   {TourPhase::ended, 0, 0}};
  ASSERT_TRUE(spinUntil([&] { return f.shell->frame()->isVisible(); }));
  f.window.window.activateWindow();
  // Without an active window there is no focus widget, and the key presses below would have
  // nothing to go to.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window.window));
  ASSERT_TRUE(f.shell->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == f.shell)
      << "the shell takes the keys when nothing else has them";
  // The back action through the keyboard (Escape, the platform's Back) and as called.
  const std::function<void()> backs[] = {
      [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
      [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier); },
      [&] { f.shell->backAttempt(); },
  };
  for (const auto& back : backs) {
    for (const Case& c : cases) {
      f.tour.currentPhase = c.phase;
      // Set back for each of the 3 x 5 rounds, so that the counts are those of one back action.
      f.tour.hidden = f.tour.declined = 0;
      back();
      EXPECT_EQ(f.tour.hidden, c.hidden);
      EXPECT_EQ(f.tour.declined, c.declined);
    }
  }
  EXPECT_TRUE(f.shell->frame()->isVisible()) << "the back action never leaves the shell";

  f.tour.currentPhase = TourPhase::running;
  f.user.signOut();
  ASSERT_TRUE(spinUntil([&] { return f.shell->signInPrompt() != nullptr; }));
  // This count was not set back in the loop, so 1 also shows that none of the fifteen back actions
  // ended the tour.
  EXPECT_EQ(f.tour.ended, 1);
}

}  // namespace

namespace {

TEST(HomeScaffold, TheTourFindsEverySidebarEntryThroughItsAnchorKey) {
  Fixture f;
  ASSERT_TRUE(spinUntil([&] { return f.shell->userState().has_value(); }));
  f.integration("DizoduRorari");
  // Waits for all eight tabs, because the check below looks up an entry for each of them, Schedule
  // and Patient included.
  ASSERT_TRUE(spinUntil([&] { return f.shell->tabs().size() == 8 && f.shell->frame()->sidebar(); }));
  const TourAnchorKeyRef recordings = f.tour.anchorKeyFor(QStringLiteral("nav-recordings"));
  EXPECT_EQ(recordings->label(), "tour:nav-recordings");
  EXPECT_EQ(f.tour.anchorKeyFor(QStringLiteral("nav-recordings")), recordings) << "one key per anchor id, ever";

  // Takes the sidebar as an argument because the entries live in the frame's sidebar or in its
  // drawer, by the window's width. Each key has to point at the very entry widget, not at one from
  // before a rebuild.
  auto entriesCarryTheirKeys = [&](const DesktopSidebar* sidebar) {
    for (const char* id : {"dashboard", "schedule", "recordings", "scan", "analytics", "forms", "patient", "settings"}) {
      const QString name = QString::fromLatin1(id);
      if (f.tour.anchorKeyFor(QStringLiteral("nav-") + name)->view() != sidebar->entry(name)) return false;
    }
    return true;
  };
  EXPECT_TRUE(entriesCarryTheirKeys(f.shell->frame()->sidebar()));
  // The entries are made anew on a tab change; the keys follow them.
  f.shell->selectTabByName(QStringLiteral("forms"));
  EXPECT_TRUE(entriesCarryTheirKeys(f.shell->frame()->sidebar()));

  // A narrow window: the entries are in the drawer while it is open.
  f.shell->resize(860, f.shell->height());
  ASSERT_TRUE(spinUntil([&] { return f.shell->frame()->topbar() != nullptr; }));
  // With the sidebar gone and the drawer still closed, the key points at nothing rather than at a
  // deleted entry.
  EXPECT_EQ(recordings->view(), nullptr);
  f.shell->frame()->openDrawer();
  EXPECT_TRUE(entriesCarryTheirKeys(f.shell->frame()->drawer()));
}

}  // namespace

}  // namespace home_scaffold_test
