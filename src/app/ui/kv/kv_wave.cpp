/*
 * Works out a band of bars from a formula and paints it. The free functions turn index, pattern
 * and, if given, a time into rectangles and keep no state. The widget supplies the time from a
 * looping animation whose ticks ask for repaints. syncCycle runs that animation only while the
 * properties ask for it and the widget is visible, so it is called after a change of either.
 */
#include "ui/kv/kv_wave.h"

#include <QPainter>
#include <QtMath>
#include <cmath>

namespace kv_wave {

// Two sines of different pace around 0.65 look irregular, yet equal arguments give equal heights.
// Bar 0 of pattern 0 has both sines at 0, so a height of 44 gives 28.6. The share is held between
// 0.08 and 1, and the result never falls below kMinHeight.
double baseHeight(int i, int pattern, double height) {
  const double b = std::abs(0.5 * std::sin(0.83 * i + pattern) + 0.35 * std::sin(0.31 * i + 2.0 * pattern) + 0.65);
  return qMax(kMinHeight, qBound(0.08, b, 1.0) * height);
}

QList<QRectF> bars(double width, double height, int count, int pattern, std::optional<double> t) {
  QList<QRectF> out;
  if (count <= 0) return out;
  // The bars share what the gaps leave: 56 bars in 501 pixels lose 165 to 55 gaps and get 6 each.
  const double w = (width - (count - 1) * kGap) / count;
  if (w <= 0) return out;
  for (int i = 0; i < count; ++i) {
    double h = baseHeight(i, pattern, height);
    if (t) {
      // Periods run from 0.8 to 1.48 s and lags from 0 to 0.54 s; as they repeat every 5 and every
      // 7 bars, a pair comes back only after 35 bars.
      const double period = 0.8 + 0.17 * (i % 5);
      const double lag = 0.09 * (i % 7);
      double u = std::fmod((*t - lag) / period, 1.0);
      // fmod keeps the sign of its dividend, so u is negative until the lag has passed: bar 1 at
      // time 0 gives about -0.093, lifted to 0.907.
      if (u < 0) u += 1.0;
      // The factor swings from 0.25 at u = 0 to 1 at u = 0.5, so a moving bar does not rise above
      // its still height.
      h = qMax(kMinHeight, h * (0.25 + 0.75 * (0.5 - 0.5 * std::cos(2 * M_PI * u))));
    }
    out << QRectF(i * (w + kGap), (height - h) / 2, w, h);
  }
  return out;
}

}  // namespace kv_wave

KvStaticWave::KvStaticWave(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _cycle.setDuration(int(kv_wave::kCycleSeconds * 1000));
  _cycle.setLoopCount(-1);
  _cycle.setStartValue(0.0);
  _cycle.setEndValue(1.0);
  connect(&_cycle, &QVariantAnimation::valueChanged, this, [this](const QVariant&) { update(); });
  setFixedHeight(qCeil(_props.height));
}

void KvStaticWave::setProps(Props props) {
  const Props before = _props;
  _props = std::move(props);
  if (_props.height != before.height) setFixedHeight(qCeil(_props.height));
  syncCycle();
  if (!(_props.color == before.color) || _props.bars != before.bars || _props.pattern != before.pattern ||
      _props.animate != before.animate || _props.height != before.height)
    update();
}

// Turned on, the cycle goes on from where it stood; turned off, it stops there. It runs only while
// the wave is shown.
void KvStaticWave::syncCycle() {
  const bool run = _props.animate && isVisible();
  if (run) {
    if (_cycle.state() == QAbstractAnimation::Paused) {
      _cycle.resume();
    } else if (_cycle.state() == QAbstractAnimation::Stopped) {
      _cycle.start();
    }
  } else if (_cycle.state() == QAbstractAnimation::Running) {
    _cycle.pause();
  }
}

void KvStaticWave::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  syncCycle();
}

void KvStaticWave::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  syncCycle();
}

double KvStaticWave::phase() const {
  // A paused cycle keeps its place and still reports it; one that has not been started counts as
  // 0.
  if (_cycle.state() == QAbstractAnimation::Stopped) return 0;
  return _cycle.currentValue().toDouble() * kv_wave::kCycleSeconds;
}

QColor KvStaticWave::barColor() const { return kvWithOpacity(_props.color.resolve(this), _props.animate ? 0.9 : 0.45); }

// At six pixels a bar the default 56 ask for 336 and come out about 3 wide, like the gaps.
QSize KvStaticWave::sizeHint() const { return {qMax(1, _props.bars) * 6, qCeil(_props.height)}; }

QSize KvStaticWave::minimumSizeHint() const { return {0, qCeil(_props.height)}; }

void KvStaticWave::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(barColor());
  // A still wave passes no time, so it shows the full base heights and not the moment at which the
  // cycle was paused.
  const std::optional<double> t = _props.animate ? std::optional<double>(phase()) : std::nullopt;
  for (const QRectF& bar : kv_wave::bars(width(), _props.height, _props.bars, _props.pattern, t))
    painter.drawRoundedRect(bar, 3, 3);
}
