/*
 * Draws a turning arc that grows and shrinks, in the theme's primary colour. A timer asks for
 * repaints while the widget is shown, and paintEvent derives the arc from the elapsed time alone,
 * so late frames make it less smooth but not slower.
 */
#include "ui/widgets/circular_progress_indicator.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/theme/app_theme.h"

namespace {
constexpr int kFrameMs = 16;
constexpr double kCycleMs = 1333.0;  // one grow-and-shrink of the arc
constexpr double kRotationMs = 2000.0;
}  // namespace

CircularProgressIndicator::CircularProgressIndicator(QWidget* parent) : QWidget(parent) {
  setFixedSize(kSize, kSize);
  _frameTimer.setInterval(kFrameMs);
  connect(&_frameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  _clock.start();
}

void CircularProgressIndicator::showEvent(QShowEvent*) { _frameTimer.start(); }

void CircularProgressIndicator::hideEvent(QHideEvent*) { _frameTimer.stop(); }

void CircularProgressIndicator::paintEvent(QPaintEvent*) {
  const double t = static_cast<double>(_clock.elapsed());
  const double phase = std::fmod(t, kCycleMs) / kCycleMs;             // 0 … 1
  // The arc runs from 10 to 270 degrees and back: phase 0.25 gives 140, phase 0.5 gives 270.
  const double sweep = 10.0 + 260.0 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));  // degrees
  const double start = std::fmod(t / kRotationMs * 360.0, 360.0);

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(AppTheme::of(this).colorScheme.primary, kStrokeWidth);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  // Half the stroke falls outside the arc's line, so the box shrinks by that much to avoid
  // clipping.
  const double inset = kStrokeWidth / 2;
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // drawArc counts sixteenths of a degree counter-clockwise; the minus signs make it clockwise, so
  // 90 degrees becomes -1440.
  painter.drawArc(box, qRound(-start * 16), qRound(-sweep * 16));
}
