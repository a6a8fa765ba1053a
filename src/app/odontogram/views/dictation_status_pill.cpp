/*
 * Paints a one-line pill of dot, state label and elapsed time, and derives its colours, texts and
 * size from the current props and theme on demand. New data enters through `setProps`, which
 * starts a colour fade when the state differs and then lets `_applyMotion` decide whether the
 * pulse may run. Both animations belong to the widget and only request repaints; `paintEvent`
 * reads their current values itself. The layout constants are shared by the size hints and the
 * painting, so the two have to change together.
 */
#include "odontogram/views/dictation_status_pill.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "base/text/date_fmt.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_text.h"
#include "odontogram/views/chart_view_colors.h"

namespace {

constexpr double kDotBox = 22;
constexpr double kDot = 10;
constexpr double kPadStart = 8;
constexpr double kPadEnd = 10;
constexpr double kPadVertical = 6;
constexpr double kGap = 8;

// Blends each channel linearly, alpha included: from alpha 0.08 to 1.0 at t = 0.25 gives 0.31. An
// invalid `a` means no earlier colour has been recorded yet, so `b` is used as it is.
QColor mix(const QColor& a, const QColor& b, double t) {
  if (!a.isValid()) return b;
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                          static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

}  // namespace

DictationStatusPill::DictationStatusPill(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  // `Maximum` makes the size hint the upper limit: a layout may shrink the pill down to
  // `minimumSizeHint` but does not stretch it.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  _pulse = new QVariantAnimation(this);
  // There and back: 1,400 ms up, 1,400 ms down.
  _pulse->setDuration(2800);
  // Start and end are equal, so the endless loop has no jump where it wraps. At 700 ms the value
  // is 0.5, which gives a halo of 10 + 12 * 0.5 = 16 px.
  _pulse->setStartValue(0.0);
  _pulse->setKeyValueAt(0.5, 1.0);
  _pulse->setEndValue(0.0);
  _pulse->setLoopCount(-1);
  // The halo is the only thing drawn from the pulse, so ticks in other states cause no repaint.
  connect(_pulse, &QVariantAnimation::valueChanged, this, [this] {
    if (showsHalo()) update();
  });
  _pulse->start();
  _fade = new QVariantAnimation(this);
  _fade->setDuration(220);
  _fade->setStartValue(0.0);
  _fade->setEndValue(1.0);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void DictationStatusPill::setProps(Props props) {
  // The old colours must be read before `_props` is replaced, because both getters derive them
  // from the current state.
  const QColor background = backgroundColor();
  const QColor border = borderColor();
  const bool boxChanges = props.state != _props.state;
  _props = std::move(props);
  if (boxChanges) {
    _fromBackground = background;
    _fromBorder = border;
    // `start()` does nothing on a running animation, so a state change during a fade needs the
    // `stop()` to begin again from 0.
    _fade->stop();
    _fade->start();
  }
  _applyMotion();
  // Label and time widths feed the size hints, so the layout has to ask for them again.
  updateGeometry();
  update();
}

// Reduced motion is asked for here, on each `setProps`, so a changed setting takes effect with the
// next props. Pausing keeps the pulse's value: with reduced motion a listening pill still shows
// its halo, at a fixed size, and resuming continues from that phase.
void DictationStatusPill::_applyMotion() {
  const bool reduced = _props.reducedMotion && _props.reducedMotion();
  if (_props.state != DictationState::listening || reduced) {
    _pulse->pause();
  } else if (_pulse->state() != QAbstractAnimation::Running) {
    if (_pulse->state() == QAbstractAnimation::Paused)
      _pulse->resume();
    else
      _pulse->start();
  }
}

double DictationStatusPill::pulseValue() const { return _pulse->currentValue().toDouble(); }

bool DictationStatusPill::isPulseRunning() const { return _pulse->state() == QAbstractAnimation::Running; }

double DictationStatusPill::haloDiameter() const { return kDot + 12 * pulseValue(); }

QString DictationStatusPill::labelText() const {
  switch (_props.state) {
    case DictationState::idle:
      return _props.labels.idle.toUpper();
    case DictationState::listening:
      return _props.labels.listening.toUpper();
    case DictationState::paused:
      return _props.labels.paused.toUpper();
    case DictationState::review:
      return _props.labels.review.toUpper();
  }
  // Reached only by a value outside the enumerators; leaving out `default` lets the compiler warn
  // about a state that was not handled.
  return QString();
}

QString DictationStatusPill::elapsedText() const {
  return date_fmt::mmssWithinHour(std::chrono::duration_cast<std::chrono::microseconds>(_props.elapsed));
}

QColor DictationStatusPill::dotColor() const {
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  switch (_props.state) {
    case DictationState::idle:
      return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
    case DictationState::listening:
      return s.primary;
    case DictationState::paused:
    case DictationState::review:
      // Sage is a fixed colour and does not follow the theme; `fromRgba` takes the alpha from the
      // constant, here opaque.
      return QColor::fromRgba(kSage);
  }
  return s.onSurface;
}

QColor DictationStatusPill::labelColor() const {
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  return _props.state == DictationState::listening ? s.primary : s.onSurfaceVariant;
}

QColor DictationStatusPill::backgroundColor() const {
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  return _props.state == DictationState::listening ? withAlpha(s.primary, 0.08) : s.surface;
}

QColor DictationStatusPill::borderColor() const {
  const AppColorScheme& s = AppTheme::of(this).colorScheme;
  return _props.state == DictationState::listening ? withAlpha(s.primary, 0.4) : s.outlineVariant;
}

QFont DictationStatusPill::_labelFont() const { return kv_paint::font(this, 11, 800, 0.5); }

QFont DictationStatusPill::_timeFont() const { return KVText::mono(11, std::nullopt, 700, 0.4).font(font()); }

// The width is 56 px of fixed parts plus both texts: a 60 px label and a 30 px time give 146.
// Rounding up keeps fractional text widths from eliding the label at its full size.
QSize DictationStatusPill::sizeHint() const {
  const double label = QFontMetricsF(_labelFont()).horizontalAdvance(labelText());
  const double time = QFontMetricsF(_timeFont()).horizontalAdvance(elapsedText());
  const double height = std::max(kDotBox, QFontMetricsF(_labelFont()).height()) + 2 * kPadVertical;
  return {static_cast<int>(std::ceil(kPadStart + kDotBox + kGap + label + kGap + time + kPadEnd)),
          static_cast<int>(std::ceil(height))};
}

// Keeps the whole time and 24 px for the label, which `paintEvent` elides to fit.
QSize DictationStatusPill::minimumSizeHint() const {
  const double time = QFontMetricsF(_timeFont()).horizontalAdvance(elapsedText());
  return {static_cast<int>(std::ceil(kPadStart + kDotBox + 2 * kGap + time + kPadEnd + 24)), sizeHint().height()};
}

void DictationStatusPill::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) updateGeometry();
  QWidget::changeEvent(event);
}

void DictationStatusPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1 px border on the pixels, so it is neither blurred nor cut
  // off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A fade that is not running counts as finished, so the pill then shows the plain colours of its
  // state.
  const double t = _fade->state() == QAbstractAnimation::Running ? _fade->currentValue().toDouble() : 1.0;
  kv_paint::paintBox(p, box, box.height() / 2, mix(_fromBackground, backgroundColor(), t),
                     mix(_fromBorder, borderColor(), t), 1);

  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Places a run that starts `from` the leading edge and is `w` wide.
  const auto run = [&](double from, double w) {
    // In a 150 px wide right-to-left pill, the dot box (from 8, width 22) lands at x = 120, which
    // leaves 8 px on the right.
    return rtl ? QRectF(width() - from - w, 0, w, height()) : QRectF(from, 0, w, height());
  };

  // The dot, its halo behind it while listening.
  const QRectF dotBox = run(kPadStart, kDotBox);
  const QPointF centre(dotBox.center().x(), height() / 2.0);
  p.setPen(Qt::NoPen);
  if (showsHalo()) {
    const double v = pulseValue();
    const double d = kDot + 12 * v;
    // The halo grows while it fades: 10 px at alpha 0.2 when v is 0, and 22 px, the full dot box,
    // at alpha 0 when v is 1.
    p.setBrush(withAlpha(AppTheme::of(this).colorScheme.primary, (1 - v) * 0.2));
    p.drawEllipse(centre, d / 2, d / 2);
  }
  p.setBrush(dotColor());
  p.drawEllipse(centre, kDot / 2, kDot / 2);

  // The time keeps its width; the label gives way first.
  const QString time = elapsedText();
  const double timeWidth = QFontMetricsF(_timeFont()).horizontalAdvance(time);
  const double labelStart = kPadStart + kDotBox + kGap;
  // Clamped because a pill narrower than its fixed parts and time would otherwise give a negative
  // width.
  const double labelWidth = std::max(0.0, width() - labelStart - kGap - timeWidth - kPadEnd);
  p.setFont(_labelFont());
  p.setPen(labelColor());
  const QString label = QFontMetricsF(_labelFont()).elidedText(labelText(), Qt::ElideRight, labelWidth);
  // `rtl` has already chosen the side; `AlignAbsolute` stops Qt from mirroring it a second time.
  p.drawText(run(labelStart, labelWidth), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, label);
  p.setFont(_timeFont());
  p.setPen(AppTheme::of(this).colorScheme.onSurfaceVariant);
  // The rectangle is exactly as wide as the text. In right-to-left layout `run` puts it at x =
  // `kPadEnd`.
  p.drawText(run(width() - kPadEnd - timeWidth, timeWidth), Qt::AlignVCenter | Qt::AlignLeft, time);
}
