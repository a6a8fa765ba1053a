/*
 * Paints a two-state switch whose knob slides and whose track blends from the old state's colour
 * to the new one's. A click only runs the owner's action; the state changes when the owner calls
 * setProps, which notes the old colour and the knob's position, stores the new properties and
 * animates from there. With no animation running, the switch is drawn straight from its
 * properties.
 */
#include "ui/kv/kv_switch.h"

#include <QPainter>

#include "ui/kv/kv_motion.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

// Blends the four channels in a straight line, alpha included; t must lie within 0 to 1 to keep
// them in range.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

}  // namespace

KvSwitch::KvSwitch(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  setFixedSize(kWidth, kHeight);
  setProperty(keyboard_focus::kCornerRadiusProperty, kHeight / 2.0);
  connect(this, &QAbstractButton::clicked, this, &KvSwitch::tap);
  _animation.setDuration(kAnimationMs);
  _animation.setEasingCurve(kv_motion::ease());
  _animation.setStartValue(0.0);
  _animation.setEndValue(1.0);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant&) { update(); });
  applyProps();
}

void KvSwitch::setProps(Props props) {
  const bool changed = props.value != _props.value || props.locked != _props.locked;
  // Colour and position both derive from _props, so they are read before it is replaced. A change
  // during a slide picks the knob up where it is: switched off at 0.4, it goes back from 0.4 to 0.
  if (changed) _fromTrack = trackColor();
  const double from = knobPosition();
  _props = std::move(props);
  applyProps();
  if (changed) {
    // Starting a running animation does nothing, so it is stopped first.
    _animation.stop();
    _animation.setStartValue(from);
    _animation.setEndValue(_props.value ? 1.0 : 0.0);
    _animation.start();
  }
}

double KvSwitch::knobPosition() const {
  if (_animation.state() == QAbstractAnimation::Running) return _animation.currentValue().toDouble();
  return _props.value ? 1 : 0;
}

void KvSwitch::applyProps() {
  // Without an action the button is disabled, so no click reaches tap, and Tab passes it by.
  setEnabled(bool(_props.onTap));
  setCursor(_props.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(_props.onTap ? Qt::TabFocus : Qt::NoFocus);
  setAccessibleDescription(_props.value ? l10n::catalogueFor(this).shell_switchOn() : l10n::catalogueFor(this).shell_switchOff());
  update();
}

QColor KvSwitch::trackColor() const {
  const KvTokens& t = KvTokens::of(this);
  if (!_props.value) return t.line;
  return _props.locked ? t.mutedText : t.accent;
}

void KvSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool running = _animation.state() == QAbstractAnimation::Running;
  const double position = knobPosition();
  // The track's colour follows the knob's travel while it moves.
  QColor track = trackColor();
  if (running && _fromTrack.isValid()) {
    const double start = _animation.startValue().toDouble();
    const double end = _animation.endValue().toDouble();
    // Share of the way covered: from 0.4 to 0, a knob at 0.1 gives 0.75. When only `locked`
    // changes at rest, start equals end; t is then 1, which avoids a division by zero and shows
    // the new colour at once.
    const double t = end == start ? 1.0 : (position - start) / (end - start);
    track = mix(_fromTrack, track, qBound(0.0, t, 1.0));
  }
  const QRectF box(0, 0, kWidth, kHeight);
  kv_paint::paintBox(painter, box, kHeight / 2.0, track, Qt::transparent, 0);
  const QRectF knob = knobRect();
  kv_paint::paintShadow(painter, knob, kKnob / 2.0, QColor(0, 0, 0, 64), QPointF(0, 1), 3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(knob);
}

QRectF KvSwitch::knobRect() const {
  // 44 - 2 * 3 - 20 leaves 18, so the knob's left edge runs from 3 to 21.
  const double travel = kWidth - 2 * kPadding - kKnob;
  // "On" lies at the trailing end: right, or left right to left.
  const double along = isRightToLeft() ? 1.0 - knobPosition() : knobPosition();
  return QRectF(kPadding + travel * along, kPadding, kKnob, kKnob);
}

void KvSwitch::tap() {
  if (!_props.onTap) return;
  // Run from a copy, since the action may call setProps, which replaces the stored function while
  // it is still running.
  const std::function<void()> action = _props.onTap;
  action();
}
