// The microphone test's takes on a scripted microphone and a fake clock: verdicts and measures,
// the two ways a take ends, failed starts, the scratch file and disposal.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "onboarding/mic_test_fakes.h"
#include "support/async_test.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace mic_test_controller_test {

using namespace mic_test_fakes;
using namespace std::chrono_literals;

// Each limit belongs to the band above it: 0.02 is already too quiet rather than silent, 0.08 is
// good and 0.99 is clipping. The cases sit in pairs on either side of each limit, and rms stays
// unset because the verdict does not read it.
TEST(MicTestPhaseResult, TheVerdictComesFromThePeakAlone) {
  struct Case {
    double peak;
    MicTestVerdict verdict;
  };
  for (const Case& c : {Case{0, MicTestVerdict::noSignal}, Case{0.019, MicTestVerdict::noSignal},
                        Case{0.02, MicTestVerdict::tooQuiet}, Case{0.079, MicTestVerdict::tooQuiet},
                        Case{0.08, MicTestVerdict::good}, Case{0.989, MicTestVerdict::good},
                        Case{0.99, MicTestVerdict::clipping}, Case{1.0, MicTestVerdict::clipping}}) {
    EXPECT_EQ(MicTestPhaseResult{.peak = c.peak}.verdict(), c.verdict) << c.peak;
  }
}

// Runs the whole path from pushed chunks to a stored result, with the take ended by its timer
// instead of stopTake(). The inputs skip 0 and 1.0 but keep values on both sides of each verdict
// limit.
TEST(MicTestController, EachTakeIsRatedFromItsLoudestSampleAtTheEndOfItsFourSeconds) {
  struct Case {
    double peak;
    MicTestVerdict verdict;
  };
  for (const Case& c : {Case{0.019, MicTestVerdict::noSignal}, Case{0.02, MicTestVerdict::tooQuiet},
                        Case{0.079, MicTestVerdict::tooQuiet}, Case{0.08, MicTestVerdict::good},
                        Case{0.989, MicTestVerdict::good}, Case{0.99, MicTestVerdict::clipping}}) {
    SCOPED_TRACE(c.peak);
    Rig rig;
    MicTestController controller(rig.services());
    runTask(controller.startTake(MicTestPhase::normal));
    ASSERT_EQ(controller.activePhase(), MicTestPhase::normal);
    // The loudest sample sits in the middle chunk, after quieter ones.
    rig.mic->push(pcm({0.01, -0.015}));
    // The loudest sample is negative, so the peak has to come from magnitudes. With a peak of
    // 0.079 the chunk holds 0.0395, -0.079 and 0.001, and a plain maximum would report 0.0395.
    rig.mic->push(pcm({c.peak * 0.5, -c.peak, 0.001}));
    rig.mic->push(pcm({0.005}));
    EXPECT_NEAR(controller.level(), 0.005, 1e-3) << "the level follows the latest chunk";

    // Moving the fake clock by the full take length fires the timer that ends the take.
    rig.timers.advance(MicTestController::kTakeLength);
    // The timer's ending gives the test no task to run to completion, so it spins until the result
    // is stored and the recorder is released as well.
    ASSERT_TRUE(spinUntil([&] { return controller.resultFor(MicTestPhase::normal).has_value() && rig.calls("dispose") == 1; }));
    const MicTestPhaseResult result = *controller.resultFor(MicTestPhase::normal);
    EXPECT_NEAR(result.peak, c.peak, 1e-4);
    EXPECT_EQ(result.verdict(), c.verdict);
    EXPECT_FALSE(controller.activePhase());
    EXPECT_EQ(controller.level(), 0.0);
  }
}

// Samples below the silence limit are left out of both the sum and the count, so pauses do not
// pull the average down.
TEST(MicTestController, TheRmsCountsOnlyTheSamplesAboveSilence) {
  Rig rig;
  MicTestController controller(rig.services());
  runTask(controller.startTake(MicTestPhase::close));
  rig.mic->push(pcm({0.01, -0.019, 0.0}));
  runTask(controller.stopTake());
  // All three samples are below 0.02, so none is counted, and the rms must come out as 0 rather
  // than as a division by zero.
  EXPECT_EQ(controller.resultFor(MicTestPhase::close)->rms, 0.0);
  EXPECT_EQ(controller.resultFor(MicTestPhase::close)->verdict(), MicTestVerdict::noSignal);

  runTask(controller.startTake(MicTestPhase::far));
  rig.mic->push(pcm({0.5, 0.01}));
  rig.mic->push(pcm({-0.5, -0.25, 0.0}));
  runTask(controller.stopTake());
  // Counted over both chunks, the samples are 0.5, -0.5 and -0.25: 0.5625 / 3 = 0.1875, whose root
  // is about 0.433. Including the two near-silent samples would divide by five and give about
  // 0.335.
  EXPECT_NEAR(controller.resultFor(MicTestPhase::far)->rms, std::sqrt((0.25 + 0.25 + 0.0625) / 3), 1e-4);

  // A take without any audio at all.
  runTask(controller.startTake(MicTestPhase::normal));
  runTask(controller.stopTake());
  EXPECT_EQ(*controller.resultFor(MicTestPhase::normal), (MicTestPhaseResult{0, 0}));
  // A phase is done once it has a result, whatever the verdict: the close and normal takes here
  // both ended without a signal.
  EXPECT_TRUE(controller.allPhasesDone());
}

