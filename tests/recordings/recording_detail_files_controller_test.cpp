// The texts controller of a cloud recording's detail view, on a fake clock with scripted fetches.
#include <gtest/gtest.h>

#include <QCoroSignal>
#include <deque>

#include "base/async/value_notifier.h"
#include "base/errors/app_exception.h"
#include "base/errors/repo_failure.h"
#include "recordings/recording_detail_files_controller.h"
#include "support/async_test.h"
#include "support/fake_timers.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_detail_files_controller_test {

using namespace std::chrono_literals;

namespace {

// A fetch the test answers when it likes: each call waits for the next scripted answer.
struct ScriptedFetch {
  // A failure, when set, is thrown. Otherwise texts is returned, where an empty optional means the
  // fetch found no texts at all, unlike a texts object whose two fields are empty.
  struct Answer {
    std::optional<RecordingDetailTexts> texts;
    std::exception_ptr failure;
  };
  // Raised on entry, before the wait for an answer, so a fetch that is still hanging is counted
  // too.
  int calls = 0;
  std::deque<Answer> answers;
  std::shared_ptr<NotifierSignal> queued = std::make_shared<NotifierSignal>();

  // Queues the answer before signalling, because the waiting fetch rechecks the queue when it
  // wakes. An answer queued ahead of a fetch is taken without any wait.
  void answer(Answer a) {
    answers.push_back(std::move(a));
    Q_EMIT queued->changed();
  }
  void texts(std::optional<QString> transcript, std::optional<QString> summary) {
    answer({RecordingDetailTexts{std::move(transcript), std::move(summary)}, {}});
  }
};

// Wires the controller to the scripted fetch and the fake clock, and collects each reported result
// in order.
class FilesControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { make(); }

  // Also called within a test to start over with a new controller. The fetch count, the results
  // and the clock carry on from the previous one.
  void make() {
    RecordingDetailFilesController::Functions f;
    f.fetchTexts = [this](QString fileName, qint64 maxBytes) -> Task<std::optional<RecordingDetailTexts>> {
      EXPECT_EQ(fileName, "visit.aac");
      // The size limit the controller has to pass: 5 × 1024 × 1024 = 5'242'880 bytes.
      EXPECT_EQ(maxBytes, 5'242'880);
      ++fetch.calls;
      // The local copy keeps the signal alive for as long as this fetch waits on it.
      const auto queued = fetch.queued;
      while (fetch.answers.empty()) co_await qCoro(queued.get(), &NotifierSignal::changed);
      // Taken off the queue before a failure is thrown, so each answer serves exactly one fetch,
      // whichever way it ends.
      ScriptedFetch::Answer a = fetch.answers.front();
      fetch.answers.pop_front();
      if (a.failure) std::rethrow_exception(a.failure);
      co_return a.texts;
    };
    f.resolveAudio = [this](QString) -> Task<std::optional<RecordingAudioSource>> {
      // Fails independently of the texts, so a test can break the audio lookup alone.
      if (audioFailure) std::rethrow_exception(audioFailure);
      co_return RecordingAudioSource{"u1/audio/visit.aac", "https://x/visit.aac"};
    };
    // Reads the member at each call, so a test can sign out after the controller has been built.
    f.cloudAvailable = [this] { return signedIn; };
    f.failureText = [] { return QStringLiteral("Could not load the recording"); };
    f.onResult = [this](const RecordingDetailFilesRefreshResult& r) { results.push_back(r); };
    controller = std::make_unique<RecordingDetailFilesController>("visit.aac", f, timers.factory());
    QObject::connect(controller.get(), &RecordingDetailFilesController::changed, [this] { ++notifications; });
  }

  // Starts a refresh and waits until it has reported.
  void refreshWith(std::optional<QString> transcript, std::optional<QString> summary) {
    // Compares with the earlier size and not with zero, because results survive a second make().
    const size_t before = results.size();
    // The refresh cannot be awaited here: it hangs in the fetch until the next statement supplies
    // the answer.
    detach(controller->refresh(), "test");
    fetch.texts(std::move(transcript), std::move(summary));
    // Waits for the report and for the end of the refresh, so the caller can start another refresh
    // that is not taken for the same one.
    ASSERT_TRUE(spinUntil([&] { return results.size() > before && !controller->refreshing(); }));
  }

