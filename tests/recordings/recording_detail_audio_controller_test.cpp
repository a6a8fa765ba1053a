// The audio controller of a cloud recording's detail view, driven with scripted functions and a
// scripted player port.
#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QStringList>

#include "base/async/value_notifier.h"
#include "base/errors/app_exception.h"
#include "base/errors/repo_failure.h"
#include "recordings/recording_detail_audio_controller.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_detail_audio_controller_test {

using namespace std::chrono_literals;

namespace {

// Records every call and lets the test play the player's events.
struct ScriptedPort : RecordingDetailAudioPlayerPort {
  // The fixture and the port share the log through a shared_ptr, so calls recorded during disposal
  // can still be read when the port itself is gone.
  struct Log {
    QStringList calls;
    // While this is set, play still records its call and then throws, so a failed attempt shows up
    // in calls as well.
    bool failPlay = false;
  };
  explicit ScriptedPort(std::shared_ptr<Log> log) : log(std::move(log)) {}

  Stream<std::chrono::milliseconds> onDurationChanged() override { return duration.stream(); }
  Stream<std::chrono::milliseconds> onPositionChanged() override { return position.stream(); }
  Stream<AudioPlayerState> onPlayerStateChanged() override { return state.stream(); }
  Stream<AudioPlayerCompletion> onPlayerComplete() override { return complete.stream(); }
  // A coroutine even though it waits for nothing: the exception travels in the returned task and
  // surfaces where the controller awaits it.
  Task<void> play(QString path) override {
    log->calls << "play " + path;
    if (log->failPlay) throw AppException(QStringLiteral("no output device"));
    co_return;
  }
  Task<void> pause() override { return record("pause"); }
  Task<void> resume() override { return record("resume"); }
  Task<void> seek(std::chrono::milliseconds to) override { return record(QStringLiteral("seek %1").arg(to.count())); }
  Task<void> stop() override { return record("stop"); }
  Task<void> release() override { return record("release"); }
  Task<void> disposePlayer() override { return record("disposePlayer"); }
  // Takes the text by value, so the coroutine frame owns it however long the task lives.
  Task<void> record(QString call) {
    log->calls << call;
    co_return;
  }

