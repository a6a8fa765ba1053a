/*
 * Draws a row of rounded bars, with one endlessly looping animation per bar. Every new value asks
 * for a repaint, and paintEvent gets each height from barScale, which maps the value through
 * scaleAt. _delays and _controllers share their indexes, so pending starts are cancelled before
 * the controllers are replaced.
 */
#include "shell/kv_live_wave.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <utility>

KvLiveWave::KvLiveWave(Props props, QWidget* parent, PeriodicTimerFactory timers)
    : QWidget(parent), _props(std::move(props)), _timers(timers ? std::move(timers) : qtPeriodicTimers()) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  createControllers();
  if (!_props.paused) startStaggered();
}

KvLiveWave::~KvLiveWave() {
  cancelDelays();
  _controllers.clear();  // before the widget part goes: a stopping controller still reports a value
}

// A new bar count rebuilds all animations from the start of their cycles and already heeds the new
// paused flag, so the pause branch applies only when the count stays.
void KvLiveWave::setProps(Props props) {
  const Props old = std::exchange(_props, std::move(props));
  if (old.bars != _props.bars) {
    cancelDelays();
    _controllers.clear();
    createControllers();
    if (!_props.paused) startStaggered();
    updateGeometry();
  } else if (old.paused != _props.paused) {
    if (_props.paused) {
      cancelDelays();
      // A bar still waiting for its delay is Stopped and stays so; startBar later starts it from
      // the beginning instead of resuming it.
      for (auto& c : _controllers)
        if (c->state() == QAbstractAnimation::Running) c->pause();
    } else {
      startStaggered();
    }
  }
  if (old.height != _props.height) updateGeometry();
  update();
}

// Both halves are eased separately: 0 gives 0.25, 0.25 gives 0.625, 0.5 gives 1 and 0.75 gives
// 0.625 again. The cycle ends at 0.25, where it began, so the loop shows no jump.
double KvLiveWave::scaleAt(double value) {
  static const QEasingCurve ease(QEasingCurve::InOutCubic);
  if (value < 0.5) return 0.25 + 0.75 * ease.valueForProgress(value * 2);
  return 1.0 - 0.75 * ease.valueForProgress((value - 0.5) * 2);
}

bool KvLiveWave::isBarRunning(int i) const {
  return i >= 0 && i < int(_controllers.size()) && _controllers[size_t(i)]->state() == QAbstractAnimation::Running;
}

double KvLiveWave::barScale(int i) const {
  if (_props.paused) return kPausedScale;
  if (i < 0 || i >= int(_controllers.size())) return kPausedScale;
  const auto& c = _controllers[size_t(i)];
  const QVariant v = c->currentValue();
  return scaleAt(v.isValid() ? v.toDouble() : 0.0);
}

// Slot 0 is empty because bar 0 starts without a timer, and a slot is emptied when its timer
// fires.
int KvLiveWave::pendingStarts() const {
  int n = 0;
  for (const auto& d : _delays) n += d ? 1 : 0;
  return n;
}

// Gaps lie only between bars: 7 bars take 7 * 3 + 6 * 2.5 = 36 pixels.
QSize KvLiveWave::sizeHint() const {
  const int n = qMax(0, _props.bars);
  const double width = n * kBarWidth + qMax(0, n - 1) * kBarGap;
  return {int(std::ceil(width)), int(std::ceil(_props.height))};
}

void KvLiveWave::createControllers() {
  for (int i = 0; i < qMax(0, _props.bars); ++i) {
    auto c = std::make_unique<QVariantAnimation>();
    c->setStartValue(0.0);
    c->setEndValue(1.0);
    // The durations repeat every three bars: 900, 1120, 1340, then 900 again.
    c->setDuration(cycleMs(i));
    c->setLoopCount(-1);
    connect(c.get(), &QVariantAnimation::valueChanged, this, [this] { update(); });
    _controllers.push_back(std::move(c));
  }
}

// Also used after a pause, when each bar goes on from where it froze after its own delay: bar 1
// after 120 ms, bar 6 after 720 ms.
void KvLiveWave::startStaggered() {
  cancelDelays();
  _delays.resize(_controllers.size());
  for (int i = 0; i < int(_controllers.size()); ++i) {
    if (i == 0) {
      startBar(0);
      continue;
    }
    _delays[size_t(i)] = _timers(std::chrono::milliseconds(kStaggerMs * i), [this, i] {
      // One shot: dropping the timer inside its own tick is allowed.
      _delays[size_t(i)].reset();
      if (!_props.paused) startBar(i);
    });
  }
}

void KvLiveWave::cancelDelays() { _delays.clear(); }

void KvLiveWave::startBar(int i) {
  auto& c = _controllers[size_t(i)];
  if (c->state() == QAbstractAnimation::Paused)
    c->resume();
  else if (c->state() == QAbstractAnimation::Stopped)
    c->start();
}

void KvLiveWave::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_props.color);
  const double h = _props.height;
  const double top = (height() - h) / 2;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < int(_controllers.size()); ++i) {
    const double scaled = h * barScale(i);
    double x = i * (kBarWidth + kBarGap);
    // Mirrored, so that bar 0 stands at the right edge: at x = 33 in a width of 36.
    if (rtl) x = width() - x - kBarWidth;
    const QRectF bar(x, top + (h - scaled) / 2, kBarWidth, scaled);
    p.drawRoundedRect(bar, kBarRadius, kBarRadius);
  }
}
