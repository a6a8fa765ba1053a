// The host's connectivity plugin as the module reads it, and the module's filter that reports a
// change only when the connection results differ from the ones before.
#include <gtest/gtest.h>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "platform/connectivity.h"
#include "platform/method_channel.h"
#include "plugins/plugins.h"
#include "support/async_test.h"

namespace {

const QString kMethods = QString::fromLatin1(plugin_channels::kConnectivity);
const QString kEvents = QString::fromLatin1(plugin_channels::kConnectivityEvents);

// The channel registry outlives each test, while a handler may capture a test's locals by
// reference. Declared first in a test, this guard is destroyed last, after the subscription, and
// leaves neither channel answered for the next test.
struct ChannelCleanup {
  ~ChannelCleanup() {
    engine::ChannelRegistry::instance().setMethodHandler(kMethods, nullptr);
    engine::ChannelRegistry::instance().setEventHandler(kEvents, {});
  }
};

}  // namespace

TEST(ConnectivityPlugin, TheModuleReadsOneConnectionResult) {
  ChannelCleanup cleanup;
  engine::PluginRegistrar registrar{"ConnectivityPlugin"};
  ConnectivityPluginRegister(&registrar);

  const QStringList results = runTask(Connectivity::checkConnectivity());
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE((QStringList{"none", "wifi", "ethernet", "mobile", "bluetooth", "other"}).contains(results[0]))
      << results[0].toStdString();
  // A method the plugin does not handle has to reach the caller as an exception, not as an empty
  // result.
  EXPECT_THROW(runTask(platform::invokeMethod(kMethods, "scan")), MissingPluginException);

  bool failed = false;
  // A refused listen would arrive through the second callback, possibly later, so its absence is
  // watched for 50 ms.
  Subscription listening = Connectivity::onConnectivityChanged().listen([](const QStringList&) {},
                                                                        [&](std::exception_ptr) { failed = true; });
  EXPECT_TRUE(holdsFor(50, [&] { return !failed; })) << "the status channel is answered";
}

TEST(ConnectivityPlugin, OnlyAChangedListIsReported) {
  ChannelCleanup cleanup;
  std::shared_ptr<engine::EventSink> sink;
  engine::EventHandler handler;
  // Takes the plugin's place on the event channel and keeps the sink, so that the test itself
  // decides which events the module gets.
  handler.onListen = [&](const QVariant&, std::shared_ptr<engine::EventSink> s) {
    sink = std::move(s);
    return engine::MethodResult::success();
  };
  engine::ChannelRegistry::instance().setEventHandler(kEvents, handler);

  QList<QStringList> heard;
  Subscription listening = Connectivity::onConnectivityChanged().listen([&](const QStringList& r) { heard << r; });
  // The sink is null until the listen has reached the handler, and the loop below dereferences it.
  ASSERT_TRUE(spinUntil([&] { return sink != nullptr; }));
  // Five events give three reports: the second "wifi" equals the one before it, and the two "none"
  // events, one of them carrying a number, yield a single {"none"}. The last "wifi" is heard again
  // because only the preceding list counts, not every list seen.
  for (const QVariant& event : {QVariant(QStringList{"wifi"}), QVariant(QStringList{"wifi"}),
                                QVariant(QVariantList{QStringLiteral("none"), 7}), QVariant(QStringList{"none"}),
                                QVariant(QStringList{"wifi"})})
    sink->success(event);
  ASSERT_TRUE(spinUntil([&] { return heard.size() == 3; }));
  EXPECT_EQ(heard, (QList<QStringList>{{"wifi"}, {"none"}, {"wifi"}}));
  // The count was reached already; the extra wait catches a repeat delivered late.
  EXPECT_TRUE(holdsFor(50, [&] { return heard.size() == 3; }));
}