  std::shared_ptr<Log> log;
  StreamController<std::chrono::milliseconds> duration;
  StreamController<std::chrono::milliseconds> position;
  StreamController<AudioPlayerState> state;
  StreamController<AudioPlayerCompletion> complete;
};

// A download that the test finishes, fails or leaves hanging.
struct Download {
  // Counts entries into preparePlayback, including those answered from a cached path, so it is not
  // the number of real downloads.
  int calls = 0;
  // The cached path passed in by the latest call; empty when the controller had no prepared copy
  // to offer.
  std::optional<QString> cachedGiven;
  // Set only by a call without a cached path. The test calls it to report progress while that call
  // is suspended.
  std::function<void(double)> progress;
  // Only wakes the waiting call; whether the wait is over is decided by finished.
  std::shared_ptr<NotifierSignal> settled = std::make_shared<NotifierSignal>();
  std::optional<QString> result;
  // Takes precedence over result, which may then stay empty.
  std::exception_ptr failure;
  bool finished = false;
};

// Builds the controller over scripted functions. The controller owns the player port, and the
// fixture keeps a raw pointer to it for sending events.
class AudioControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingDetailAudioController::Functions f;
    f.preparePlayback = [this](std::optional<RecordingAudioSource>, QString fileName, std::optional<QString> cached,
                               std::chrono::milliseconds timeout, std::function<void(double)> progress) -> Task<QString> {
      // The controller has to ask for 300 s, and chrono compares that with the millisecond
      // parameter as 300'000 ms.
      EXPECT_EQ(timeout, 300s);
      EXPECT_EQ(fileName, "visit.aac");
      ++download.calls;
      download.cachedGiven = cached;
      // A cached path answers at once, before progress is stored or reported, so a replay shows no
      // download.
      if (cached) co_return *cached;
      download.progress = progress;
      // Reported before the first suspension, which lets a test read a progress of 0.0 straight
      // after playOrResume.
      progress(0.0);
      // A local shared copy keeps the signal alive while this coroutine waits on it, even if the
      // test replaces the whole Download. The loop checks finished first, so a download already
      // marked as finished never waits.
      const auto settled = download.settled;
      while (!download.finished) co_await qCoro(settled.get(), &NotifierSignal::changed);
      // Has to come before the result is read: a failed download has none, and dereferencing the
      // empty optional would be undefined.
      if (download.failure) std::rethrow_exception(download.failure);
      co_return *download.result;
    };
    f.deleteLocalFile = [this](QString path) { deleted << path; };
    f.unavailableText = [] { return QStringLiteral("Audio not available for this recording."); };
    // The prefix shows in an expected text that the message went through this function and was not
    // taken from the exception directly.
    f.playbackErrorText = [](std::exception_ptr e) -> QString { return QStringLiteral("failed: ") + exceptionText(e); };
    // The factory hands the port to the controller and notes its address first, because ownership
    // leaves this scope with the return.
    controller = std::make_unique<RecordingDetailAudioController>("visit.aac", f, [this] {
      auto p = std::make_unique<ScriptedPort>(log);
      port = p.get();
      return p;
    });
    QObject::connect(controller.get(), &RecordingDetailAudioController::changed, [this] { ++notifications; });
  }
  // Stores the outcome before emitting, since the waiting coroutine rechecks finished and then
  // reads failure and result. An emit before the assignments could wake it to an unchanged flag
  // and leave it waiting for another signal.
  void finishDownload(std::optional<QString> path, std::exception_ptr failure = {}) {
    download.result = std::move(path);
    download.failure = failure;
    download.finished = true;
    Q_EMIT download.settled->changed();
  }
  void withSource() { controller->setSource(RecordingAudioSource{"u1/audio/visit.aac", "https://x/visit.aac"}); }

  std::shared_ptr<ScriptedPort::Log> log = std::make_shared<ScriptedPort::Log>();
  ScriptedPort* port = nullptr;
  Download download;
  QStringList deleted;
  int notifications = 0;
  // Declared last and so destroyed first, while the log, the download and the lists its callbacks
  // refer to still exist.
  std::unique_ptr<RecordingDetailAudioController> controller;
};

}  // namespace

// The controller counts as loading from construction until setSource is called, and a call with no
// source ends that state too. Playing then sets the unavailable text at once, without asking
// preparePlayback.
TEST_F(AudioControllerTest, WithoutASourceItSaysSoAndLeavesThePlayerAlone) {
  EXPECT_TRUE(controller->loading());
  controller->setSource(std::nullopt);
  EXPECT_FALSE(controller->loading());
  controller->playOrResume();
  EXPECT_EQ(controller->error(), QStringLiteral("Audio not available for this recording."));
  EXPECT_FALSE(controller->starting());
  EXPECT_EQ(download.calls, 0);
  EXPECT_TRUE(log->calls.isEmpty());
}