TEST(MicTestController, StoppingEarlyKeepsWhatWasHeardAndTheTimerThenDoesNothing) {
  Rig rig;
  MicTestController controller(rig.services());
  int notified = 0;
  QObject::connect(&controller, &MicTestController::changed, [&] { ++notified; });
  runTask(controller.startTake(MicTestPhase::close));
  rig.mic->push(pcm({0.3}));
  rig.timers.advance(1s);
  runTask(controller.stopTake());
  ASSERT_TRUE(controller.resultFor(MicTestPhase::close));
  EXPECT_NEAR(controller.resultFor(MicTestPhase::close)->peak, 0.3, 1e-4);
  // Stopping by hand must also cancel the take's timer, or it would end the take a second time.
  EXPECT_EQ(rig.timers.activeCount(), 0);

  // Starting, hearing audio and stopping may all notify, so only changes after this count matter.
  const int notifiedAfterStop = notified;
  // This chunk is louder than the 0.3 already heard, so a recorder still feeding the finished take
  // would show up as a changed peak. The clock then reaches six seconds, past the four-second end.
  rig.mic->push(pcm({0.95}));
  rig.timers.advance(5s);
  EXPECT_TRUE(holdsFor(50, [&] { return notified == notifiedAfterStop; }));
  EXPECT_NEAR(controller.resultFor(MicTestPhase::close)->peak, 0.3, 1e-4);
  EXPECT_EQ(controller.results().size(), 1u);
  EXPECT_EQ(rig.calls("stop"), 1);
  runTask(controller.stopTake());  // nothing runs: nothing happens
  EXPECT_EQ(rig.calls("stop"), 1);
}

TEST(MicTestController, OnlyOneTakeAtATimeAndResettingForgetsOnePhase) {
  Rig rig;
  MicTestController controller(rig.services());
  runTask(controller.startTake(MicTestPhase::close));
  // A start during a running take is dropped, not queued, and must not create a second recorder.
  runTask(controller.startTake(MicTestPhase::far));
  EXPECT_EQ(controller.activePhase(), MicTestPhase::close);
  EXPECT_EQ(rig.mic->created, 1);
  runTask(controller.stopTake());

  int notified = 0;
  // Connected only after the take has ended, so the counts below come from resetPhase() alone.
  QObject::connect(&controller, &MicTestController::changed, [&] { ++notified; });
  controller.resetPhase(MicTestPhase::far);
  EXPECT_EQ(notified, 0) << "nothing to forget";
  controller.resetPhase(MicTestPhase::close);
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(controller.resultFor(MicTestPhase::close));
}

