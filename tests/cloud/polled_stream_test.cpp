/*
 * Checks a stream that polls: it runs a fetch on listen, at each interval and on a trigger, and
 * hands on a value only if it differs from the last. PolledFixture puts the test in charge of time
 * and answers, as FakeTimers moves by advance and ScriptedFetch leaves each call pending until
 * succeed or fail answers the oldest. A started fetch shows at once in fetch.calls and an answer
 * in the Recorder, so most tests need no event loop. The delivery after a resume is waited for,
 * and the last test runs on real timers.
 */
#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <stdexcept>

#include "cloud/firestore/polled_stream.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace polled_stream_test {

using namespace std::chrono_literals;

namespace {

// A fetch whose calls stay pending until the test completes them, in order.
class ScriptedFetch {
 public:
  // One fetch under way, shared by the queue and the awaiter, so it stays alive after the queue
  // has let it go.
  struct Call {
    std::optional<DocValue> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiting;
    bool done = false;
  };
  struct Awaiter {
    std::shared_ptr<Call> call;
    bool await_ready() const { return call->done; }
    void await_suspend(std::coroutine_handle<> h) { call->waiting = h; }
    // Runs once the call is done. An error wins; otherwise the value must have been filled in, as
    // the optional is read without a check.
    DocValue await_resume() {
      if (call->error) std::rethrow_exception(call->error);
      return *call->value;
    }
  };

  // The returned function keeps a pointer to this object, which must therefore outlive the streams
  // made from it. Each call is queued and counted before it suspends, so a test sees it as soon as
  // the poll starts.
  std::function<Task<DocValue>()> fn() {
    return [this]() -> Task<DocValue> {
      auto call = std::make_shared<Call>();
      _pending.push_back(call);
      ++calls;
      // A named awaiter: GCC 12 destroys a temporary inside a co_await expression twice.
      Awaiter awaiter{call};
      DocValue value = co_await awaiter;
      co_return value;
    };
  }

  void succeed(DocValue v) { finish([&](Call& c) { c.value = std::move(v); }); }
  void fail(const char* message) {
    finish([&](Call& c) { c.error = std::make_exception_ptr(std::runtime_error(message)); });
  }
  int pending() const { return static_cast<int>(_pending.size()); }

  // Counts the fetches started, those later given up or dropped included.
  int calls = 0;

 private:
  // Answers the oldest pending call, so after a give-up the first answer goes to the fetch that
  // was given up. The call leaves the queue before its coroutine is resumed, because resuming may
  // start the next fetch and queue it at once.
  template <typename F>
  void finish(F set) {
    ASSERT_FALSE(_pending.empty()) << "no fetch is pending";
    auto call = _pending.front();
    _pending.pop_front();
    set(*call);
    call->done = true;
    if (call->waiting) call->waiting.resume();
  }
  std::deque<std::shared_ptr<Call>> _pending;
};

// Errors are kept as text so that they can be compared. The callbacks point to this object, so it
// must outlive the listening.
struct Recorder {
  std::vector<DocValue> values;
  std::vector<QString> errors;
  StreamListener<DocValue> listener() {
    return {[this](const DocValue& v) { values.push_back(v); },
            [this](std::exception_ptr e) { errors.push_back(describeError(e)); }, {}};
  }
};

struct PolledFixture : ::testing::Test {
  FakeTimers timers;
  ScriptedFetch fetch;
  // Only the event counts, not its number; the tests add 0 each time.
  StreamController<int> trigger;
  Recorder seen;

  // A poll still waiting on a fetch holds its stream: answer it, so that nothing outlives the test.
  void TearDown() override {
    while (fetch.pending() > 0) fetch.fail("the test ended");
  }

  std::shared_ptr<PolledStream<DocValue>> make(std::chrono::milliseconds interval = 30s) {
    return PolledStream<DocValue>::create(fetch.fn(), interval, trigger.stream(), timers.factory());
  }
};

}  // namespace

TEST_F(PolledFixture, FetchesOnListenThenEveryIntervalAndOnTrigger) {
  auto stream = make();
  EXPECT_EQ(fetch.calls, 0) << "nothing runs before listen";
  auto sub = stream->listen(seen.listener());
  EXPECT_EQ(fetch.calls, 1);
  fetch.succeed(DocValue(1));

  // Stops one second short of the 30 s interval; the next step reaches it and must start the poll.
  timers.advance(29s);
  EXPECT_EQ(fetch.calls, 1);
  timers.advance(1s);
  EXPECT_EQ(fetch.calls, 2);
  // The same value again is fetched but not handed on, so three fetches end as the two values 1
  // and 2.
  fetch.succeed(DocValue(1));

  trigger.add(0);
  EXPECT_EQ(fetch.calls, 3) << "a trigger polls at once";
  fetch.succeed(DocValue(2));
  EXPECT_EQ(seen.values, (std::vector<DocValue>{1, 2}));
}

