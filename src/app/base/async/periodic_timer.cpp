#include "base/async/periodic_timer.h"

#include <QTimer>

namespace {

class QtPeriodicTimer : public PeriodicTimer {
 public:
  QtPeriodicTimer(std::chrono::milliseconds interval, std::function<void()> onTick) : _timer(new QTimer()) {
    _timer->setInterval(interval);
    QObject::connect(_timer, &QTimer::timeout, _timer, [fn = std::move(onTick)] { fn(); });
    _timer->start();
  }
  // The owner may drop the timer from inside its own tick: stop now, free on a later turn.
  ~QtPeriodicTimer() override {
    _timer->stop();
    _timer->deleteLater();
  }

 private:
  QTimer* _timer;
};

}  // namespace

PeriodicTimerFactory qtPeriodicTimers() {
  return [](std::chrono::milliseconds interval, std::function<void()> onTick) -> std::unique_ptr<PeriodicTimer> {
    return std::make_unique<QtPeriodicTimer>(interval, std::move(onTick));
  };
}
