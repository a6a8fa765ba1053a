// A subscription ends its listening when it is cancelled or destroyed (RAII).
#pragma once

#include <functional>
#include <utility>

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept : _cancel(std::exchange(other._cancel, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      _cancel = std::exchange(other._cancel, nullptr);
    }
    return *this;
  }
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto fn = std::exchange(_cancel, nullptr)) fn();
  }
  bool active() const { return static_cast<bool>(_cancel); }
  // Gives up the RAII: the listening goes on until its source ends.
  void release() { _cancel = nullptr; }

 private:
  std::function<void()> _cancel;
};