  FakeTimers timers;
  ScriptedFetch fetch;
  bool signedIn = true;
  std::exception_ptr audioFailure;
  std::vector<RecordingDetailFilesRefreshResult> results;
  int notifications = 0;
  // Destroyed before the clock and the fetch script declared above it, which it uses through its
  // functions and timers.
  std::unique_ptr<RecordingDetailFilesController> controller;
};

}  // namespace

// The second call arrives while the first still waits for its answer, so it joins that refresh:
// one fetch and one report for both.
TEST_F(FilesControllerTest, TwoRefreshesAtOnceFetchOnce) {
  detach(controller->refresh(), "test");
  detach(controller->refresh(), "test");
  EXPECT_TRUE(controller->refreshing());
  fetch.texts(QStringLiteral("transcript"), QStringLiteral("summary"));
  ASSERT_TRUE(spinUntil([&] { return !controller->refreshing(); }));
  EXPECT_EQ(fetch.calls, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, RecordingDetailFilesRefreshStatus::loaded);
  EXPECT_EQ(results[0].transcript, QStringLiteral("transcript"));
  ASSERT_TRUE(results[0].audioSource.has_value());
  EXPECT_EQ(results[0].audioSource->storagePath, "u1/audio/visit.aac");
  EXPECT_EQ(controller->state(), (Loadable<std::monostate>(Loaded<std::monostate>{})));
}

// A summary of blanks counts as missing, so the first refresh already starts the poll.
TEST_F(FilesControllerTest, ATranscriptWithoutSummaryPollsEvery15sUntilOneComes) {
  refreshWith(QStringLiteral("transcript"), QStringLiteral("  "));
  EXPECT_TRUE(controller->polling());
  EXPECT_EQ(timers.activeCount(), 1);

  // 14 s is one second short of the interval and fetches nothing; the next second completes the 15
  // s and starts the second fetch.
  timers.advance(14s);
  EXPECT_EQ(fetch.calls, 1);
  timers.advance(1s);
  EXPECT_EQ(fetch.calls, 2);
  // The polled fetch is waiting by now. Its answer again has no summary, so the poll has to
  // continue.
  fetch.texts(QStringLiteral("transcript"), std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return results.size() == 2 && !controller->refreshing(); }));
  EXPECT_TRUE(controller->polling());

  timers.advance(15s);
  EXPECT_EQ(fetch.calls, 3);
  fetch.texts(QStringLiteral("transcript"), QStringLiteral("The note"));
  ASSERT_TRUE(spinUntil([&] { return results.size() == 3 && !controller->refreshing(); }));
  EXPECT_TRUE(controller->hasSummary());
  EXPECT_FALSE(controller->polling());
  EXPECT_EQ(timers.activeCount(), 0);
  // Four further intervals pass without a fetch, which shows that the timer is stopped and not
  // merely reported as such.
  timers.advance(60s);
  EXPECT_EQ(fetch.calls, 3);
  // One timer for the whole wait, not one per refresh.
  EXPECT_EQ(timers.startedCount(), 1);
}

// Two separate reasons not to poll: there is nothing left to wait for, or the cloud cannot be
// reached without a sign-in.
TEST_F(FilesControllerTest, NoTimerRunsWithBothTextsOrWhenSignedOut) {
  refreshWith(QStringLiteral("transcript"), QStringLiteral("summary"));
  EXPECT_FALSE(controller->polling());

  make();
  // Set after make(), which works because cloudAvailable reads the member when it is called. Both
  // texts are missing next, so only the sign-out can prevent the poll.
  signedIn = false;
  refreshWith(std::nullopt, std::nullopt);
  EXPECT_FALSE(controller->polling());
  EXPECT_EQ(timers.activeCount(), 0);
}

// With no texts object at all, the result carries no audio source either, although the scripted
// lookup would supply one.
TEST_F(FilesControllerTest, NoTextsGivesLoadFailedWithAnEmptyTextAndUnavailable) {
  signedIn = false;
  detach(controller->refresh(), "test");
  fetch.answer({std::nullopt, {}});
  ASSERT_TRUE(spinUntil([&] { return results.size() == 1 && !controller->refreshing(); }));
  EXPECT_EQ(results[0].status, RecordingDetailFilesRefreshStatus::unavailable);
  EXPECT_FALSE(results[0].audioSource.has_value());
  EXPECT_FALSE(results[0].hasTranscript());
  // The failure text is empty here, unlike after a fetch that throws, where the state carries the
  // text from failureText.
  EXPECT_EQ(controller->state(), (Loadable<std::monostate>(LoadFailed{QString()})));
  EXPECT_FALSE(controller->loading());
}

