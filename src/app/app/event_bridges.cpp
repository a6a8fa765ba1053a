/*
 * Turns each upload-done event of a stream into one event on the application bus.
 */
#include "app/event_bridges.h"

#include "recordings/upload_sync_service.h"

namespace {
bool gStarted = false;
}

void EventBridges::start() {
  if (gStarted) return;
  gStarted = true;
  bridgeUploadDone(UploadSyncService::instance().onUploadDone()).release();
}

Subscription EventBridges::bridgeUploadDone(const Stream<std::monostate>& uploadDone, AppEventBus& bus) {
  // The listener keeps only this address, so the bus must outlive the subscription.
  AppEventBus* target = &bus;
  return uploadDone.listen([target](const std::monostate&) { target->emit(UploadCompleted::value()); });
}