// Follows one recording through download, play, pause, resume, stop, replay and disposal. The
// calls are cleared between steps so that each comparison sees only what the last step caused.
TEST_F(AudioControllerTest, OneDownloadServesEveryPlayAndGoesWithTheController) {
  withSource();
  controller->playOrResume();
  EXPECT_TRUE(controller->starting());
  EXPECT_EQ(controller->downloadProgress(), 0.0);
  // Uses the callback kept by the suspended preparePlayback, as a download in progress would.
  download.progress(0.5);
  EXPECT_EQ(controller->downloadProgress(), 0.5);
  finishDownload("/tmp/cloud_audio/visit.aac");
  // The play call comes after the suspended download has resumed, so the test waits for it instead
  // of checking at once.
  ASSERT_TRUE(spinUntil([&] { return !log->calls.isEmpty(); }));
  EXPECT_EQ(log->calls, QStringList{"play /tmp/cloud_audio/visit.aac"});
  // Progress is cleared when the download ends, but starting lasts until the player reports
  // playing; the two do not end together.
  EXPECT_EQ(controller->downloadProgress(), std::nullopt);
  EXPECT_TRUE(controller->starting()) << "until the player reports";
  port->state.add(AudioPlayerState::playing);
  EXPECT_FALSE(controller->starting());
  port->duration.add(90'000ms);
  // A position above zero is what makes the next playOrResume resume; a pause at zero plays the
  // file from its path again.
  port->position.add(1'000ms);

  // Paused past the start: resume.
  controller->pause();
  port->state.add(AudioPlayerState::paused);
  log->calls.clear();
  controller->playOrResume();
  EXPECT_EQ(log->calls, QStringList{"resume"});

  // Stop keeps the copy; the next play uses it without a download.
  log->calls.clear();
  controller->stop();
  // No player event was sent after the stop, so the controller itself has set the position from
  // 1'000 ms back to zero.
  EXPECT_EQ(controller->position(), 0ms);
  // The extra parentheses keep the preprocessor from splitting the macro arguments at the comma
  // inside the braces.
  EXPECT_EQ(log->calls, (QStringList{"stop", "release"}));
  port->state.add(AudioPlayerState::stopped);
  log->calls.clear();
  controller->playOrResume();
  // One entry for the download and one for this replay make 2; the second received the cached path
  // and returned it without waiting.
  EXPECT_EQ(download.calls, 2);
  EXPECT_EQ(download.cachedGiven, QStringLiteral("/tmp/cloud_audio/visit.aac"));
  ASSERT_TRUE(spinUntil([&] { return !log->calls.isEmpty(); }));
  EXPECT_EQ(log->calls, QStringList{"play /tmp/cloud_audio/visit.aac"});
  EXPECT_TRUE(deleted.isEmpty());

  // Disposal deletes the copy, frees the player and silences the controller.
  controller->dispose();
  EXPECT_EQ(deleted, QStringList{"/tmp/cloud_audio/visit.aac"});
  EXPECT_TRUE(log->calls.contains("disposePlayer"));
  // Taken after disposal, so that only notifications caused by the later events would change the
  // count.
  const int before = notifications;
  port->position.add(5'000ms);
  port->state.add(AudioPlayerState::paused);
  controller->finishLoading();
  EXPECT_EQ(notifications, before);
  EXPECT_EQ(controller->position(), 0ms);
}

// No position event arrives here, so the pause happens at 0 ms. playOrResume then goes through
// preparePlayback with the cached path and calls play, not resume.
TEST_F(AudioControllerTest, PausedAtTheStartPlaysThePreparedCopyAgain) {
  withSource();
  controller->playOrResume();
  finishDownload("/tmp/a.aac");
  ASSERT_TRUE(spinUntil([&] { return log->calls.size() == 1; }));
  port->state.add(AudioPlayerState::playing);
  controller->pause();
  port->state.add(AudioPlayerState::paused);
  log->calls.clear();
  controller->playOrResume();
  ASSERT_TRUE(spinUntil([&] { return !log->calls.isEmpty(); }));
  EXPECT_EQ(log->calls, QStringList{"play /tmp/a.aac"});
  EXPECT_EQ(download.cachedGiven, QStringLiteral("/tmp/a.aac"));
}

// Between beginSeek and endSeek the position follows the drag, and the player hears nothing until
// the drag ends.
TEST_F(AudioControllerTest, ADragIgnoresThePlayerAndSeeksOnceAtItsEnd) {
  withSource();
  port->duration.add(60'000ms);
  port->position.add(2'000ms);
  controller->beginSeek(2'000);
  controller->updateSeek(10'500.7);
  port->position.add(3'000ms);
  // The 3'000 ms from the player is ignored during the drag, and 10'500.7 is cut to whole
  // milliseconds.
  EXPECT_EQ(controller->position(), 10'500ms);
  controller->updateSeek(20'000);
  EXPECT_TRUE(log->calls.isEmpty());
  controller->endSeek(20'000.9);
  EXPECT_FALSE(controller->seeking());
  ASSERT_TRUE(spinUntil([&] { return !log->calls.isEmpty(); }));
  // The fraction is dropped and not rounded: 20'000.9 gives 20000, where rounding would give
  // 20001. The two updates before it sent no seek of their own.
  EXPECT_EQ(log->calls, QStringList{"seek 20000"});
  // With the drag over, positions from the player count again.
  port->position.add(20'100ms);
  EXPECT_EQ(controller->position(), 20'100ms);

  // Completion puts the position at the end.
  port->complete.add(AudioPlayerCompletion{});
  EXPECT_EQ(controller->playerState(), AudioPlayerState::completed);
  // The last reported position was 20'100 ms; completion moves it to the duration reported
  // earlier, 60'000 ms.
  EXPECT_EQ(controller->position(), 60'000ms);
}

// Covers a failed download, the wording built by repoFunctions and a player that fails on play, in
// that order on one controller.
TEST_F(AudioControllerTest, FailuresShowTheirTextAndEndPreparing) {
  withSource();
  controller->playOrResume();
  finishDownload(std::nullopt, std::make_exception_ptr(AudioDownloadTimeoutException(QStringLiteral("timed out"))));
  ASSERT_TRUE(spinUntil([&] { return controller->error().has_value(); }));
  EXPECT_EQ(controller->error(), QStringLiteral("failed: timed out"));
  EXPECT_FALSE(controller->starting());
  EXPECT_EQ(controller->downloadProgress(), std::nullopt);
  EXPECT_TRUE(log->calls.isEmpty());

  // The owner's wording of a time-out, and of any other failure.
  RecordingsRepo::Options options;
  // Only the wording function is called below, so the repository needs neither a signed-in user
  // nor a server behind its address.
  options.currentUid = []() -> std::optional<QString> { return std::nullopt; };
  options.summarizeUrl = QUrl(QStringLiteral("http://127.0.0.1:9/summarize"));
  auto repo = std::make_shared<RecordingsRepo>(options);
  const auto texts = RecordingDetailAudioController::repoFunctions(repo, [] { return QStringLiteral("none"); },
                                                                   [] { return QStringLiteral("took too long"); },
                                                                   [] { return QStringLiteral("no sound output"); });
  // For these two exception types the supplied wording replaces their own text "x", while a plain
  // AppException shows its own message.
  EXPECT_EQ(texts.playbackErrorText(std::make_exception_ptr(AudioDownloadTimeoutException(QStringLiteral("x")))),
            "took too long");
  EXPECT_EQ(texts.playbackErrorText(std::make_exception_ptr(NoSoundOutputException(QStringLiteral("x")))),
            "no sound output");
  EXPECT_EQ(texts.playbackErrorText(std::make_exception_ptr(AppException(QStringLiteral("broken")))), "broken");

  // A player that cannot play: its failure is shown too, and a new play clears the error.
  download = Download{};
  // The port reads this flag from the shared log, so it also affects the player that already
  // exists. The fresh Download above matters as well: with the old one, finished and failure would
  // still be set and the next attempt would fail at once.
  log->failPlay = true;
  controller->playOrResume();
  // The old error is gone as soon as the new attempt starts, before its download has ended.
  EXPECT_EQ(controller->error(), std::nullopt);
  finishDownload("/tmp/b.aac");
  ASSERT_TRUE(spinUntil([&] { return controller->error().has_value(); }));
  EXPECT_EQ(controller->error(), QStringLiteral("failed: no output device"));
}

// At disposal there is no file yet, so the copy has to be deleted when the download delivers its
// path. The test waits for that deletion and then checks that neither the player nor the listeners
// heard of it.
TEST_F(AudioControllerTest, ADownloadThatEndsAfterDisposalIsDeletedAndChangesNothing) {
  withSource();
  controller->playOrResume();
  controller->dispose();
  const int before = notifications;
  finishDownload("/tmp/late.aac");
  ASSERT_TRUE(spinUntil([&] { return !deleted.isEmpty(); }));
  EXPECT_EQ(deleted, QStringList{"/tmp/late.aac"});
  EXPECT_FALSE(log->calls.contains("play /tmp/late.aac"));
  EXPECT_EQ(notifications, before);
}

}  // namespace recording_detail_audio_controller_test
