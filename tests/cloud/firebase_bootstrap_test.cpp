/*
 * Checks that cloud start-up runs once, is shared by its callers and completes even when its steps
 * fail. A FirebaseBootstrap takes two steps, project initialisation and then App Check activation;
 * start() hands out a shared operation on which several callers can wait. Failures go to the log
 * instead of to the waiters, so the tests inject counting or failing steps and read the result
 * through LogCapture. The last test covers validation of the project options.
 */
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <chrono>

#include "cloud/firebase_bootstrap.h"
#include "base/errors/app_exception.h"
#include "support/async_test.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace firebase_bootstrap_test {

using namespace std::chrono_literals;

namespace {
// These prefixes must match the logged text exactly, since the tests recognise and sort the lines
// by them.
const QString kInitLine = QStringLiteral("Firebase.initializeApp failed (continuing for spike): ");
const QString kAppCheckLine = QStringLiteral("App Check activation failed: ");

// The message is taken by value so that it lives in the coroutine frame across the suspension; a
// reference could dangle by the time it is thrown. The short sleep makes the failure arrive after
// a real suspension, not during the call.
Task<void> failWith(QString message) {
  co_await QCoro::sleepFor(1ms);
  throw AppException(message);
}
}  // namespace

TEST(FirebaseBootstrap, EveryRequestGetsTheOneOperationAndTheStepsRunOnce) {
  int inits = 0, appChecks = 0;
  FirebaseBootstrap bootstrap({[&]() -> Task<void> {
                                 ++inits;
                                 // Keeps the operation unfinished while the second start() and the
                                 // isFinished check below run.
                                 co_await QCoro::sleepFor(20ms);
                               },
                               [&]() -> Task<void> {
                                 ++appChecks;
                                 co_return;
                               }});
  auto first = bootstrap.start();
  auto second = bootstrap.start();
  EXPECT_TRUE(first == second);
  EXPECT_FALSE(first.isFinished());
  // Two callers wait on it at the same time.
  bool firstDone = false;
  // The lambda captures nothing on purpose. Its temporary closure is gone after this statement
  // while the coroutine still runs, whereas parameters are kept in the coroutine's frame.
  // firstDone must outlive the task, hence the wait for it further down.
  detach([](SharedOperation<void> op, bool* done) -> Task<void> {
    co_await op.wait();
    *done = true;
  }(first, &firstDone), "test");
  runTask(second.wait());
  // The second waiter's return says nothing about whether the first has resumed yet, so this is
  // waited for separately.
  EXPECT_TRUE(spinUntil([&] { return firstDone; }));
  // Asking again after completion gives the finished operation and does not rerun the steps, so
  // both counts stay at 1.
  EXPECT_TRUE(bootstrap.start() == first);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(appChecks, 1);
}

// This state belongs to the process, and other code may have started it earlier. The test
// therefore compares only identity and does not assume that the operation is still running.
TEST(FirebaseBootstrap, ProcessWideRequestsShareOneOperation) {
  auto a = FirebaseBootstrap::ensureInitialized();
  auto b = FirebaseBootstrap::ensureInitialized();
  EXPECT_TRUE(a == b);
  runTask(b.wait());  // never fails
  EXPECT_TRUE(FirebaseBootstrap::ensureInitialized() == a);
}

