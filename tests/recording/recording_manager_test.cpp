/*
 * Checks how a RecordingManager passes pause, resume and stop on to the WaveformRecorder it owns,
 * and what it does with the results. Stopping also clears the recording flag in RecordingState,
 * whether the recorder succeeds or throws. A scripted recorder stands in for the platform in most
 * tests; the last one uses the channel recorder, first with no handler and then with a fake one.
 */
#include <gtest/gtest.h>

#include "base/errors/app_exception.h"
#include "platform/method_channel.h"
#include "recording/recording_manager.h"
#include "recording/recording_state.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_manager_test {

namespace {
// Notes each call before it may throw, so `calls` also holds the attempts that failed. `path` is
// what a successful stop returns.
class ScriptedWaveform : public WaveformRecorder {
 public:
  Task<void> pause() override {
    calls << "pause";
    if (fail) throw AppException("pause refused");
    co_return;
  }
  Task<void> record() override {
    calls << "record";
    if (fail) throw AppException("record refused");
    co_return;
  }
  Task<std::optional<QString>> stop() override {
    calls << "stop";
    if (fail) throw AppException("stop refused");
    co_return path;
  }
  QStringList calls;
  bool fail = false;
  std::optional<QString> path;
};
}  // namespace

TEST(RecordingManager, StopClearsTheFlagAndGivesThePath) {
  struct Case {
    std::optional<QString> path;
    const char* log;
  } cases[] = {
      {QString("/docs/visit.m4a"), "RecordingManager: controller stopped (path=/docs/visit.m4a)"},
      {std::nullopt, "RecordingManager: controller stopped (path=null)"},
  };
  for (const Case& c : cases) {
    auto recorder = std::make_unique<ScriptedWaveform>();
    recorder->path = c.path;
    RecordingManager manager(std::move(recorder));
    // The flag is static and outlives the manager. Raising it first makes sure that the false
    // below comes from this stop.
    RecordingState::setRecording(true);
    LogCapture log;
    EXPECT_EQ(runTask(manager.stopRecording()), c.path);
    EXPECT_FALSE(RecordingState::isRecording());
    // The log capture is made anew for each case, so exactly one line is expected; a missing path
    // is written as "null".
    EXPECT_EQ(log.startingWith("RecordingManager:"), QStringList({c.log}));
  }
}

TEST(RecordingManager, AFailedStopStillClearsTheFlagAndPassesTheFailure) {
  auto recorder = std::make_unique<ScriptedWaveform>();
  recorder->fail = true;
  RecordingManager manager(std::move(recorder));
  RecordingState::setRecording(true);
  // The caller gets the exception and the flag is down all the same; otherwise the app would go on
  // showing a recording after a failed stop.
  EXPECT_THROW(runTask(manager.stopRecording()), AppException);
  EXPECT_FALSE(RecordingState::isRecording());
}

TEST(RecordingManager, PauseAndResumeReachTheRecorderAndPassFailuresUnchanged) {
  auto owned = std::make_unique<ScriptedWaveform>();
  // The manager takes ownership, so this raw pointer is good only while `manager` lives.
  ScriptedWaveform* recorder = owned.get();
  RecordingManager manager(std::move(owned));
  runTask(manager.pause());
  runTask(manager.resume());
  // Resuming arrives at the recorder as `record`.
  EXPECT_EQ(recorder->calls, QStringList({"pause", "record"}));
  recorder->fail = true;
  try {
    runTask(manager.pause());
    FAIL();
  } catch (const AppException& e) {
    EXPECT_EQ(e.message(), "pause refused");
  }
  EXPECT_THROW(runTask(manager.resume()), AppException);
}

TEST(RecordingManager, OnTheDesktopNobodyAnswersTheWaveformChannel) {
  RecordingManager manager(std::make_unique<ChannelWaveformRecorder>());
  RecordingState::setRecording(true);
  EXPECT_THROW(runTask(manager.pause()), AppException);
  EXPECT_THROW(runTask(manager.stopRecording()), AppException);
  EXPECT_FALSE(RecordingState::isRecording());

  // From here on the channel has a handler, and the same manager that failed above gets its path
  // through.
  FakeMethodHandler host(ChannelWaveformRecorder::kChannel, [](const QString& method, const QVariant&) {
    return method == "stop" ? engine::MethodResult::success(QString("/tmp/w.m4a")) : engine::MethodResult::success();
  });
  EXPECT_EQ(runTask(manager.stopRecording()), std::optional<QString>("/tmp/w.m4a"));
}

}  // namespace recording_manager_test
