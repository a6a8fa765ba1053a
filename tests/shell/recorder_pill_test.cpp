// The recorder pill on a scripted recording: what it shows (time, name, paused look, a recording
// known only from the flag), its 500 ms clock, the buttons, one stop for two clicks, and a stop
// that fails after the pill is gone still reaching the shell's snack bar.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QPromise>
#include <QTest>

#include "base/errors/app_exception.h"
#include "base/time/app_clock.h"
#include "shell/kv_live_wave.h"
#include "shell/recorder_pill.h"
#include "shell/recorder_pill_props.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recorder_pill_test {

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// The recording on this device as the pill sees it. A stop falls the flags at once, as the
// service does, then waits for `gate` (when set) and fails when told to.
struct ScriptedRecording {
  // `flag` says that some recording is on and `active` that it is this device's own. They are
  // separate so that a test can raise the flag alone.
  ValueNotifier<bool> flag{false};
  ValueNotifier<bool> active{false};
  ValueNotifier<bool> paused{false};
  // A plain value without listeners: changing it does not reach the pill until the pill reads it
  // again, for instance on its next tick.
  milliseconds elapsed{0};
  std::optional<Patient> patient;
  int pauses = 0, resumes = 0, stops = 0;
  // Left null, a stop runs through without waiting. When set, the test decides when the stop may
  // go on by finishing the promise.
  std::shared_ptr<QPromise<void>> gate;
  bool stopFails = false;

  void start() {
    flag.set(true);
    active.set(true);
  }
  // Only the call is counted and `paused` stays as it is, so a test can tell a press of the button
  // from the change of state that it sets by hand.
  Task<void> pause() {
    ++pauses;
    co_return;
  }
  Task<void> resume() {
    ++resumes;
    co_return;
  }
  // The notifiers fall before the first suspension, so listeners hear of the end while the caller
  // is still inside the call. The result or the failure comes only after the gate, by which time
  // the pill may have been deleted.
  Task<bool> stop() {
    ++stops;
    paused.set(false);
    active.set(false);
    flag.set(false);
    if (gate) {
      QFuture<void> opened = gate->future();
      co_await opened;
    }
    // The exception leaves through the returned task, so it surfaces where the stop is awaited and
    // not at the call.
    if (stopFails) throw AppException(QStringLiteral("job store unavailable"));
    co_return false;
  }

  // The services hold pointers to the notifiers and lambdas that capture `this`, so the recording
  // must outlive every pill made from them and must not be moved.
  RecorderPill::Services services(FakeTimers& timers) {
    RecorderPill::Session s;
    s.active = &active;
    s.paused = &paused;
    s.elapsed = [this] { return elapsed; };
    s.patient = [this] { return patient; };
    s.pause = [this] { return pause(); };
    s.resume = [this] { return resume(); };
    s.stop = [this] { return stop(); };
    return {.session = s, .recordingFlag = &flag, .timers = timers.factory()};
  }
};

Patient patientNamed(const QString& first, const QString& last) {
  Patient p;
  p.firstName = first;
  p.lastName = last;
  return p;
}

// Members are destroyed in reverse order, so `window` takes its child pill down while `rec` and
// `timers`, which the pill uses, still exist. Keep them declared above it.
struct PillFixture {
  ScriptedRecording rec;
  FakeTimers timers;
  QWidget window;
  int openedHome = 0, stopped = 0, stopFailures = 0;

  PillFixture() {
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    window.resize(900, 300);
    window.show();
  }
  // The pill reads the recording as it is built, so tests set up `rec` before this call to check
  // the first look, or after it to check a change. The window owns the pill that is returned.
  RecorderPill* make() {
    RecorderPill::Props props{.onOpenHome = [this] { ++openedHome; },
                              .onStopped = [this](bool) { ++stopped; },
                              .onStopFailed = [this](const QString&) { ++stopFailures; },
                              .unlinkedLabel = QStringLiteral("Unlinked recording"),
                              .pauseLabel = QStringLiteral("Pause"),
                              .resumeLabel = QStringLiteral("Resume"),
                              .stopLabel = QStringLiteral("Stop & save")};
    auto* pill = new RecorderPill(props, &window, rec.services(timers));
    pill->show();
    return pill;
  }
};

}  // namespace

