/*
 * Holds the process-wide bus and the shared upload event; emit feeds a broadcast controller whose
 * stream the listeners take.
 */
#include "base/events/app_event_bus.h"

const std::shared_ptr<const UploadCompleted>& UploadCompleted::value() {
  // Allocated once and never freed, so the returned reference stays valid while other statics are
  // destroyed at exit.
  static const auto* event = new std::shared_ptr<const UploadCompleted>(std::make_shared<const UploadCompleted>());
  return *event;
}

AppEventBus& AppEventBus::instance() {
  static auto* bus = new AppEventBus();  // never destroyed
  return *bus;
}

AppEventBus::AppEventBus() : _controller(StreamController<EventPtr>::asyncBroadcast()) {}

void AppEventBus::emit(EventPtr event) { _controller.add(event); }

Stream<AppEventBus::EventPtr> AppEventBus::stream() const { return _controller.stream(); }
