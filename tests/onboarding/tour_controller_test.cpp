// The tour controller on a fake clock and an in-memory store: a whole tour, the automatic advance
// after the action tab opens, the steps that can be chosen, the voice phase, the welcome card and
// its opt-out, and one notification for the changes of one turn.
#include <gtest/gtest.h>

#include "base/async/frame_scheduler.h"
#include "base/errors/app_exception.h"
#include "base/prefs/prefs_keys.h"
#include "onboarding/tour_controller.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tour_controller_test {

namespace {

using namespace std::chrono_literals;

// A store that can be told to throw on every read (and, as MemoryPreferences, to refuse writes).
class FlakyPreferences : public MemoryPreferences {
 public:
  std::optional<QVariant> value(const QString& key) const override {
    // The flag is checked on each read, so a test can turn failure on after the fixture is built.
    // Refused writes have their own switch, setFailing.
    if (failReads) throw AppException(QStringLiteral("store unreadable"));
    return MemoryPreferences::value(key);
  }
  bool failReads = false;
};

const QString kOptOut = QString(PrefsKeys::tourOptOut);

QSet<QString> tabsOf(std::initializer_list<const char*> names) {
  QSet<QString> set;
  for (const char* n : names) set.insert(QLatin1String(n));
  return set;
}

// The controller with a shell stand-in: navigating shows the tab at once and reports it back.
struct Fixture {
  FlakyPreferences prefs;
  FakeTimers timers;
  TourAnchorKeys anchors;
  bool hasProfile = false;
  int loads = 0;
  bool loadFails = false;
  std::optional<bool> enrollmentResult;
  QStringList navigations;
  int notifications = 0;
  // Must stay the last member. It is built from options(), which takes the addresses of the
  // members above, and being last it is also destroyed before the store, the timers and the
  // anchors it points to.
  TourController tour;

  // The listener and the navigation handler are in place before the environment is set. Setting it
  // is a change in itself, so a new fixture has one notification pending; a test that counts them
  // must let that one arrive first.
  explicit Fixture(QSet<QString> tabs = tabsOf({"dashboard", "recordings", "schedule", "settings"}))
      : tour(options()) {
    QObject::connect(&tour, &TourController::changed, [this] { ++notifications; });
    tour.setOnNavigate([this](const QString& id) {
      navigations << id;
      // Reported from inside the controller's own navigate call, so the tab already shows when
      // startTour() or next() returns.
      tour.onTabChanged(id);
    });
    tour.updateEnvironment({false, std::move(tabs)});
  }

  // Runs while the controller is still being built, so it may use only the members declared before
  // it. The callbacks capture the fixture and not its values, so flags a test changes later still
  // count.
  TourController::Options options() {
    TourController::Options o;
    o.preferences = &prefs;
    o.timers = timers.factory();
    o.anchors = &anchors;
    o.hasVoiceProfile = [this] { return hasProfile; };
    o.loadVoiceProfile = [this]() -> Task<void> {
      // Counted before the throw, so a load that fails is counted as well.
      ++loads;
      if (loadFails) throw AppException(QStringLiteral("profile file unreadable"));
      co_return;
    };
    o.openEnrollment = [this](QWidget*) -> Task<std::optional<bool>> { co_return enrollmentResult; };
    return o;
  }

  // Empty when there is no current step, as after the end of a tour.
  QString stepId() const { return tour.currentStep() ? tour.currentStep()->id : QString(); }
  // Waits for the notification of the changes made so far (one must be pending).
  bool notified() {
    // Counts from the moment of the call: a notification already delivered does not satisfy it,
    // and the wait then fails.
    const int before = notifications;
    return spinUntil([&] { return notifications > before; });
  }
};

}  // namespace

