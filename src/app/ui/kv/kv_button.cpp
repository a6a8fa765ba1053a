/*
 * Lays out and paints the two buttons from their props. Both follow the same path: the constructor
 * and setProps() store the props and call applyProps(), which derives the enabled state, focus
 * policy and cursor from whether there is a callback. Pointer and focus events only record flags,
 * which isHighlighted() combines when painting. The labelled button's size hints and painting
 * share the same font, padding and icon measures, so these must change together or the label is
 * cut or sits off centre.
 */
#include "ui/kv/kv_button.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QtMath>

#include "ui/kv/kv_color.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/view_helpers.h"

namespace {

constexpr double kLetterSpacing = -0.1;
constexpr int kWeight = 600;


}  // namespace

KvButton::KvButton(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  // The size hint is the greatest width, so a layout may narrow the button but not stretch it; the
  // height is fixed.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setProperty(keyboard_focus::kCornerRadiusProperty, kRadius);
  // Connected once; the callback is looked up at each click, so setProps() can replace it without
  // connecting again.
  connect(this, &QAbstractButton::clicked, this, [this] { runCallback(_props.onPressed); });
  applyProps();
}

void KvButton::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void KvButton::applyProps() {
  const bool active = bool(_props.onPressed);
  setEnabled(active);
  // Tab reaches an active button, but a click does not move the focus to it.
  setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setText(_props.label);
  updateGeometry();
  update();
}

QMargins KvButton::padding() const { return _props.small ? QMargins(14, 8, 14, 8) : QMargins(18, 11, 18, 11); }
int KvButton::iconSize() const { return _props.small ? 17 : 19; }
double KvButton::fontSize() const { return _props.small ? 13 : 14; }

// Focus counts only when it came from the keyboard, so a button focused in another way shows no
// highlight.
bool KvButton::isHighlighted() const { return isEnabled() && (_hovered || (_keyboardFocus && hasFocus())); }

QColor KvButton::fillColor() const {
  const KvTokens& t = KvTokens::of(this);
  if (_props.primary) return _props.destructive ? QColor::fromRgba(kDestructive) : t.accent;
  return t.surface;
}

QColor KvButton::borderColor() const { return _props.primary ? QColor(Qt::transparent) : KvTokens::of(this).line; }

QColor KvButton::contentColor() const {
  if (_props.primary) return Qt::white;
  return _props.destructive ? QColor::fromRgba(kDestructive) : KvTokens::of(this).text;
}

// A small button with an icon is 14 + 17 + 8 + label + 14 wide, that is 53 plus the label.
// Rounding up keeps a fractional label width from being cut.
QSize KvButton::sizeHint() const {
  const QFont font = kv_paint::font(this, fontSize(), kWeight, kLetterSpacing);
  const QFontMetricsF metrics(font);
  const QMargins pad = padding();
  const double iconPart = _props.icon.isNull() ? 0 : iconSize() + kGap;
  // Measured as the label is drawn (and cut), in its own direction.
  const double label = kv_paint::lineWidth(_props.label, font, kv_paint::lineOption(_props.label, layoutDirection()));
  const double w = pad.left() + iconPart + label + pad.right();
  const double h = pad.top() + qMax<double>(_props.icon.isNull() ? 0 : iconSize(), metrics.height()) + pad.bottom();
  return {qCeil(w), qCeil(h)};
}

// Leaves the label twice the font size, after which it is elided: a normal button without an icon
// goes down to 18 + 28 + 18 = 64.
QSize KvButton::minimumSizeHint() const {
  const QMargins pad = padding();
  const int iconPart = _props.icon.isNull() ? 0 : iconSize() + kGap;
  return {pad.left() + iconPart + qCeil(fontSize() * 2) + pad.right(), sizeHint().height()};
}

void KvButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = rect();
  kv_paint::paintBox(painter, box, kRadius, fillColor(), Qt::transparent, 0);
  if (isHighlighted()) {
    const QColor highlight = _props.primary ? kvWithOpacity(Qt::white, 0.12) : KvTokens::of(this).raisedSurface;
    kv_paint::paintBox(painter, box, kRadius, highlight, Qt::transparent, 0);
  }
  // The border comes last so that the highlight does not cover it.
  kv_paint::paintBox(painter, box, kRadius, Qt::transparent, borderColor(), 1);

  // The icon and the label sit together in the middle, in reading order.
  const QFont font = kv_paint::font(this, fontSize(), kWeight, kLetterSpacing);
  const QMargins pad = padding();
  const double iconPart = _props.icon.isNull() ? 0 : iconSize() + kGap;
  // Never below zero, even when the button is narrower than its padding and icon. A normal button
  // 120 wide with an icon leaves 120 - 18 - 18 - 27 = 57.
  const double room = qMax(0.0, box.width() - pad.left() - pad.right() - iconPart);
  const QTextOption option = kv_paint::lineOption(_props.label, layoutDirection());
  const QString label = kv_paint::elidedLine(_props.label, font, room, option);
  const double contentWidth = iconPart + qMin(room, kv_paint::lineWidth(label, font, option));
  // Continuing with a label 40 wide, the content is 27 + 40 = 67 and starts at 26.5.
  double x = (box.width() - contentWidth) / 2;
  const QColor content = contentColor();
  if (!_props.icon.isNull()) {
    const QRectF iconRect(x, (box.height() - iconSize()) / 2, iconSize(), iconSize());
    // Positions are worked out from left to right; visualRect mirrors them for a right-to-left
    // layout, which puts the icon on the right of the label.
    material_symbols::paint(painter, QStyle::visualRect(layoutDirection(), rect(), iconRect.toAlignedRect()),
                            _props.icon, content, layoutDirection());
    x += iconPart;
  }
  // The same margin is left after the label as before the icon: here x is now 53.5 and the width
  // 120 - 53.5 - 26.5 = 40. The rectangle is then widened to whole pixels.
  const QRect textRect = QRectF(x, 0, box.width() - x - (box.width() - contentWidth) / 2, box.height()).toAlignedRect();
  painter.setFont(font);
  painter.setPen(content);
  painter.drawText(QRectF(QStyle::visualRect(layoutDirection(), rect(), textRect)), label,
                   kv_paint::lineOption(label, layoutDirection()));
}

void KvButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void KvButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void KvButton::focusInEvent(QFocusEvent* event) {
  // The reason is known only in this event, so it is kept for later paints until the focus leaves.
  _keyboardFocus = kv_paint::isKeyboardFocus(event->reason());
  QAbstractButton::focusInEvent(event);
}

void KvButton::focusOutEvent(QFocusEvent* event) {
  _keyboardFocus = false;
  QAbstractButton::focusOutEvent(event);
}

KvIconButton::KvIconButton(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setProperty(keyboard_focus::kCornerRadiusProperty, kRadius);
  // As with the labelled button, the callback is read at click time, so new props need no new
  // connection.
  connect(this, &QAbstractButton::clicked, this, [this] { runCallback(_props.onTap); });
  applyProps();
}

void KvIconButton::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void KvIconButton::applyProps() {
  const bool active = bool(_props.onTap);
  setEnabled(active);
  setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setToolTip(_props.tooltip);
  // The button paints no text, so the tooltip also serves as its name for assistive technology.
  setAccessibleName(_props.tooltip);
  updateGeometry();
  update();
}

bool KvIconButton::isHighlighted() const { return isEnabled() && (_hovered || (_keyboardFocus && hasFocus())); }

void KvIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const KvTokens& t = KvTokens::of(this);
  const QRectF box(0, 0, _props.size, _props.size);
  kv_paint::paintBox(painter, box, kRadius, isHighlighted() ? t.raisedSurface : t.surface, t.line, 1);
  // The glyph takes half the side, rounded to a whole number: a 40 square has a glyph of 20 with
  // 10 around it.
  const int glyph = qRound(_props.size / 2.0);
  const QRectF iconRect((box.width() - glyph) / 2, (box.height() - glyph) / 2, glyph, glyph);
  material_symbols::paint(painter, iconRect, _props.icon, t.text, layoutDirection());
}

void KvIconButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void KvIconButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void KvIconButton::focusInEvent(QFocusEvent* event) {
  _keyboardFocus = kv_paint::isKeyboardFocus(event->reason());
  QAbstractButton::focusInEvent(event);
}

void KvIconButton::focusOutEvent(QFocusEvent* event) {
  _keyboardFocus = false;
  QAbstractButton::focusOutEvent(event);
}
