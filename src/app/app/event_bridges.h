// Bridges from long-lived services onto the application event bus.
#pragma once

#include <variant>

#include "base/async/stream.h"
#include "base/events/app_event_bus.h"

class EventBridges {
 public:
  // Runs once per process: bridges the upload-sync service's upload-done stream. The bridge's
  // subscription lives until the process ends.
  static void start();

  // Emits one `UploadCompleted` on the bus for every event of the stream, whatever it carries.
  [[nodiscard]] static Subscription bridgeUploadDone(const Stream<std::monostate>& uploadDone,
                                                     AppEventBus& bus = AppEventBus::instance());
};