TEST(TourController, AWholeDesktopTourWithTheOwnRegister) {
  Fixture f;
  f.tour.startTour();
  EXPECT_EQ(f.tour.phase(), TourPhase::running);
  EXPECT_EQ(f.tour.totalSteps(), 8);
  EXPECT_EQ(f.navigations, QStringList{"dashboard"});
  EXPECT_EQ(f.stepId(), "recorder");
  EXPECT_TRUE(f.tour.onStepScreen());

  // Three steps on the dashboard, recorder to patient to live to navRecordings, without a change
  // of tab.
  f.tour.next();
  f.tour.next();
  f.tour.next();
  EXPECT_EQ(f.stepId(), "navRecordings");

  // "Take me there" only opens the tab; the step moves on 380 ms after the tab shows.
  f.tour.next();
  EXPECT_EQ(f.navigations.last(), "recordings");
  EXPECT_EQ(f.stepId(), "navRecordings");
  // 379 ms and then 1 ms pin the delay to exactly 380 ms: one short must not move the step, the
  // last one must.
  f.timers.advance(379ms);
  EXPECT_EQ(f.stepId(), "navRecordings");
  f.timers.advance(1ms);
  EXPECT_EQ(f.stepId(), "recList");

  f.tour.next();
  EXPECT_EQ(f.stepId(), "navSchedule");
  // Recordings is still the showing tab, while this step waits for Schedule.
  f.timers.advance(1000ms);
  EXPECT_EQ(f.stepId(), "navSchedule") << "its action tab is not showing: nothing moves by itself";
  f.tour.next();
  f.timers.advance(380ms);
  EXPECT_EQ(f.stepId(), "sched");

  f.tour.next();
  EXPECT_EQ(f.tour.phase(), TourPhase::voice);
  EXPECT_EQ(f.stepId(), "voice");
  // Schedule's advance has fired and the voice phase starts no timer of its own.
  EXPECT_EQ(f.timers.activeCount(), 0);
  ASSERT_TRUE(spinUntil([&] { return f.loads == 1; })) << "the voice step loads the profile";
  f.tour.skipVoice();
  EXPECT_EQ(f.tour.phase(), TourPhase::ended);
  EXPECT_EQ(f.tour.toast(), TourToast::doneSkip);
  EXPECT_FALSE(f.tour.currentStep());

  f.tour.clearToast();
  EXPECT_FALSE(f.tour.toast());
}

TEST(TourController, LeavingTheActionTabInTimeCancelsAndBackOntoItWhileItShowsAdvancesAgain) {
  Fixture f;
  f.tour.startTour();
  for (int i = 0; i < 4; ++i) f.tour.next();  // the fourth opens Recordings
  f.timers.advance(200ms);
  f.tour.onTabChanged(QStringLiteral("dashboard"));
  // The user left after 200 of the 380 ms. Going on for 1000 ms shows that the advance was
  // dropped, and the zero timer count below that it was not just ignored when it fired.
  f.timers.advance(1000ms);
  EXPECT_EQ(f.stepId(), "navRecordings");
  EXPECT_EQ(f.timers.activeCount(), 0);

  f.tour.onTabChanged(QStringLiteral("recordings"));  // opened another way: the sidebar
  f.timers.advance(380ms);
  EXPECT_EQ(f.stepId(), "recList");

  const int navigationsBefore = int(f.navigations.size());
  // The step goes back but the tab stays at Recordings. That is the action tab of navRecordings,
  // so the delay starts anew at once; the step's own tab is the dashboard, so onStepScreen() is
  // false.
  f.tour.back();
  EXPECT_EQ(f.stepId(), "navRecordings");
  EXPECT_EQ(f.navigations.size(), navigationsBefore) << "back never switches the tab";
  EXPECT_FALSE(f.tour.onStepScreen());
  f.timers.advance(379ms);
  EXPECT_EQ(f.stepId(), "navRecordings");
  f.timers.advance(1ms);
  EXPECT_EQ(f.stepId(), "recList");

  f.tour.hideTour();
  EXPECT_EQ(f.tour.toast(), TourToast::hidden);
  f.tour.onTabChanged(QStringLiteral("dashboard"));
  f.tour.onTabChanged(QStringLiteral("recordings"));
  EXPECT_EQ(f.timers.activeCount(), 0) << "an ended tour starts no timer";
}

