/*
 * Checks shared operations, value notifiers, streams and detached tasks while an event loop runs.
 * Two small coroutines supply a late result and a late failure for the tests of shared and
 * detached work. Stream tests push values through a controller and compare what listeners
 * collected in local variables; where delivery is queued, the loop has to be spun between the push
 * and the check. Failures are observed as rethrown exceptions, as error handler calls or as
 * captured log lines.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <stdexcept>

#include <QCoroTimer>

#include "base/async/shared_operation.h"
#include "base/async/stream.h"
#include "base/async/value_notifier.h"
#include "support/async_test.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace async_test {

namespace {

// Counts its runs through `runs`, which must outlive the task, so a test can tell one shared run
// from several.
Task<int> delayedValue(int v, int ms, int* runs) {
  ++*runs;
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await timer;
  co_return v;
}

// Suspends once before throwing, so the failure arises after the caller has already received the
// task. The co_await also makes this a coroutine: without it the exception would leave the call
// itself.
Task<int> failing() {
  co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  throw std::runtime_error("boom");
}

}  // namespace

TEST(SharedOperation, EveryCallerAwaitsTheOneRun) {
  int runs = 0;
  auto op = SharedOperation<int>::start(delayedValue(7, 20, &runs));
  auto copy = op;
  EXPECT_TRUE(op == copy);
  EXPECT_EQ(runTask(op.wait()), 7);
  // The run has already finished by this second wait, so the stored result must be handed out
  // again without a new run.
  EXPECT_EQ(runTask(copy.wait()), 7);
  EXPECT_EQ(runs, 1);
}

TEST(SharedOperation, FailureReachesEveryAwaiter) {
  auto op = SharedOperation<int>::start(failing());
  EXPECT_THROW(runTask(op.wait()), std::runtime_error);
  // Waiting again after the failure must rethrow it: the first awaiter does not use the exception
  // up.
  EXPECT_THROW(runTask(op.wait()), std::runtime_error);
}

TEST(ValueNotifier, NotifiesOnlyOnChangeAndStopsAfterCancel) {
  ValueNotifier<int> n(1);
  std::vector<int> seen;
  {
    // The subscription lives only for this block, and leaving it cancels. Setting 1 equals the
    // initial value and the second 2 equals the current one, so only 2 and 3 are reported; the
    // later 4 still changes the value.
    auto sub = n.listen([&](const int& v) { seen.push_back(v); });
    n.set(1);
    n.set(2);
    n.set(2);
    n.set(3);
  }
  n.set(4);
  EXPECT_EQ(seen, (std::vector<int>{2, 3}));
  EXPECT_EQ(n.value(), 4);
}

TEST(Stream, AsyncDeliveryReachesOnlyListenersPresentAtEmit) {
  auto controller = StreamController<int>::asyncBroadcast();
  std::vector<int> early, late;
  auto s1 = controller.stream().listen([&](const int& v) { early.push_back(v); });
  controller.add(1);
  controller.add(2);
  EXPECT_TRUE(early.empty());  // never inside add
  auto s2 = controller.stream().listen([&](const int& v) { late.push_back(v); });
  // The late listener joined after both adds but before their delivery, so this spin would expose
  // a delivery that picks its listeners when it runs instead of at the add.
  spinFor(20);
  EXPECT_EQ(early, (std::vector<int>{1, 2}));
  EXPECT_TRUE(late.empty());
}

TEST(Stream, CancelledSubscriptionGetsNothingQueued) {
  auto controller = StreamController<int>::asyncBroadcast();
  int count = 0;
  auto sub = controller.stream().listen([&](const int&) { ++count; });
  controller.add(1);
  sub.cancel();
  // Gives the queued delivery its chance to run; without the spin the count would be 0 even if
  // cancelling had no effect.
  spinFor(20);
  EXPECT_EQ(count, 0);
}

TEST(Stream, MapWhereErrorsAndDone) {
  StreamController<int> controller;
  std::vector<QString> seen;
  bool done = false;
  QString error;
  auto sub = controller.stream()
                 .where([](int v) { return v % 2 == 0; })
                 .map([](int v) { return QString::number(v * 10); })
                 .listen([&](const QString& s) { seen.push_back(s); },
                         [&](std::exception_ptr e) { error = describeError(e); }, [&] { done = true; });
  // 1 is filtered out, 2 becomes "20", the error passes through both stages without ending the
  // stream, 4 becomes "40", and 6 comes after the close and is dropped. Delivery is synchronous
  // here, so no spin is needed.
  controller.add(1);
  controller.add(2);
  controller.addError(std::make_exception_ptr(std::runtime_error("bad")));
  controller.add(4);
  controller.close();
  controller.add(6);
  EXPECT_EQ(seen, (std::vector<QString>{"20", "40"}));
  EXPECT_EQ(error, "bad");
  EXPECT_TRUE(done);
}

// A mapper or a listener that throws: its exception goes to that listener's error handler (or to
// the log when it has none), nothing leaves the event loop, and every other listener still gets
// every value.
TEST(Stream, AThrowingMapperOrListenerReachesOnErrorAndTheOthersGoOn) {
  enum class Thrower { mapper, listener, listenerWithoutErrorHandler, errorHandler };
  struct Case {
    const char* name;
    Thrower thrower;
    // The mapper throws before the listener is reached, so 2 is missing there; a throwing listener
    // has already recorded 2.
    std::vector<int> firstSeen;
    QStringList firstErrors;
    int unhandledLines;
  };
  const Case cases[] = {
      {"mapper", Thrower::mapper, {1, 3}, {"bad value 2"}, 0},
      {"listener", Thrower::listener, {1, 2, 3}, {"listener broke at 2"}, 0},
      {"listener without error handler", Thrower::listenerWithoutErrorHandler, {1, 2, 3}, {}, 1},
      {"error handler", Thrower::errorHandler, {1, 2, 3}, {"listener broke at 2"}, 1},
  };
  for (const bool async : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (async ? ", async" : ", sync"));
      LogCapture log;
      StreamController<int> controller(StreamController<int>::Options{async, {}, {}});
      std::vector<int> firstSeen, secondSeen;
      QStringList firstErrors;
      int secondDone = 0;

      Stream<int> source = controller.stream();
      if (c.thrower == Thrower::mapper) {
        source = source.map([](int v) {
          if (v == 2) throw std::runtime_error("bad value 2");
          return v;
        });
      }
      // Stays empty for the case without a handler, which sends the exception to the log. In the
      // last case the handler records the listener's error and then throws itself, and that second
      // exception makes the one log line.
      std::function<void(std::exception_ptr)> onError;
      if (c.thrower != Thrower::listenerWithoutErrorHandler) {
        onError = [&, c](std::exception_ptr e) {
          firstErrors << describeError(e);
          if (c.thrower == Thrower::errorHandler) throw std::runtime_error("handler broke too");
        };
      }
      auto first = source.listen(
          [&, c](const int& v) {
            firstSeen.push_back(v);
            if (v == 2 && c.thrower != Thrower::mapper) throw std::runtime_error("listener broke at 2");
          },
          onError);
      // Listens to the controller directly, not to the mapped source, so it must receive 2 even
      // when the mapper fails on it.
      auto second = controller.stream().listen([&](const int& v) { secondSeen.push_back(v); }, {},
                                               [&] { ++secondDone; });
      for (int v : {1, 2, 3}) controller.add(v);
      controller.close();

      // The second listener's done marks the end of delivery in both modes; the checks below would
      // run too early in async mode without this wait.
      ASSERT_TRUE(spinUntil([&] { return secondDone == 1; }));
      EXPECT_EQ(secondSeen, (std::vector<int>{1, 2, 3}));
      EXPECT_EQ(firstSeen, c.firstSeen);
      EXPECT_EQ(firstErrors, c.firstErrors);
      EXPECT_EQ(log.inCategory("app.async").size(), c.unhandledLines) << log.messages().join("\n").toStdString();
    }
  }
}

// The one-shot streams deliver through the same guard.
TEST(Stream, AThrowingListenerOfAOneShotStreamIsLoggedNotThrown) {
  LogCapture log;
  bool done = false;
  // No error handler is given, so the mapper's exception goes to the log, and done must still
  // arrive afterwards.
  auto sub = Stream<int>::value(7).map([](int) -> int { throw std::runtime_error("cannot map 7"); })
                 .listen([](const int&) {}, {}, [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  EXPECT_EQ(log.inCategory("app.async"), QStringList{"Stream error without a handler: cannot map 7"});
}

TEST(Stream, FirstValueAndListenHooks) {
  int listens = 0, cancels = 0;
  StreamController<int> controller(StreamController<int>::Options{false, [&] { ++listens; }, [&] { ++cancels; }});
  // The delay lets firstValue subscribe before 42 is added, as a broadcast value is not kept for
  // later listeners. The counts then show one subscription, cancelled once the value arrived.
  QTimer::singleShot(5, [&] { controller.add(42); });
  EXPECT_EQ(runTask([](Stream<int> s) -> Task<int> { co_return co_await firstValue(s); }(controller.stream())), 42);
  EXPECT_EQ(listens, 1);
  EXPECT_EQ(cancels, 1);
  // A stream that ends without a value has nothing to return, so the wait throws instead of
  // hanging.
  EXPECT_THROW(runTask([]() -> Task<int> { co_return co_await firstValue(Stream<int>::empty()); }()),
               std::runtime_error);
}

TEST(Detach, LogsAnEscapedFailureInsteadOfDroppingIt) {
  LogCapture log;
  detach(failing(), "test");
  // The failure comes about a millisecond after detach returns, so the log is polled; the "test"
  // label given to detach must appear in the line.
  ASSERT_TRUE(spinUntil([&] { return !log.messages().isEmpty(); }));
  EXPECT_TRUE(log.messages().join("\n").contains("[test] boom")) << log.messages().join("\n").toStdString();
}

}  // namespace async_test