TEST_F(PolledFixture, EmitsOnlyStructuralChanges) {
  struct Step {
    DocValue value;
    bool emitted;
  };
  const DocMap ab{{"a", 1}, {"b", DocList{1, 2}}};
  const DocMap ba{{"b", DocList{1, 2}}, {"a", 1.0}};
  const std::vector<Step> steps = {
      {DocValue(), true},                          // the first value, even none
      {DocValue(), false},                         //
      {DocValue(ab), true},                        //
      {DocValue(ba), false},                       // same entries in another order, 1 == 1.0
      {DocMap{{"a", 1}, {"b", DocList{2, 1}}}, true},  // list order matters
      {DocMap{{"a", 1}, {"b", DocList{2, 1}}, {"c", nullptr}}, true},  // an added key
  };
  // The pointer from make() is dropped at the end of this line, so the stream has to live on
  // through its subscription.
  auto sub = make()->listen(seen.listener());
  size_t expected = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    // Listening has already started the fetch for step 0; each later step needs a trigger to start
    // its own.
    if (i > 0) trigger.add(0);
    fetch.succeed(steps[i].value);
    if (steps[i].emitted) ++expected;
    ASSERT_EQ(seen.values.size(), expected) << "step " << i;
    if (steps[i].emitted) {
      EXPECT_EQ(seen.values.back(), steps[i].value);
    }
  }
}

// A write seen while a read runs: that read may have been answered before the write, so it is
// followed by another at once and, once a value has been delivered, its own outcome is dropped
// (it would take back for a moment what was written). Triggers during one read poll once more.
TEST_F(PolledFixture, ATriggerDuringAFetchReadsAgainAfterIt) {
  auto sub = make()->listen(seen.listener());
  // The fetch started by listen is still pending, so this trigger starts none yet; the second read
  // begins when the first is answered.
  trigger.add(0);
  fetch.succeed(DocValue("first"));
  EXPECT_EQ(seen.values, (std::vector<DocValue>{"first"})) << "the first value is delivered all the same";
  EXPECT_EQ(fetch.calls, 2);

  fetch.succeed(DocValue("first"));
  trigger.add(0);
  EXPECT_EQ(fetch.calls, 3);
  trigger.add(0);
  trigger.add(0);
  fetch.succeed(DocValue("before the write"));
  EXPECT_EQ(seen.values, (std::vector<DocValue>{"first"}));
  EXPECT_EQ(fetch.calls, 4) << "one more read for all the triggers";
  fetch.succeed(DocValue("after the write"));
  EXPECT_EQ(seen.values, (std::vector<DocValue>{"first", "after the write"}));
  // The two triggers during the third read cost one more read together, and nothing is left
  // waiting.
  EXPECT_EQ(fetch.pending(), 0);
}

TEST_F(PolledFixture, ErrorsReachTheListenerOnlyBeforeTheFirstValue) {
  auto sub = make()->listen(seen.listener());
  fetch.fail("offline");
  ASSERT_EQ(seen.errors, std::vector<QString>{"offline"});
  trigger.add(0);
  fetch.fail("still offline");
  EXPECT_EQ(seen.errors.size(), 2u) << "the stream stays open and keeps polling";
  trigger.add(0);
  fetch.succeed(DocValue("v1"));
  EXPECT_EQ(seen.values, (std::vector<DocValue>{"v1"}));

  trigger.add(0);
  fetch.fail("flaky");
  trigger.add(0);
  // The failure in between does not clear the last value, so the same v1 is not handed on again
  // and the count stays at one until v2.
  fetch.succeed(DocValue("v1"));
  EXPECT_EQ(seen.errors.size(), 2u) << "a failure after a value is only logged";
  EXPECT_EQ(seen.values.size(), 1u);
  trigger.add(0);
  fetch.succeed(DocValue("v2"));
  EXPECT_EQ(seen.values, (std::vector<DocValue>{"v1", "v2"}));
}