TEST(TourController, OnlyAnotherStepOfTheShowingTabCanBeChosen) {
  Fixture f;
  f.tour.startTour();
  f.tour.next();
  ASSERT_EQ(f.tour.index(), 1);
  // Takes in the notification still pending from the setup, so that the count read next stays put
  // unless a selectStep call changes something.
  ASSERT_TRUE(f.notified());
  const int heard = f.notifications;
  struct Case {
    const char* what;
    int position;
  };
  // The eight steps have positions 0 to 7, of which the dashboard holds 0 to 3. So 4 lies on
  // another tab, 7 is the voice step, and -1 and 8 are just outside the list.
  for (const Case& c : {Case{"the voice step", 7}, Case{"a step of the Recordings tab", 4},
                        Case{"the current step", 1}, Case{"before the list", -1}, Case{"after the list", 8}}) {
    SCOPED_TRACE(c.what);
    f.tour.selectStep(c.position);
    EXPECT_EQ(f.tour.index(), 1);
  }
  // A refused choice must also be silent. Notifications come late, so the count is watched for a
  // while and not just compared once.
  EXPECT_TRUE(holdsFor(50, [&] { return f.notifications == heard; }));

  // navRecordings points at the Recordings tab but is a step of the dashboard, so it can be chosen
  // from here.
  f.tour.selectStep(3);
  EXPECT_EQ(f.stepId(), "navRecordings");
  f.tour.selectStep(0);
  EXPECT_EQ(f.stepId(), "recorder");
}

TEST(TourController, StartingWithoutTabsOpensTheVoicePhaseWithoutNavigating) {
  Fixture f(QSet<QString>{});
  f.loadFails = true;
  // The capture has to exist before the tour starts, because the failed load is logged by a task
  // the start sets off.
  LogCapture log;
  f.tour.startTour();
  EXPECT_EQ(f.tour.phase(), TourPhase::voice);
  // With no tabs all the steps tied to one drop out and only the voice step is left.
  EXPECT_EQ(f.tour.totalSteps(), 1);
  EXPECT_TRUE(f.navigations.isEmpty());
  ASSERT_TRUE(spinUntil([&] { return !log.startingWith(QStringLiteral("⚠️ [tour] voice profile pre-load failed: profile file unreadable")).isEmpty(); }));
  EXPECT_EQ(f.tour.voiceStatus(), TourVoiceStatus::idle);
  // The status asks the callback each time, so a profile that turns up later shows without a new
  // load.
  f.hasProfile = true;
  EXPECT_EQ(f.tour.voiceStatus(), TourVoiceStatus::enrolled);
}

TEST(TourController, TheVoiceStepEndsWithTheNoticeOfWhatHappenedInIt) {
  struct Case {
    const char* what;
    std::optional<bool> enrollment;
    TourToast toast;
  };
  for (const Case& c : {Case{"a profile saved", true, TourToast::doneVoice},
                        Case{"the page left without saving", std::nullopt, TourToast::done}}) {
    SCOPED_TRACE(c.what);
    // Without tabs the tour starts in the voice phase, which spares the walk through the other
    // steps.
    Fixture f(QSet<QString>{});
    f.tour.startTour();
    f.enrollmentResult = c.enrollment;
    runTask(f.tour.launchEnrollment(nullptr));
    // savedNow must hold exactly when the page returned true; an empty result compares unequal to
    // true and so expects any other status.
    EXPECT_EQ(f.tour.voiceStatus() == TourVoiceStatus::savedNow, c.enrollment == true);
    f.tour.finishVoice();
    EXPECT_EQ(f.tour.phase(), TourPhase::ended);
    EXPECT_EQ(f.tour.toast(), c.toast);

    f.tour.startTour();
    EXPECT_NE(f.tour.voiceStatus(), TourVoiceStatus::savedNow) << "a new tour forgets the saved profile";
    EXPECT_FALSE(f.tour.toast());
  }
}

