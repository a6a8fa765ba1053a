/*
 * Paints a row of rounded bars whose heights come from sine functions of the bar's index and of a
 * looping one-second clock. The clock asks for a repaint on each tick while active, and paintEvent
 * reads the phase once, so that a frame shows all bars at the same moment. New props go through
 * _applyMotion, which stops the clock at rest or under reduced motion.
 */
#include "odontogram/views/waveform.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

#include "ui/theme/app_theme.h"

Waveform::Waveform(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setFixedHeight(_props.height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _clock = new QVariantAnimation(this);
  _clock->setStartValue(0.0);
  _clock->setEndValue(1.0);
  _clock->setDuration(1000);
  _clock->setLoopCount(-1);
  connect(_clock, &QVariantAnimation::valueChanged, this, [this] {
    if (_props.active) update();
  });
  _clock->start();
}

void Waveform::setProps(Props props) {
  _props = std::move(props);
  setFixedHeight(_props.height);
  _applyMotion();
  update();
}

void Waveform::_applyMotion() {
  const bool reduced = _props.reducedMotion && _props.reducedMotion();
  if (!_props.active || reduced) {
    _clock->stop();
  } else if (_clock->state() != QAbstractAnimation::Running) {
    _clock->start();
  }
}

double Waveform::phase() const { return _clock->currentValue().toDouble(); }

bool Waveform::isClockRunning() const { return _clock->state() == QAbstractAnimation::Running; }

double Waveform::barWidth(double width, int bars) { return (width - kGap * (bars - 1)) / bars; }

// The sine is moved from -1..1 to 0..1 and then to 0.3..1. Bar 0 gives 0.5 * 0.7 + 0.3 = 0.65.
double Waveform::baseLevel(int index) { return (std::sin(1.7 * index) + 1) / 2 * 0.7 + 0.3; }

// Phase 1 adds a full turn to phase 0, so the wave does not jump when the clock loops. Each bar is
// 0.04 of a turn ahead of the one before, so one wave spans 25 bars.
double Waveform::swing(int index, double phase, bool active) {
  if (!active) return baseLevel(index);
  return (std::sin((0.04 * index + phase) * 2 * std::numbers::pi) + 1) / 2 * 0.6 + 0.4;
}

// For 32 bars in a width of 320, a bar is (320 - 62) / 32 = 8.0625 wide and bar 1 starts at
// 10.0625.
QRectF Waveform::barRect(int index, double width, double height, double phase, bool active, int bars) {
  const double w = barWidth(width, bars);
  const double h = baseLevel(index) * height * swing(index, phase, active);
  return {index * (w + kGap), (height - h) / 2, w, h};
}

double Waveform::activeOpacity(int index) { return std::sin(0.5 * index) * 0.4 + 0.5; }

void Waveform::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  const double ph = phase();
  for (int i = 0; i < _props.bars; ++i) {
    QColor color = _props.active ? scheme.primary : scheme.outlineVariant;
    color.setAlphaF(static_cast<float>(_props.active ? activeOpacity(i) : 0.5));
    p.setBrush(color);
    QRectF bar = barRect(i, width(), _props.height, ph, _props.active, _props.bars);
    // The pattern runs from the leading edge.
    if (layoutDirection() == Qt::RightToLeft) bar.moveLeft(width() - bar.right());
    p.drawRoundedRect(bar, 2, 2);
  }
}
