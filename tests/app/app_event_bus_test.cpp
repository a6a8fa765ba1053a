/*
 * Follows events from emit or an upload signal to the bus's listeners, checking order, filtering
 * by type and the bridge that turns finished uploads into UploadCompleted events. Delivery waits
 * for a later turn of the event loop, so the tests spin the loop before they count. The first
 * three tests own their bus; the last uses the process-wide instances and does not stop the bridge
 * afterwards.
 */
#include <gtest/gtest.h>

#include "base/events/app_bootstrap.h"
#include "app/event_bridges.h"
#include "app/startup.h"
#include "base/events/app_event_bus.h"
#include "support/async_test.h"
#include "recordings/upload_sync_service.h"

// Signals a finished upload without running one. It stays outside the unnamed namespace, where it
// would be a different type from the one a friend declaration in a header names.
struct UploadSyncServiceTestPeer {
  static void uploadDone(UploadSyncService& service) { service._uploadDone.add({}); }
};

namespace {

struct NamedEvent final : AppEvent {
  explicit NamedEvent(QString n) : name(std::move(n)) {}
  QString name;
};
struct NeverEmitted final : AppEvent {};

// Lets events of mixed types be compared as one ordered list; an unexpected type becomes "?" and
// fails the comparison.
QString label(const AppEventBus::EventPtr& e) {
  if (auto named = std::dynamic_pointer_cast<const NamedEvent>(e)) return named->name;
  if (std::dynamic_pointer_cast<const UploadCompleted>(e)) return QStringLiteral("upload");
  return QStringLiteral("?");
}

}  // namespace

TEST(AppEventBus, DeliversOnALaterTurnInOrderToTheListenersPresentThen) {
  AppEventBus bus;
  QStringList first, late;
  auto subFirst = bus.stream().listen([&](const AppEventBus::EventPtr& e) { first << label(e); });
  bus.emit(std::make_shared<NamedEvent>("a"));
  bus.emit(UploadCompleted::value());
  bus.emit(std::make_shared<NamedEvent>("b"));
  EXPECT_TRUE(first.isEmpty()) << "delivered inside emit";
  // Subscribed after the three emits but before the loop has run: an empty list shows that the
  // emit, not the delivery, settles who receives an event.
  auto subLate = bus.stream().listen([&](const AppEventBus::EventPtr& e) { late << label(e); });
  spinUntil([&] { return first.size() >= 3; });
  EXPECT_EQ(first, (QStringList{"a", "upload", "b"}));
  EXPECT_TRUE(late.isEmpty()) << "a listener that came after the emits saw them";

  bus.emit(std::make_shared<NamedEvent>("c"));
  spinUntil([&] { return first.size() >= 4 && !late.isEmpty(); });
  EXPECT_EQ(first.last(), "c");
  EXPECT_EQ(late, QStringList{"c"});
}

TEST(AppEventBus, OnFiltersByTypeAndAnUnusedTypeNeverDelivers) {
  AppEventBus bus;
  int uploads = 0, never = 0;
  QStringList named;
  auto s1 = bus.on<UploadCompleted>().listen([&](const std::shared_ptr<const UploadCompleted>& e) {
    // Compares pointers, so the listener must get the very object that was emitted.
    EXPECT_EQ(e, UploadCompleted::value());
    ++uploads;
  });
  auto s2 = bus.on<NamedEvent>().listen([&](const std::shared_ptr<const NamedEvent>& e) { named << e->name; });
  // Data, error and done all raise the same counter, so a stream that merely ends fails too.
  auto s3 = bus.on<NeverEmitted>().listen([&](const auto&) { ++never; }, [&](std::exception_ptr) { ++never; },
                                          [&] { ++never; });
  bus.emit(UploadCompleted::value());
  bus.emit(std::make_shared<NamedEvent>("x"));
  bus.emit(UploadCompleted::value());
  spinUntil([&] { return uploads >= 2 && !named.isEmpty(); });
  EXPECT_EQ(uploads, 2);
  EXPECT_EQ(named, QStringList{"x"});
  EXPECT_EQ(never, 0);
}

TEST(EventBridges, EveryUploadDoneBecomesOneUploadCompleted) {
  AppEventBus bus;
  auto uploads = StreamController<std::monostate>::asyncBroadcast();
  int completed = 0;
  auto listener = bus.on<UploadCompleted>().listen([&](const auto&) { ++completed; });
  auto bridge = EventBridges::bridgeUploadDone(uploads.stream(), bus);
  uploads.add({});
  uploads.add({});
  spinUntil([&] { return completed >= 2; });
  EXPECT_EQ(completed, 2);

  // A listener that arrives after both events receives neither.
  int late = 0;
  auto lateListener = bus.on<UploadCompleted>().listen([&](const auto&) { ++late; });
  // An absence cannot be waited for, so the loop runs a while to let a wrong delivery arrive.
  spinFor(20);
  EXPECT_EQ(late, 0);
}

TEST(AppBootstrap, StartsTheBridgeOnceHoweverOftenItIsRequested) {
  installAppBootstrap();
  AppBootstrap::ensureStarted();
  EXPECT_TRUE(AppBootstrap::isStarted());
  AppBootstrap::ensureStarted();
  EventBridges::start();

  int completed = 0;
  auto listener = AppEventBus::instance().on<UploadCompleted>().listen([&](const auto&) { ++completed; });
  UploadSyncServiceTestPeer::uploadDone(UploadSyncService::instance());
  UploadSyncServiceTestPeer::uploadDone(UploadSyncService::instance());
  ASSERT_TRUE(spinUntil([&] { return completed >= 2; })) << "the bridge was not installed";
  // A second bridge would turn the two signals into four events, and the extra ones could come
  // after the wait above has ended at two.
  EXPECT_TRUE(holdsFor(20, [&] { return completed == 2; })) << "the bridge was installed more than once";
}