// The lookup's exception is passed on in audioResolveError and leaves the status, the texts and
// the controller's error untouched.
TEST_F(FilesControllerTest, AFailedAudioLookupStillLoadsTheTexts) {
  audioFailure = std::make_exception_ptr(AppException(QStringLiteral("storage down")));
  refreshWith(QStringLiteral("transcript"), QStringLiteral("summary"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, RecordingDetailFilesRefreshStatus::loaded);
  EXPECT_FALSE(results[0].audioSource.has_value());
  ASSERT_TRUE(results[0].audioResolveError);
  EXPECT_EQ(exceptionText(results[0].audioResolveError), "storage down");
  EXPECT_EQ(controller->transcript(), QStringLiteral("transcript"));
  EXPECT_FALSE(controller->error().has_value());
}

TEST_F(FilesControllerTest, AFailedRefreshKeepsTheLastTexts) {
  refreshWith(QStringLiteral("transcript"), std::nullopt);
  detach(controller->refresh(), "test");
  // Only the failure counts in this answer; the fetch throws before it looks at the texts.
  fetch.answer({std::nullopt, std::make_exception_ptr(AppException(QStringLiteral("offline")))});
  ASSERT_TRUE(spinUntil([&] { return results.size() == 2 && !controller->refreshing(); }));
  EXPECT_EQ(results[1].status, RecordingDetailFilesRefreshStatus::failed);
  // The result carries the original exception, while the controller's state shows the general text
  // from failureText.
  EXPECT_EQ(exceptionText(results[1].error), "offline");
  EXPECT_EQ(controller->transcript(), QStringLiteral("transcript"));
  EXPECT_EQ(controller->state(), (Loadable<std::monostate>(LoadFailed{QStringLiteral("Could not load the recording")})));
  // Still waiting for the summary: the poll goes on after a failure.
  EXPECT_TRUE(controller->polling());
}

// Disposes while a refresh is waiting for its texts, with the poll timer running. Disposal stops
// the timer at once, and the refresh still runs to its end but tells nobody.
TEST_F(FilesControllerTest, AfterDisposeNothingNotifiesOrReports) {
  refreshWith(QStringLiteral("transcript"), std::nullopt);
  ASSERT_TRUE(controller->polling());
  detach(controller->refresh(), "test");
  controller->dispose();
  EXPECT_FALSE(controller->polling());
  const int notified = notifications;
  fetch.texts(QStringLiteral("transcript"), QStringLiteral("late summary"));
  // The refresh has to finish before the checks; otherwise they would pass simply because the late
  // answer had not arrived yet.
  ASSERT_TRUE(spinUntil([&] { return !controller->refreshing(); }));
  controller->replaceSummary(QStringLiteral("regenerated"));
  EXPECT_EQ(notifications, notified);
  // The one result is from the refresh before disposal.
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(timers.activeCount(), 0);
  EXPECT_EQ(controller->summary(), QStringLiteral("regenerated"));  // a field, shown to nobody
}

// Unlike disposal, this removes the controller itself while its refresh is suspended. The late
// answer must not lead to a report.
TEST_F(FilesControllerTest, AControllerDestroyedDuringARefreshIsLeftAlone) {
  detach(controller->refresh(), "test");
  controller.reset();
  fetch.texts(QStringLiteral("transcript"), QStringLiteral("summary"));
  // There is no event to wait for when nothing should happen, so the condition is watched for a
  // while and has to hold throughout.
  EXPECT_TRUE(holdsFor(50, [&] { return results.empty(); }));
}

// The summary comes from outside and not from a fetch, and it ends the poll directly, without
// waiting for the next interval.
TEST_F(FilesControllerTest, ARegeneratedSummaryEndsThePoll) {
  refreshWith(QStringLiteral("transcript"), std::nullopt);
  ASSERT_TRUE(controller->polling());
  controller->replaceSummary(QStringLiteral("The note"));
  EXPECT_FALSE(controller->polling());
  EXPECT_TRUE(controller->hasSummary());
}

}  // namespace recording_detail_files_controller_test
