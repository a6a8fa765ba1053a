/*
 * Plays both ends of the platform channels: the tests call from the app's side, and fakes answer
 * as the host. A method call goes through invokeMethod to the fake's lambda, and its answer comes
 * out of runTask as a value or as an exception. In the stream test the fake's sink sends events to
 * the listener, and spinUntil waits for what arrives later.
 */
#include <gtest/gtest.h>

#include "support/channel_fakes.h"
#include "platform/method_channel.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace method_channel_test {

namespace {
const QString kChannel = QStringLiteral("test/methods");
}

TEST(MethodChannel, AnswersBecomeValuesOrTypedFailures) {
  QString seenMethod;
  QVariant seenArgs;
  // The lambda writes into seenMethod and seenArgs by reference, so both are declared before the
  // fake and outlive it.
  FakeMethodHandler fake(kChannel, [&](const QString& method, const QVariant& args) {
    seenMethod = method;
    seenArgs = args;
    if (method == "echo") return engine::MethodResult::success(args.toMap().value("v"));
    if (method == "fail") return engine::MethodResult::error("bad-thing", "it broke", QVariantMap{{"n", 3}});
    return engine::MethodResult::notImplemented();
  });

  QVariantMap args{{"v", 42}};
  EXPECT_EQ(runTask(platform::invokeMethod(kChannel, "echo", args)).toInt(), 42);
  EXPECT_EQ(seenMethod, "echo");
  EXPECT_EQ(seenArgs.toMap(), args);

  try {
    runTask(platform::invokeMethod(kChannel, "fail"));
    ADD_FAILURE() << "no failure";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "bad-thing");
    EXPECT_EQ(e.errorMessage(), "it broke");
    EXPECT_EQ(e.details().toMap().value("n").toInt(), 3);
  }
  EXPECT_THROW(runTask(platform::invokeMethod(kChannel, "unknown")), MissingPluginException);
}

TEST(MethodChannel, AChannelNobodyAnswersIsAMissingPlugin) {
  EXPECT_THROW(runTask(platform::invokeMethod("test/nobody", "anything")), MissingPluginException);
}

TEST(EventChannel, EventsErrorsAndTheEndPassThroughAndCancelReachesTheHost) {
  FakeEventHandler fake("test/events");
  QVariantList values;
  QStringList errors;
  bool done = false;
  auto sub = platform::receiveBroadcastStream("test/events", "arg").listen(
      [&](const QVariant& v) { values << v; },
      [&](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const PlatformException& p) {
          errors << p.code();
        }
      },
      [&] { done = true; });
  // Listening may not have reached the fake when listen() returns, so the sink is left alone until
  // it has.
  ASSERT_TRUE(spinUntil([&] { return fake.listening(); }));
  EXPECT_EQ(fake.arguments(), QVariant("arg"));
  fake.sink().success(1);
  fake.sink().error("oops", "bad", {});
  // An error does not end the stream: this value still arrives after "oops".
  fake.sink().success(2);
  fake.sink().endOfStream();
  ASSERT_TRUE(spinUntil([&] { return done; }));
  EXPECT_EQ(values, (QVariantList{1, 2}));
  EXPECT_EQ(errors, QStringList{"oops"});

  auto second = platform::receiveBroadcastStream("test/events").listen([](const QVariant&) {});
  ASSERT_TRUE(spinUntil([&] { return fake.listens() == 2; }));
  second.cancel();
  // Two listens but one cancel: the first stream was ended by the host and sent none. The count is
  // read without a wait, so cancel() has to reach the fake before it returns.
  EXPECT_EQ(fake.cancels(), 1);
}

}  // namespace method_channel_test