TEST(MicTestController, AStartThatFailsLeavesNoResultNoFileAndTheMicrophoneMarkedUnavailable) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> arrange;
    // A refused permission is an ordinary answer and is not logged; a step that throws is logged
    // once.
    bool logged;
  };
  const std::vector<Case> cases{
      {"no permission", [](Rig& r) { r.mic->permission = false; }, false},
      {"permission question throws", [](Rig& r) { r.mic->permissionThrows = true; }, true},
      {"no temporary folder", [](Rig& r) { r.folderFails = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.arrange(rig);
    LogCapture log;
    MicTestController controller(rig.services());
    runTask(controller.startTake(MicTestPhase::normal));
    EXPECT_TRUE(controller.microphoneUnavailable());
    EXPECT_FALSE(controller.isStarting());
    EXPECT_FALSE(controller.activePhase());
    EXPECT_FALSE(controller.resultFor(MicTestPhase::normal));
    // The timer may start only once a take really runs; otherwise a failed start would later be
    // ended as if it had recorded.
    EXPECT_EQ(rig.timers.startedCount(), 0);
    EXPECT_TRUE(rig.leftovers().isEmpty()) << rig.leftovers().join(u',').toStdString();
    EXPECT_EQ(log.startingWith(QStringLiteral("⚠️ [micTest] start failed: ")).size(), c.logged ? 1 : 0);
    EXPECT_EQ(rig.calls("dispose"), 1) << "the take's recorder is released";

    // The next start clears the flag.
    rig.mic->permission = true;
    rig.mic->permissionThrows = false;
    rig.folderFails = false;
    runTask(controller.startTake(MicTestPhase::normal));
    EXPECT_FALSE(controller.microphoneUnavailable());
    EXPECT_EQ(controller.activePhase(), MicTestPhase::normal);
  }
}

TEST(MicTestController, TheScratchFileLivesInAPrivateFolderForOneTakeOnly) {
  Rig rig;
  MicTestController controller(rig.services());
  // One controller runs every phase in turn, so each take has to make its own file and clear it
  // before the next begins.
  for (const MicTestPhase phase : kMicTestPhases) {
    runTask(controller.startTake(phase));
    ASSERT_TRUE(controller.scratchPath());
    const QFileInfo file(*controller.scratchPath());
    EXPECT_TRUE(file.exists());
    EXPECT_TRUE(file.fileName().startsWith(u"mic-test-") && file.fileName().endsWith(u".wav")) << file.fileName().toStdString();
    const QFileInfo folder(file.absolutePath());
    EXPECT_EQ(QDir(folder.absolutePath()), QDir(rig.temp.path())) << "inside the temporary folder, not beside it";
    // The owner's bits are left out of the mask; a single group or other bit on the folder makes
    // the check below fail.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(folder.permissions() & others) << "readable by the user only";
    rig.mic->push(pcm({0.4, 0.2}));
    // The far phase ends through the timer and the others through stopTake(), so both endings are
    // shown to remove the file.
    if (phase == MicTestPhase::far) {
      rig.timers.advance(MicTestController::kTakeLength);
    } else {
      runTask(controller.stopTake());
    }
    ASSERT_TRUE(spinUntil([&] { return rig.leftovers().isEmpty(); })) << rig.leftovers().join(u',').toStdString();
    EXPECT_FALSE(controller.scratchPath());
  }
}

TEST(MicTestController, DisposingDuringATakeStopsTheRecorderAndLeavesNoFile) {
  Rig rig;
  auto controller = std::make_unique<MicTestController>(rig.services());
  bool liveEnded = false;
  Subscription live = controller->liveChunks().listen([](const QByteArray&) {}, {}, [&] { liveEnded = true; });
  runTask(controller->startTake(MicTestPhase::far));
  rig.mic->push(pcm({0.5}));
  // Proves that a file exists at this point; without it, the empty folder expected after disposal
  // would show nothing.
  ASSERT_FALSE(rig.leftovers().isEmpty());
  int notified = 0;
  QObject::connect(controller.get(), &MicTestController::changed, [&] { ++notified; });

  // Disposal is followed by destruction, and the recorder must still be stopped and released just
  // once.
  controller->dispose();
  controller.reset();
  EXPECT_TRUE(liveEnded);
  EXPECT_EQ(rig.timers.activeCount(), 0);
  // The recorder and the file are cleaned up by work that can outlast the controller, so the test
  // waits for it after the object is gone.
  ASSERT_TRUE(spinUntil([&] { return rig.calls("stop") == 1 && rig.calls("dispose") == 1 && rig.leftovers().isEmpty(); }));
  rig.mic->push(pcm({0.9}));  // a late chunk reaches nobody
  EXPECT_EQ(notified, 0);
}

TEST(MicTestController, AStartOvertakenByDisposalReleasesItsRecorderAndMakesNoTake) {
  Rig rig;
  // The gate holds the start at the folder step, after the permission question and before any
  // capture.
  rig.folderGate = std::make_shared<QPromise<void>>();
  rig.folderGate->start();
  auto controller = std::make_unique<MicTestController>(rig.services());
  detach(controller->startTake(MicTestPhase::close), "test: start");
  ASSERT_TRUE(spinUntil([&] { return rig.calls("hasPermission") == 1; }));
  EXPECT_TRUE(controller->isStarting());

  // No dispose() call comes first here, so destruction alone has to make the waiting start give
  // up.
  controller.reset();  // the step goes while the start waits
  // Opening the gate resumes the start with its controller gone: it must release the recorder it
  // already holds and go no further.
  rig.folderGate->finish();
  ASSERT_TRUE(spinUntil([&] { return rig.calls("dispose") == 1; }));
  EXPECT_EQ(rig.mic->listens, 0) << "no capture was started";
  EXPECT_EQ(rig.timers.startedCount(), 0);
  EXPECT_TRUE(rig.leftovers().isEmpty());
}

}  // namespace mic_test_controller_test