TEST(TourController, TheWelcomeComesOncePerProcessAndNeverOnAnOptedOutDevice) {
  Fixture f;
  runTask(f.tour.maybePromptAfterBoot());
  EXPECT_EQ(f.tour.phase(), TourPhase::welcome);
  f.tour.declineWelcome();
  EXPECT_EQ(f.tour.phase(), TourPhase::ended);
  EXPECT_EQ(f.tour.toast(), TourToast::later);
  runTask(f.tour.maybePromptAfterBoot());
  EXPECT_EQ(f.tour.phase(), TourPhase::ended) << "declined without the tick, still once per process";
  // Declining without the tick leaves the store untouched: the once-per-process rule lives in
  // memory only.
  EXPECT_EQ(f.prefs.writes(), 0);

  Fixture optedOut;
  optedOut.prefs.setBool(kOptOut, true);
  runTask(optedOut.tour.maybePromptAfterBoot());
  EXPECT_EQ(optedOut.tour.phase(), TourPhase::idle);
  optedOut.tour.startTour();
  EXPECT_EQ(optedOut.tour.phase(), TourPhase::running) << "the tour can still be started by hand";

  // The prompt after the start asks the store and the account first: a tour the user took by hand
  // meanwhile was the welcome.
  Fixture byHand;
  byHand.tour.startTour();
  // Ended without a notice before the prompt runs. The phase must then stay at ended and not turn
  // to welcome.
  byHand.tour.endTour();
  runTask(byHand.tour.maybePromptAfterBoot());
  EXPECT_EQ(byHand.tour.phase(), TourPhase::ended);
}

TEST(TourController, TheTickStoresTheOptOutWhetherTheUserDeclinesOrStarts) {
  struct Case {
    const char* what;
    bool start;
    TourPhase phase;
  };
  for (const Case& c : {Case{"declined", false, TourPhase::ended}, Case{"started", true, TourPhase::running}}) {
    SCOPED_TRACE(c.what);
    Fixture f;
    runTask(f.tour.maybePromptAfterBoot());
    f.tour.setDontShowAgain(true);
    if (c.start) f.tour.startTour();
    else f.tour.declineWelcome();
    EXPECT_EQ(f.tour.phase(), c.phase);
    EXPECT_FALSE(f.tour.toast()) << "no notice after a decline with the tick";
    // The write runs as a task of its own, so the stored value is waited for in both cases.
    ASSERT_TRUE(spinUntil([&] { return f.prefs.getBool(kOptOut) == true; }));

    // The next process of this device offers no welcome.
    Fixture next;
    // Each fixture has its own store, so the value saved above is put in by hand to stand for the
    // same device.
    next.prefs.setBool(kOptOut, true);
    runTask(next.tour.maybePromptAfterBoot());
    EXPECT_EQ(next.tour.phase(), TourPhase::idle);
  }
}

TEST(TourController, AnUnreadableStoreCountsAsNotOptedOutAndAFailedWriteKeepsTheWelcomeAwayInThisProcess) {
  LogCapture log;
  Fixture unreadable;
  unreadable.prefs.failReads = true;
  runTask(unreadable.tour.maybePromptAfterBoot());
  EXPECT_EQ(unreadable.tour.phase(), TourPhase::welcome);
  EXPECT_EQ(log.startingWith(QStringLiteral("⚠️ [tour] optout read failed: store unreadable")).size(), 1);

  Fixture f;
  runTask(f.tour.maybePromptAfterBoot());
  // Set only after the prompt, so the welcome comes up normally and just the write of the tick
  // fails.
  f.prefs.setFailing(true);
  f.tour.setDontShowAgain(true);
  f.tour.declineWelcome();
  ASSERT_TRUE(spinUntil([&] { return !log.startingWith(QStringLiteral("⚠️ [tour] optout write failed: ")).isEmpty(); }));
  EXPECT_FALSE(f.prefs.getBool(kOptOut).has_value());
  f.tour.startTour();
  f.tour.endTour();
  // Nothing was stored, so only the controller's own memory can hold the welcome back here.
  runTask(f.tour.maybePromptAfterBoot());
  EXPECT_EQ(f.tour.phase(), TourPhase::ended);
}