TEST(FirebaseBootstrap, EachFailingStepIsLoggedAndTheStartCompletes) {
  struct Case {
    const char* name;
    bool initFails;
    bool appCheckFails;
    // The expected lines in the order they are logged. The last row lists both, because App Check
    // is attempted even after initialisation has failed.
    QStringList expectedPrefixes;
  };
  const Case cases[] = {
      {"nothing fails", false, false, {}},
      {"only App Check fails", false, true, {kAppCheckLine}},
      {"project init fails", true, true, {kInitLine, kAppCheckLine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created before the start so that it sees each line the steps cause.
    LogCapture log;
    FirebaseBootstrap::Steps steps;
    steps.initializeApp = [&]() -> Task<void> {
      if (c.initFails) co_await failWith("init broke");
    };
    steps.activateAppCheck = [&]() -> Task<void> {
      if (c.appCheckFails) co_await failWith("app check broke");
    };
    FirebaseBootstrap bootstrap(steps);
    EXPECT_NO_THROW(runTask(bootstrap.start().wait()));
    QStringList prefixes;
    for (const QString& m : log.messages()) {
      if (m.startsWith(kInitLine)) {
        prefixes << kInitLine;
        // The initialisation line continues after the message with a line break and further text,
        // so only its beginning is compared; the App Check line must match in full.
        EXPECT_TRUE(m.startsWith(kInitLine + "init broke\n")) << m.toStdString();
      } else if (m.startsWith(kAppCheckLine)) {
        prefixes << kAppCheckLine;
        EXPECT_EQ(m, kAppCheckLine + "app check broke");
      }
    }
    EXPECT_EQ(prefixes, c.expectedPrefixes);
  }
}

TEST(FirebaseBootstrap, OnThisPlatformOnlyAppCheckFailsUnlessTheProjectCannotStart) {
  {
    LogCapture log;
    FirebaseBootstrap bootstrap(FirebaseBootstrap::Steps::platform());
    runTask(bootstrap.start().wait());
    EXPECT_TRUE(log.startingWith(kInitLine).isEmpty());
    EXPECT_EQ(log.startingWith(kAppCheckLine),
              QStringList{kAppCheckLine + "no App Check provider is available on this platform"});
  }
  {
    LogCapture log;
    // Only initialisation is replaced; App Check remains the platform's own step. Its logged
    // reason changes from a missing provider to a missing project, which shows that it looks for
    // the project first.
    auto steps = FirebaseBootstrap::Steps::platform();
    steps.initializeApp = [] { return failWith("options rejected"); };
    FirebaseBootstrap bootstrap(steps);
    runTask(bootstrap.start().wait());
    ASSERT_EQ(log.startingWith(kInitLine).size(), 1);
    EXPECT_EQ(log.startingWith(kAppCheckLine),
              QStringList{kAppCheckLine + "no default cloud project has been initialised"});
  }
}

TEST(CloudProjectOptions, BuildOptionsAreValidAndBrokenOnesAreNamed) {
  EXPECT_NO_THROW(CloudProjectOptions::fromBuild().validate());

  struct Case {
    const char* name;
    // Damages one field of otherwise valid options, so the error can only come from that field.
    std::function<void(CloudProjectOptions&)> breakIt;
    const char* expectedInMessage;
  };
  // Blanks alone count as empty, as the appId row shows. For the key, chop(1) leaves 38 characters
  // and adding one makes 40, while the last two rows keep the length at 39 and fail on a forbidden
  // character; index 38 is the final position.
  const Case cases[] = {
      {"empty key", [](auto& o) { o.apiKey.clear(); }, "\"apiKey\" is empty"},
      {"empty app id", [](auto& o) { o.appId = "  "; }, "\"appId\" is empty"},
      {"empty sender", [](auto& o) { o.messagingSenderId.clear(); }, "\"messagingSenderId\" is empty"},
      {"empty project", [](auto& o) { o.projectId.clear(); }, "\"projectId\" is empty"},
      {"empty domain", [](auto& o) { o.authDomain.clear(); }, "\"authDomain\" is empty"},
      {"empty bucket", [](auto& o) { o.storageBucket.clear(); }, "\"storageBucket\" is empty"},
      {"short key", [](auto& o) { o.apiKey.chop(1); }, "\"apiKey\" must be 39 characters"},
      {"long key", [](auto& o) { o.apiKey += "x"; }, "\"apiKey\" must be 39 characters"},
      {"key with a dot", [](auto& o) { o.apiKey[5] = '.'; }, "\"apiKey\" must be 39 characters"},
      {"key with a line feed at the end", [](auto& o) { o.apiKey[38] = '\n'; }, "\"apiKey\" must be 39 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so that damage from one case does not carry over to the next.
    CloudProjectOptions options = CloudProjectOptions::fromBuild();
    c.breakIt(options);
    try {
      options.validate();
      ADD_FAILURE() << "accepted";
    } catch (const AppException& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expectedInMessage))) << e.what();
    }
  }
}

}  // namespace firebase_bootstrap_test
