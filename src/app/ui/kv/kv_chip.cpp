#include "ui/kv/kv_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QtMath>

#include "ui/kv/kv_motion.h"
#include "ui/kv/kv_paint.h"

namespace {

constexpr int kPadH = 10;
constexpr int kPadV = 4;
constexpr int kIcon = 14;
constexpr int kGap = 6;
constexpr double kFontSize = 12;

}  // namespace

KvStateChip::KvStateChip(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  _pulse.setDuration(kPulseMs);
  _pulse.setLoopCount(-1);
  _pulse.setStartValue(0.0);
  _pulse.setEndValue(1.0);
  // Down to the low point in the first half, back up in the second, each half eased in and out.
  connect(&_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    static const QEasingCurve curve = kv_motion::easeInOut();
    const double t = v.toDouble();
    const double eased = t < 0.5 ? curve.valueForProgress(t * 2) : 1.0 - curve.valueForProgress((t - 0.5) * 2);
    _opacity = 1.0 - (1.0 - kPulseLow) * eased;
    update();
  });
  setAccessibleName(_props.label);
}

void KvStateChip::setProps(Props props) {
  _props = std::move(props);
  setAccessibleName(_props.label);
  syncPulse();
  updateGeometry();
  update();
}

// The pulse runs only while the chip is shown and asked to pulse; a chip that stops pulsing is at
// full opacity at once, and a new pulse starts its cycle from the beginning.
void KvStateChip::syncPulse() {
  const bool run = _props.pulsing && isVisible();
  if (run && _pulse.state() != QAbstractAnimation::Running) {
    _pulse.start();
  } else if (!run && _pulse.state() != QAbstractAnimation::Stopped) {
    _pulse.stop();
  }
  if (!_props.pulsing && _opacity != 1.0) {
    _opacity = 1.0;
    update();
  }
}

void KvStateChip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  syncPulse();
}

void KvStateChip::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  syncPulse();
}

QSize KvStateChip::sizeHint() const {
  const QFont font = kv_paint::font(this, kFontSize, 600);
  const QFontMetricsF metrics(font);
  // Measured as the label is drawn (and cut), in its own direction.
  const double label = kv_paint::lineWidth(_props.label, font, kv_paint::lineOption(_props.label, layoutDirection()));
  const double w = kPadH + kIcon + kGap + label + kPadH;
  const double h = kPadV + qMax<double>(kIcon, metrics.height()) + kPadV;
  return {qCeil(w), qCeil(h)};
}

QSize KvStateChip::minimumSizeHint() const { return {kPadH + kIcon + kGap + 24 + kPadH, sizeHint().height()}; }

void KvStateChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(_opacity);
  const QColor color = _props.color.resolve(this);
  const QRectF box = rect();
  kv_paint::paintBox(painter, box, box.height() / 2, kvWithOpacity(color, 0.11), Qt::transparent, 0);
  const QRect iconRect(kPadH, (height() - kIcon) / 2, kIcon, kIcon);
  material_symbols::paint(painter, QStyle::visualRect(layoutDirection(), rect(), iconRect), _props.icon, color,
                          layoutDirection());
  const QFont font = kv_paint::font(this, kFontSize, 600);
  const int textLeft = kPadH + kIcon + kGap;
  const QRect textRect(textLeft, 0, qMax(0, width() - textLeft - kPadH), height());
  painter.setFont(font);
  painter.setPen(color);
  const QString label = kv_paint::elidedLine(_props.label, font, textRect.width(), layoutDirection());
  painter.drawText(QRectF(QStyle::visualRect(layoutDirection(), rect(), textRect)), label,
                   kv_paint::lineOption(label, layoutDirection()));
}
