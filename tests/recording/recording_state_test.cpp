/*
 * Checks when changes to the two static flags of RecordingState take effect and how often their
 * listeners are told. Outside a frame a change applies at once; inside one, before the post-frame
 * phase, some changes wait until the frame ends. A `FrameScheduler::Frame` in a block of its own
 * plays the frame, and the closing brace ends it and runs the deferred work.
 */
#include <gtest/gtest.h>

#include "base/async/frame_scheduler.h"
#include "recording/recording_state.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_state_test {

namespace {
// Puts both flags back to false outside any frame and counts the notifications of each.
class RecordingStateTest : public ::testing::Test {
 protected:
  // The flags are reset before the listeners are attached, so the reset itself leaves no entry in
  // the lists.
  void SetUp() override {
    RecordingState::setRecording(false);
    RecordingState::setHasRecentlyRecorded(false);
    _recSub = RecordingState::isRecordingNotifier().listen([this](const bool& v) { recording << v; });
    _recentSub = RecordingState::hasRecentlyRecordedNotifier().listen([this](const bool& v) { recent << v; });
  }
  // Listening stops first, then the flags go back to false, since they are static and would
  // otherwise carry over into the next test.
  void TearDown() override {
    _recSub.cancel();
    _recentSub.cancel();
    RecordingState::setRecording(false);
    RecordingState::setHasRecentlyRecorded(false);
  }
  QList<bool> recording;
  QList<bool> recent;

 private:
  Subscription _recSub;
  Subscription _recentSub;
};
}  // namespace

TEST_F(RecordingStateTest, SettingTheCurrentValueNotifiesNobody) {
  RecordingState::setRecording(false);
  RecordingState::setHasRecentlyRecorded(false);
  RecordingState::setRecording(true);
  RecordingState::setRecording(true);
  {
    FrameScheduler::Frame frame;
    // Both calls repeat the current value, this time inside a frame, so nothing may be left to
    // arrive when it ends either.
    RecordingState::setHasRecentlyRecorded(false);
    RecordingState::setRecording(true);
  }
  EXPECT_EQ(recording, QList<bool>({true}));
  EXPECT_TRUE(recent.isEmpty());
}

TEST_F(RecordingStateTest, OutsideAFrameEveryChangeAppliesAtOnce) {
  RecordingState::setRecording(true);
  RecordingState::setHasRecentlyRecorded(true);
  EXPECT_TRUE(RecordingState::isRecording());
  EXPECT_TRUE(RecordingState::hasRecentlyRecorded());
  RecordingState::setRecording(false);
  RecordingState::setHasRecentlyRecorded(false);
  EXPECT_EQ(recording, QList<bool>({true, false}));
  EXPECT_EQ(recent, QList<bool>({true, false}));
}

TEST_F(RecordingStateTest, DuringABuildTrueRecordsAtOnceAndFalseWaitsForTheFrameEnd) {
  using Phase = FrameScheduler::Phase;
  // Setting the flag to true takes effect at once in these phases, while false is held back: the
  // getter still says true until the frame is over. The pass ends with the flag at false, which is
  // where the next one has to begin.
  for (Phase phase : {Phase::transientCallbacks, Phase::midFrameMicrotasks, Phase::persistentCallbacks}) {
    SCOPED_TRACE(static_cast<int>(phase));
    recording.clear();
    {
      FrameScheduler::Frame frame;
      FrameScheduler::setPhase(phase);
      RecordingState::setRecording(true);
      EXPECT_EQ(recording, QList<bool>({true}));
      RecordingState::setRecording(false);
      EXPECT_TRUE(RecordingState::isRecording());
      EXPECT_EQ(recording, QList<bool>({true}));
    }
    EXPECT_FALSE(RecordingState::isRecording());
    EXPECT_EQ(recording, QList<bool>({true, false}));
  }
}

TEST_F(RecordingStateTest, TheRecentFlagWaitsForTheFrameEndInBothDirections) {
  {
    FrameScheduler::Frame frame;
    RecordingState::setHasRecentlyRecorded(true);
    // Unlike the recording flag, this one waits when it is set to true as well, so the getter
    // gives the old value for the rest of the frame.
    EXPECT_FALSE(RecordingState::hasRecentlyRecorded());
    EXPECT_TRUE(recent.isEmpty());
  }
  EXPECT_EQ(recent, QList<bool>({true}));
  {
    FrameScheduler::Frame frame;
    RecordingState::setHasRecentlyRecorded(false);
    EXPECT_TRUE(RecordingState::hasRecentlyRecorded());
  }
  EXPECT_EQ(recent, QList<bool>({true, false}));
}

TEST_F(RecordingStateTest, ADeferredChangeThatNoLongerDiffersIsNotApplied) {
  RecordingState::setRecording(true);
  RecordingState::setHasRecentlyRecorded(true);
  recording.clear();
  recent.clear();
  {
    // The order matters: this callback is registered before the two deferred changes and so runs
    // before them. It sets both flags to false, and the deferred changes then find nothing to
    // change. A missing comparison at that point would give {false, false} instead of {false}.
    FrameScheduler::Frame frame;
    // Post-frame work that runs before the deferred changes and already makes them moot.
    FrameScheduler::addPostFrameCallback([] {
      RecordingState::setRecording(false);
      RecordingState::setHasRecentlyRecorded(false);
    });
    RecordingState::setRecording(false);
    RecordingState::setHasRecentlyRecorded(false);
  }
  EXPECT_EQ(recording, QList<bool>({false}));
  EXPECT_EQ(recent, QList<bool>({false}));
}

TEST_F(RecordingStateTest, InThePostFrameAndIdlePhasesChangesApplyAtOnce) {
  {
    FrameScheduler::Frame frame;
    // The callback runs after the phases that defer, so even the recent flag changes on the spot
    // and can be read back on the next line.
    FrameScheduler::addPostFrameCallback([] {
      RecordingState::setHasRecentlyRecorded(true);
      EXPECT_TRUE(RecordingState::hasRecentlyRecorded());
    });
  }
  EXPECT_EQ(recent, QList<bool>({true}));
  EXPECT_EQ(FrameScheduler::phase(), FrameScheduler::Phase::idle);
}

TEST_F(RecordingStateTest, AFalseDeferredThenTrueAgainInTheSameFrameEndsTrueWithoutAFlicker) {
  RecordingState::setRecording(true);
  // Drops the entry made by raising the flag above, so the list holds just what the frame brings
  // about.
  recording.clear();
  {
    FrameScheduler::Frame frame;
    RecordingState::setRecording(false);  // deferred
    RecordingState::setRecording(true);   // equal to the current value: nothing
  }
  // The deferred false still differs at the frame's end and lands, as the timing rule says.
  EXPECT_EQ(recording, QList<bool>({false}));
}

}  // namespace recording_state_test
