// The application event bus: one process-wide broadcast stream of application events. Delivery is
// asynchronous: an emitted event reaches the listeners present at that moment on a later turn of
// the event loop, in emit order; a listener that arrives later does not see it.
#pragma once

#include <memory>

#include "base/async/stream.h"

// Base of everything that travels on the bus.
struct AppEvent {
  virtual ~AppEvent() = default;
};

// A pass of the upload-sync service uploaded one pending recording. No fields: one shared value.
struct UploadCompleted final : AppEvent {
  static const std::shared_ptr<const UploadCompleted>& value();
};

class AppEventBus {
 public:
  using EventPtr = std::shared_ptr<const AppEvent>;

  static AppEventBus& instance();

  AppEventBus();

  // Adds the event to the bus; dropped silently once the bus is closed (it never is in the product).
  void emit(EventPtr event);
  Stream<EventPtr> stream() const;

  // The events of type T only, typed as T.
  template <class T>
  Stream<std::shared_ptr<const T>> on() const {
    return stream()
        .where([](const EventPtr& e) { return dynamic_cast<const T*>(e.get()) != nullptr; })
        .map([](const EventPtr& e) { return std::static_pointer_cast<const T>(e); });
  }

 private:
  StreamController<EventPtr> _controller;
};
