/*
 * Checks that turning the wake lock on and off sends the right channel calls and lets no exception
 * out, whether the host answers, refuses or has no handler.
 */
#include <gtest/gtest.h>

#include <optional>

#include "support/channel_fakes.h"
#include "platform/wakelock.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace wakelock_test {

TEST(Wakelock, AsksForSetWithTheFlagAndSwallowsEveryFailure) {
  struct Case {
    const char* name;
    std::optional<engine::MethodResult> answer;  // none: nobody answers the channel
  };
  const Case cases[] = {
      {"answered", engine::MethodResult::success()},
      {"no handler on the host", std::nullopt},
      {"error answer", engine::MethodResult::error("denied", "no wake lock")},
      {"unknown method", engine::MethodResult::notImplemented()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QVariantList calls;
    std::unique_ptr<FakeMethodHandler> fake;
    // Without an answer no handler is created, so the calls below run against a channel nobody
    // listens to.
    if (c.answer)
      fake = std::make_unique<FakeMethodHandler>(Wakelock::kChannel, [&](const QString& method, const QVariant& args) {
        calls << QVariant(method) << args;
        return *c.answer;
      });
    EXPECT_NO_THROW(runTask(Wakelock::set(true)));
    EXPECT_NO_THROW(runTask(Wakelock::set(false)));
    if (c.answer) {
      // Each call leaves two entries, the method name and then its argument map, so two calls give
      // four.
      EXPECT_EQ(calls, (QVariantList{"set", QVariantMap{{"on", true}}, "set", QVariantMap{{"on", false}}}));
    }
  }
}

}  // namespace wakelock_test