TEST_F(PolledFixture, AFetchUnansweredAtTheSecondTickIsGivenUpAndTheNextPollRuns) {
  LogCapture log;
  const auto giveUps = [&] { return log.startingWith("A poll got no answer").size(); };
  auto sub = make(30s)->listen(seen.listener());
  // The first tick finds the fetch still pending and leaves it alone; the second, at 60 s, gives
  // it up.
  timers.advance(30s);
  EXPECT_EQ(fetch.calls, 1) << "one interval is not yet too long";
  EXPECT_TRUE(seen.errors.empty());
  timers.advance(30s);
  EXPECT_EQ(fetch.calls, 2) << "given up at the second tick, and polled again at once";
  ASSERT_EQ(seen.errors.size(), 1u) << "before the first value the listener hears of it";
  EXPECT_TRUE(seen.errors[0].startsWith("PollTimeoutException")) << seen.errors[0].toStdString();
  EXPECT_EQ(giveUps(), 1);

  fetch.succeed(DocValue("late"));  // the answer of the fetch given up
  EXPECT_TRUE(seen.values.empty()) << "an answer given up on is dropped";
  fetch.succeed(DocValue("v1"));
  EXPECT_EQ(seen.values, (std::vector<DocValue>{"v1"}));

  // With a value shown, a run of unanswered polls is logged once and the value stays.
  trigger.add(0);
  // Fetch 3, started by the trigger, sees two ticks in these 60 s, is given up and gives way to
  // fetch 4. The next 60 s do the same and start fetch 5.
  timers.advance(60s);
  timers.advance(60s);
  EXPECT_EQ(fetch.calls, 5);
  EXPECT_EQ(giveUps(), 2) << "one line for the new run of give-ups";
  EXPECT_EQ(seen.errors.size(), 1u);
  // Fetches 3 and 4 still stand in the queue ahead of fetch 5, so both must be answered before v2
  // can reach the one that counts.
  fetch.succeed(DocValue("stale"));
  fetch.succeed(DocValue("stale"));
  fetch.succeed(DocValue("v2"));
  EXPECT_EQ(seen.values, (std::vector<DocValue>{"v1", "v2"}));

  // A fetch that answers within two ticks is never given up.
  trigger.add(0);
  timers.advance(30s);
  fetch.succeed(DocValue("v3"));
  // The tick that passed while this fetch was pending must not have started another beside it.
  EXPECT_EQ(fetch.calls, 6);
  EXPECT_EQ(seen.values.back(), DocValue("v3"));
}

TEST_F(PolledFixture, CancelStopsPollingAndDropsTheFetchInFlight) {
  auto stream = make();
  auto sub = stream->listen(seen.listener());
  EXPECT_EQ(timers.activeCount(), 1);
  sub.cancel();
  EXPECT_EQ(timers.activeCount(), 0);
  // A fetch already sent cannot be called back, so its answer still arrives after the cancel and
  // must go nowhere.
  fetch.succeed(DocValue("late"));
  EXPECT_TRUE(seen.values.empty());
  trigger.add(0);
  timers.advance(120s);
  // Neither the trigger nor the four intervals in 120 s may poll any more.
  EXPECT_EQ(fetch.calls, 1);
}

TEST_F(PolledFixture, PauseHoldsValuesAndStopsTheTimerButHearsTheTrigger) {
  auto stream = make();
  auto sub = stream->listen(seen.listener());
  fetch.succeed(DocValue(1));

  stream->pause();
  EXPECT_EQ(timers.activeCount(), 0);
  timers.advance(90s);
  EXPECT_EQ(fetch.calls, 1) << "no interval polls while paused";
  trigger.add(0);
  EXPECT_EQ(fetch.calls, 2) << "the trigger still polls while paused";
  fetch.succeed(DocValue(2));
  EXPECT_EQ(seen.values.size(), 1u) << "held until resume";

  stream->resume();
  EXPECT_EQ(fetch.calls, 2) << "resume does not poll at once";
  EXPECT_EQ(timers.activeCount(), 1);
  // The held value may come on a later turn of the event loop and not within resume, hence the
  // wait.
  ASSERT_TRUE(spinUntil([&] { return seen.values.size() == 2; }));
  EXPECT_EQ(seen.values.back(), DocValue(2));
  // The timer was stopped by the pause and starts afresh on resume, so a full interval has to pass
  // before the next poll.
  timers.advance(30s);
  EXPECT_EQ(fetch.calls, 3);
}

TEST_F(PolledFixture, SecondListenIsRefused) {
  auto stream = make();
  auto sub = stream->listen(seen.listener());
  // A PolledStream takes one listener; for several, the polledStream function tested below polls
  // separately for each.
  EXPECT_THROW((void)stream->listen(seen.listener()), std::logic_error);
}

TEST(PolledStreamFunction, EachListenPollsOnItsOwnWithRealTimers) {
  int calls = 0;
  int current = 1;
  StreamController<QString> trigger;
  // The fetch refers to the locals above, so both subscriptions must be cancelled before those go
  // out of scope.
  auto stream = polledStream<DocValue>(
      [&]() -> Task<DocValue> {
        ++calls;
        co_return DocValue(current);
      },
      20ms, trigger.stream());
  std::vector<DocValue> a, b;
  auto subA = stream.listen([&](const DocValue& v) { a.push_back(v); });
  auto subB = stream.listen([&](const DocValue& v) { b.push_back(v); });
  // Both listeners must have the 1 before `current` changes; one that saw 2 first would never get
  // a second value.
  ASSERT_TRUE(spinUntil([&] { return a.size() == 1 && b.size() == 1; }));
  current = 2;
  ASSERT_TRUE(spinUntil([&] { return a.size() == 2 && b.size() == 2; }));
  EXPECT_EQ(a, (std::vector<DocValue>{1, 2}));
  EXPECT_EQ(b, (std::vector<DocValue>{1, 2}));
  subA.cancel();
  subB.cancel();
  const int after = calls;
  // Four intervals of 20 ms, enough for a poll that outlived its cancel to show in `calls`.
  spinFor(80);
  EXPECT_EQ(calls, after);
}

}  // namespace polled_stream_test