TEST(TourController, ChangesOfOneTurnGiveOneNotificationAndARepeatedEndGivesNone) {
  Fixture f;
  // Lets the notification from the fixture's construction arrive before the count is set to zero;
  // otherwise it could be merged with the ones under test.
  ASSERT_TRUE(f.notified());
  f.notifications = 0;
  f.tour.onTabChanged(QStringLiteral("recordings"));
  f.tour.setDontShowAgain(true);
  f.tour.updateEnvironment({false, tabsOf({"dashboard"})});
  EXPECT_EQ(f.notifications, 0) << "listeners hear nothing from inside the caller's handler";
  ASSERT_TRUE(spinUntil([&] { return f.notifications == 1; }));
  // Reaching 1 is not enough: a second notification for the other two changes might still follow,
  // so the count must also hold.
  EXPECT_TRUE(holdsFor(50, [&] { return f.notifications == 1; }));

  {
    FrameScheduler::Frame frame;  // a frame being built: the notification waits for its end
    f.tour.endTour(TourToast::done);
    EXPECT_TRUE(holdsFor(20, [&] { return f.notifications == 1; }));
  }
  ASSERT_TRUE(spinUntil([&] { return f.notifications == 2; }));

  // Each call repeats what already holds: the same phase and notice, the same tick, the same tabs.
  f.tour.endTour(TourToast::done);
  f.tour.setDontShowAgain(true);
  f.tour.updateEnvironment({false, tabsOf({"dashboard"})});
  EXPECT_TRUE(holdsFor(100, [&] { return f.notifications == 2; })) << "nothing changed, nobody hears";
  // The phase stays at ended, but the notice goes from done to none. That is a change, so the
  // listeners hear it.
  f.tour.endTour();
  ASSERT_TRUE(spinUntil([&] { return f.notifications == 3; }));
  EXPECT_FALSE(f.tour.toast());
}

TEST(TourController, AnAnchorIdHasOneKeyAndOnlyAShownViewHasARectangle) {
  Fixture f;
  const TourAnchorKeyRef key = f.tour.anchorKeyFor(QStringLiteral("tour-live"));
  EXPECT_EQ(key->label(), "tour:tour-live");
  // The same id must give the same key, or a step and the view marked for it would not meet.
  EXPECT_EQ(f.tour.anchorKeyFor(QStringLiteral("tour-live")), key);
  EXPECT_FALSE(f.tour.anchorRect(QStringLiteral("tour-live")));
  EXPECT_FALSE(f.tour.anchorRect(QStringLiteral("never-asked")));

  QWidget window;
  window.resize(400, 300);
  auto* inner = new QWidget(&window);
  inner->setGeometry(20, 30, 200, 100);
  auto* view = new QWidget(inner);
  view->setGeometry(5, 6, 50, 40);
  TourAnchor::mark(view, QStringLiteral("tour-live"), f.anchors);
  EXPECT_FALSE(f.tour.anchorRect(QStringLiteral("tour-live"))) << "not shown yet";
  window.show();
  // Relative to the window the offsets add up: 20 + 5 = 25 and 30 + 6 = 36. With inner as the
  // reference, only the view's own 5 and 6 remain.
  EXPECT_EQ(f.tour.anchorRect(QStringLiteral("tour-live")), QRect(25, 36, 50, 40));
  EXPECT_EQ(f.tour.anchorRect(QStringLiteral("tour-live"), inner), QRect(5, 6, 50, 40));
  // Hiding the parent hides the view with it, though the view itself was never told to hide.
  inner->hide();
  EXPECT_FALSE(f.tour.anchorRect(QStringLiteral("tour-live")));
  inner->show();
  delete view;
  EXPECT_FALSE(f.tour.anchorRect(QStringLiteral("tour-live"))) << "a view that went leaves no rectangle";
}

}  // namespace tour_controller_test