TEST(RecorderPill, WithoutARecordingShowsNothingUntilOneStarts) {
  PillFixture f;
  RecorderPill* pill = f.make();
  EXPECT_FALSE(pill->showsRecording());
  EXPECT_EQ(pill->sizeHint(), QSize(0, 0));
  EXPECT_EQ(pill->size(), QSize(0, 0));
  EXPECT_FALSE(pill->isRefreshing());
  // An idle pill must not keep its 500 ms clock running.
  EXPECT_EQ(f.timers.activeCount(), 0);

  // The pill already exists here, so the change arrives through the notifiers. The expectations
  // follow without an event loop turn, which means the pill has to react within `set`.
  f.rec.start();
  EXPECT_TRUE(pill->showsRecording());
  EXPECT_TRUE(pill->isEntering());  // fades and rises in
  EXPECT_TRUE(pill->isRefreshing());
  EXPECT_TRUE(pill->isPulsing());
  EXPECT_GT(pill->sizeHint().width(), 0);
  // The entrance runs in real time and not on the fake timers, so the test waits for it instead of
  // advancing them.
  EXPECT_TRUE(spinUntil([&] { return !pill->isEntering(); }));
}

TEST(RecorderPill, ShowsTheTimeInWholeMinutesAndWhoseVisitItIs) {
  struct Case {
    const char* name;
    milliseconds elapsed;
    std::optional<Patient> patient;
    QString time, shown;
  };
  // Seconds are cut off, not rounded: 125,900 ms is 2 minutes and 5.9 seconds and shows as 02:05.
  // Names are trimmed after joining or one by one, so a blank first name leaves just "Berg", and a
  // patient with no name at all is labelled like a missing patient.
  const Case cases[] = {
      {"61 minutes are not rolled into hours", minutes(61), patientNamed(QStringLiteral("Anna"), QStringLiteral("Berg")),
       QStringLiteral("REC · 61:00"), QStringLiteral("Anna Berg")},
      {"no patient", seconds(5), std::nullopt, QStringLiteral("REC · 00:05"), QStringLiteral("Unlinked recording")},
      {"both names empty", seconds(59), patientNamed({}, {}), QStringLiteral("REC · 00:59"),
       QStringLiteral("Unlinked recording")},
      {"one name, trimmed", milliseconds(125'900), patientNamed(QStringLiteral(" "), QStringLiteral("Berg ")),
       QStringLiteral("REC · 02:05"), QStringLiteral("Berg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PillFixture f;
    f.rec.elapsed = c.elapsed;
    f.rec.patient = c.patient;
    f.rec.start();
    RecorderPill* pill = f.make();
    EXPECT_EQ(pill->timeText(), c.time);
    EXPECT_EQ(pill->nameText(), c.shown);
    EXPECT_EQ(pill->stateColor(), AppTheme::light().colorScheme.primary);
    EXPECT_TRUE(pill->stopButton()->isVisibleTo(pill));
  }
}

TEST(RecorderPill, TicksEvery500MsAndStopsTickingWhenTheRecordingEnds) {
  PillFixture f;
  f.rec.elapsed = seconds(5);
  f.rec.start();
  RecorderPill* pill = f.make();
  EXPECT_EQ(pill->timeText(), QStringLiteral("REC · 00:05"));
  // The new time is in place at once, but the label keeps 00:05 until the tick. 499 ms is just
  // short of it and one more millisecond makes the 500.
  f.rec.elapsed = seconds(6);
  f.timers.advance(milliseconds(499));
  EXPECT_EQ(pill->timeText(), QStringLiteral("REC · 00:05"));
  f.timers.advance(milliseconds(1));
  EXPECT_EQ(pill->timeText(), QStringLiteral("REC · 00:06"));

  // Stopped elsewhere (the Home tab): the pill empties and its clock and blink stop.
  f.rec.active.set(false);
  // The pill empties only when this falls too. With `active` down and the flag still up, it would
  // stand for a recording known only from the flag.
  f.rec.flag.set(false);
  EXPECT_FALSE(pill->showsRecording());
  EXPECT_EQ(pill->size(), QSize(0, 0));
  EXPECT_EQ(f.timers.activeCount(), 0);
  EXPECT_FALSE(pill->isPulsing());
}

TEST(RecorderPill, PausedLooksStillAndTheButtonsSwap) {
  PillFixture f;
  f.rec.elapsed = seconds(10);
  f.rec.start();
  RecorderPill* pill = f.make();
  EXPECT_EQ(pill->pauseButton()->props().icon, QStringLiteral("pause"));
  EXPECT_EQ(pill->pauseButton()->toolTip(), QStringLiteral("Pause"));
  QTest::mouseClick(pill->pauseButton(), Qt::LeftButton);
  EXPECT_EQ(f.rec.pauses, 1);
  EXPECT_EQ(pill->timeText(), QStringLiteral("REC · 00:10"));  // only the notifier turns it

  f.rec.paused.set(true);
  EXPECT_EQ(pill->timeText(), QStringLiteral("PAUSED · 00:10"));
  // The paused colour is a constant of the pill, while the recording colour comes from the theme's
  // primary colour.
  EXPECT_EQ(pill->stateColor(), QColor::fromRgba(RecorderPill::kAmber));
  EXPECT_FALSE(pill->isPulsing());
  // The blink can be stopped at any point of its fade, so the dot has to be put back to full
  // opacity and not left half faded.
  EXPECT_DOUBLE_EQ(pill->dotOpacity(), 1.0);
  EXPECT_TRUE(pill->wave()->props().paused);
  EXPECT_EQ(pill->pauseButton()->props().icon, QStringLiteral("mic"));
  // One button serves both actions. Its icon, tooltip and effect all follow the `paused` notifier,
  // so the next click has to count as a resume.
  EXPECT_EQ(pill->pauseButton()->toolTip(), QStringLiteral("Resume"));
  QTest::mouseClick(pill->pauseButton(), Qt::LeftButton);
  EXPECT_EQ(f.rec.resumes, 1);

  f.rec.paused.set(false);
  EXPECT_TRUE(pill->isPulsing());
  EXPECT_FALSE(pill->wave()->props().paused);
  EXPECT_EQ(pill->timeText(), QStringLiteral("REC · 00:10"));

  // The buttons pause and stop; a click on the status part opens Home instead.
  QTest::mouseClick(pill->statusPart(), Qt::LeftButton);
  EXPECT_EQ(f.openedHome, 1);
}

// With `active` false there is no session to ask, so the pill counts from the moment it first saw
// the flag, using the app clock. It also hides the pause and stop buttons.
TEST(RecorderPill, RecordingKnownOnlyFromTheFlagIsTimedByThePill) {
  QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
  // The override is global and captures `now` by reference, so it has to be cleared before this
  // function returns. The inner scope makes sure that the pill is gone before that happens.
  AppClock::setNowForTesting([&] { return now; });
  {
    PillFixture f;
    f.rec.flag.set(true);
    f.rec.elapsed = minutes(30);  // not this device's recording: not read
    RecorderPill* pill = f.make();
    EXPECT_TRUE(pill->showsRecording());
    EXPECT_EQ(pill->timeText(), QStringLiteral("REC · 00:00"));
    EXPECT_EQ(pill->nameText(), QStringLiteral("Unlinked recording"));
    EXPECT_FALSE(pill->pauseButton()->isVisibleTo(pill));
    EXPECT_FALSE(pill->stopButton()->isVisibleTo(pill));
    EXPECT_TRUE(pill->isPulsing());
    // The app clock and the fake timers are independent. The clock jumps 65 seconds, yet a single
    // 500 ms tick is enough, since the label is worked out from the clock and not by counting
    // ticks.
    now = now.addSecs(65);
    f.timers.advance(milliseconds(500));
    EXPECT_EQ(pill->timeText(), QStringLiteral("REC · 01:05"));
  }
  AppClock::setNowForTesting({});
}

TEST(RecorderPill, TwoClicksOnStopStopOnce) {
  PillFixture f;
  // The gate holds the stop open, so that the second click arrives while the first stop is still
  // running.
  f.rec.gate = std::make_shared<QPromise<void>>();
  f.rec.gate->start();
  f.rec.start();
  RecorderPill* pill = f.make();
  // The callback is copied before the click because the button's props change once it is busy.
  // Calling the copy goes past the button, so it is the pill itself that has to refuse the second
  // stop.
  const auto onTap = pill->stopButton()->props().onTap;
  QTest::mouseClick(pill->stopButton(), Qt::LeftButton);
  EXPECT_TRUE(pill->isStopping());
  EXPECT_TRUE(pill->stopButton()->props().busy);
  onTap();  // a second click that arrives while the stop runs
  EXPECT_EQ(f.rec.stops, 1);

  // Finishing the promise lets the coroutine go on through the event loop, hence the wait. The
  // fixture does not remove the pill when the flag falls, so it is still there to be asked
  // afterwards.
  f.rec.gate->finish();
  ASSERT_TRUE(spinUntil([&] { return f.stopped == 1; }));
  EXPECT_FALSE(pill->isStopping());
  EXPECT_EQ(f.rec.stops, 1);
  EXPECT_EQ(f.stopFailures, 0);
}

// Without a gate the stop fails as soon as it runs. The pill has to leave its stopping state on
// this path as well, and report the failure through `onStopFailed` alone.
TEST(RecorderPill, FailedStopLeavesThePillUsableAndSaysSo) {
  PillFixture f;
  f.rec.stopFails = true;
  f.rec.start();
  RecorderPill* pill = f.make();
  QTest::mouseClick(pill->stopButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return f.stopFailures == 1; }));
  EXPECT_FALSE(pill->isStopping());
  EXPECT_EQ(f.stopped, 0);
}

// The shell's side: the pill is gone (the shell removed it when the flag fell) before the stop
// fails, and the shell's snack bar still tells the user that the visit was not stored.
TEST(RecorderPillShell, FailedStopAfterThePillIsGoneShowsInTheSnackBar) {
  struct Case {
    const char* language;
    QString text;
  };
  const Case cases[] = {
      {"en", QStringLiteral("The recording could not be saved. This visit was not stored.")},
      {"sv", QStringLiteral("Inspelningen kunde inte sparas. Besöket lagrades inte.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ScriptedRecording rec;
    FakeTimers timers;
    // The gate keeps the failure back until the pill has been deleted, which is the order this
    // test is about.
    rec.gate = std::make_shared<QPromise<void>>();
    rec.gate->start();
    rec.stopFails = true;
    QWidget window;
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QString::fromLatin1(c.language)));
    auto* messenger = new SnackMessenger(&window);
    auto* shell = new QWidget(&window);
    window.resize(900, 400);
    window.show();

    int stopped = 0;
    // The props are made for the shell, and the failure has to be reported through them. The shell
    // and the messenger both outlive the pill, so the message can still be shown.
    RecorderPill::Props props = recorderPillPropsFor(shell, [] {}, [&](bool) { ++stopped; });
    rec.start();
    auto* pill = new RecorderPill(props, shell, rec.services(timers));
    pill->show();
    QTest::mouseClick(pill->stopButton(), Qt::LeftButton);
    // This holds right after the click because the scripted stop drops its flags before it waits
    // at the gate.
    ASSERT_FALSE(pill->showsRecording());
    // Deleting the pill also takes it out of the shell's children, so the window does not delete
    // it a second time. The stop it began is still suspended and must not touch it when it
    // resumes.
    delete pill;  // what the shell does once the flag has fallen

    rec.gate->finish();
    ASSERT_TRUE(spinUntil([&] { return messenger->currentText() == c.text; }));
    // A failed stop must not also be reported as a finished one.
    EXPECT_EQ(stopped, 0);
  }
}

// No pill is needed, as the labels are plain values in the props. Swedish is used so that a label
// left in English would fail the comparison, and the callbacks may be empty because nothing calls
// them.
TEST(RecorderPillShell, TakesItsLabelsFromTheShellsCatalogue) {
  QWidget shell;
  AppLocalizationsScope::install(&shell, lookupAppLocalizations(QStringLiteral("sv")));
  const RecorderPill::Props props = recorderPillPropsFor(&shell, {}, {});
  EXPECT_EQ(props.unlinkedLabel, QStringLiteral("Olänkad inspelning"));
  EXPECT_EQ(props.otherAccountLabel, QStringLiteral("Ett annat kontos besök"));
  EXPECT_EQ(props.pauseLabel, QStringLiteral("Pausa"));
  EXPECT_EQ(props.resumeLabel, QStringLiteral("Återuppta"));
  EXPECT_EQ(props.stopLabel, QStringLiteral("Stoppa och spara"));
}

}  // namespace recorder_pill_test
