/*
 * Derives a pill button's state, size, colours and painting from one property set. Construction
 * and setProps both end in applyProps, which pushes the set into the base button, while the colour
 * getters and size hints read it afresh at every call. The pointer and focus handlers only keep
 * two flags, which isHighlighted combines for painting. sizeHint and paintEvent share font, line
 * option, padding and icon width: change them together, or a label is cut at its own preferred
 * width.
 */
#include "ui/settings_kit/pill_button.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QtMath>

#include "ui/kv/kv_color.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/kv_tokens.h"

PillButton::PillButton(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  // With Maximum the size hint is the widest the button gets; a layout may shrink it down to
  // minimumSizeHint.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // The callback may replace the button's properties or close what holds it: it is copied first.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!_props.onPressed) return;
    const std::function<void()> onPressed = _props.onPressed;
    onPressed();
  });
  applyProps();
}

void PillButton::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void PillButton::applyProps() {
  const bool active = bool(_props.onPressed);
  setEnabled(active);
  // Tab focus only: a click on the button leaves the focus where it was.
  setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Painting reads _props.label; the base class's text is what accessibility tools read.
  setText(_props.label);
  setFixedHeight(_props.height);
  updateGeometry();
  update();
}

QFont PillButton::labelFont() const { return kv_paint::font(this, kFontSize, 600, -0.1); }

// A disabled button is not highlighted even while the pointer rests on it, but _hovered stays set,
// so the highlight shows as soon as it is enabled again.
bool PillButton::isHighlighted() const { return isEnabled() && (_hovered || (_keyboardFocus && hasFocus())); }

QColor PillButton::fillColor() const {
  const KvTokens& t = KvTokens::of(this);
  // The ghost fill is the same when disabled; only its content colour changes.
  if (_props.variant == PillVariant::ghost) return t.surface;
  return isEnabled() ? t.accent : kvWithOpacity(t.mutedText, kDisabledFillOpacity);
}

QColor PillButton::borderColor() const {
  return _props.variant == PillVariant::ghost ? KvTokens::of(this).line : QColor(Qt::transparent);
}

QColor PillButton::contentColor() const {
  const KvTokens& t = KvTokens::of(this);
  if (!isEnabled()) return t.mutedText;
  return _props.variant == PillVariant::solid ? QColor(Qt::white) : t.text;
}

QSize PillButton::sizeHint() const {
  // Measured as the label is drawn (and cut), in its own direction.
  const double label = kv_paint::lineWidth(_props.label, labelFont(), kv_paint::lineOption(_props.label, layoutDirection()));
  const double iconPart = _props.icon.isNull() ? 0 : kIcon + kGap;
  const double w = _props.padding.left() + iconPart + label + _props.padding.right();
  // Rounded up plus a spare pixel, so fractions never cut the label: with default padding, an icon
  // and a label 61.3 wide, 18 + 26 + 61.3 + 18 = 123.3 gives 125, leaving 63 for the label.
  return {qCeil(w) + 1, _props.height};
}

QSize PillButton::minimumSizeHint() const {
  const int iconPart = _props.icon.isNull() ? 0 : kIcon + kGap;
  const int ellipsis = qCeil(QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("…")));
  // The least useful width: padding, icon and an ellipsis.
  return {_props.padding.left() + iconPart + ellipsis + _props.padding.right(), _props.height};
}

void PillButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = rect();
  const double radius = box.height() / 2;
  kv_paint::paintBox(painter, box, radius, fillColor(), Qt::transparent, 0);
  if (isHighlighted()) {
    // Solid takes a translucent white so that the accent shows through. The border is painted
    // after this, so the highlight cannot cover it.
    const QColor highlight = _props.variant == PillVariant::solid ? kvWithOpacity(Qt::white, 0.12)
                                                                  : KvTokens::of(this).raisedSurface;
    kv_paint::paintBox(painter, box, radius, highlight, Qt::transparent, 0);
  }
  kv_paint::paintBox(painter, box, radius, Qt::transparent, borderColor(), 1);

  // Icon and label sit together in the middle, in reading order; the label gives way.
  const QFont font = labelFont();
  const double iconPart = _props.icon.isNull() ? 0 : kIcon + kGap;
  const double room = qMax(0.0, box.width() - _props.padding.left() - _props.padding.right() - iconPart);
  const QTextOption option = kv_paint::lineOption(_props.label, layoutDirection());
  const QString label = kv_paint::elidedLine(_props.label, font, room, option);
  const double labelWidth = qMin(room, kv_paint::lineWidth(label, font, option));
  const double contentWidth = iconPart + labelWidth;
  // For a 200 px button with an icon and a 60 px label, the content is 86 wide and starts at 57,
  // the label at 83. Content too wide to centre starts at the left padding instead.
  double x = qMax<double>(_props.padding.left(), (box.width() - contentWidth) / 2);
  const QColor content = contentColor();
  // Positions are computed left to right and mirrored here: in a right-to-left 200 px button an
  // icon at 57 lands at 125.
  const auto visual = [this](const QRectF& r) { return QStyle::visualRect(layoutDirection(), rect(), r.toAlignedRect()); };
  if (!_props.icon.isNull()) {
    material_symbols::paint(painter, visual(QRectF(x, (box.height() - kIcon) / 2, kIcon, kIcon)), _props.icon, content,
                            layoutDirection());
    x += iconPart;
  }
  painter.setFont(font);
  painter.setPen(content);
  painter.drawText(QRectF(visual(QRectF(x, 0, labelWidth + 1, box.height()))), label,
                   kv_paint::lineOption(label, layoutDirection()));
}

void PillButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void PillButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void PillButton::focusInEvent(QFocusEvent* event) {
  // The base handler requests the repaint, so this one need not call update.
  _keyboardFocus = kv_paint::isKeyboardFocus(event->reason());
  QAbstractButton::focusInEvent(event);
}

void PillButton::focusOutEvent(QFocusEvent* event) {
  _keyboardFocus = false;
  QAbstractButton::focusOutEvent(event);
}
