// An observable value: listeners hear every change; setting the same value notifies nobody.
#pragma once

#include <QObject>
#include <map>
#include <memory>

#include "base/async/subscription.h"

// Non-template base so that widgets can bind to a Qt signal.
class NotifierSignal : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void changed();
};

template <typename T>
class ValueNotifier {
 public:
  explicit ValueNotifier(T initial = T{}) : _value(std::move(initial)), _state(std::make_shared<State>()) {}
  ValueNotifier(const ValueNotifier&) = delete;
  ValueNotifier& operator=(const ValueNotifier&) = delete;

  const T& value() const { return _value; }

  // Sets the value; listeners run synchronously, in order of registration, only when it changed.
  void set(T value) {
    if (_value == value) return;
    _value = std::move(value);
    notify();
  }

  void notify() {
    auto state = _state;
    // A listener may add or remove listeners: work on a snapshot of ids.
    std::vector<int> ids;
    for (auto& [id, _] : state->listeners) ids.push_back(id);
    for (int id : ids) {
      auto it = state->listeners.find(id);
      if (it != state->listeners.end()) {
        auto fn = it->second;
        fn(_value);
      }
    }
    Q_EMIT _signal.changed();
  }

  // Listens to changes (not to the current value).
  [[nodiscard]] Subscription listen(std::function<void(const T&)> listener) {
    const int id = ++_state->nextId;
    _state->listeners.emplace(id, std::move(listener));
    std::weak_ptr<State> weak = _state;
    return Subscription([weak, id] {
      if (auto s = weak.lock()) s->listeners.erase(id);
    });
  }

  NotifierSignal* signal() { return &_signal; }

 private:
  struct State {
    int nextId = 0;
    std::map<int, std::function<void(const T&)>> listeners;
  };
  T _value;
  std::shared_ptr<State> _state;
  NotifierSignal _signal;
};
