/*
 * Shows a settings row as a button made of child views: an optional icon, a caption above a value,
 * and a chevron. The constructor builds the children once, and applyProps then fills them from the
 * stored properties, at construction and again after setProps. Whether a tap callback is present
 * decides if the row is enabled, focusable and able to highlight. The event handlers keep the
 * hover and keyboard-focus flags, which paintEvent reads to choose the background behind the
 * children.
 */
#include "ui/settings_kit/field_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_paint.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"

FieldRow::FieldRow(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  connect(this, &QAbstractButton::clicked, this, &FieldRow::tap);
  setProperty(keyboard_focus::kCornerRadiusProperty, kRadius);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 10, 10);
  row->setSpacing(12);
  _icon = new SettingsGlyph({.icon = _props.icon}, this);
  row->addWidget(_icon, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  _caption = new KvEyebrow({.fontSize = 10.5}, this);
  // One line: a value a little too long is set a little smaller before it is cut.
  _value = new KvLabel({.fontSize = 15, .fontWeight = 600, .maxLines = 1, .minFontSize = 13}, this);
  texts->addWidget(_caption);
  texts->addWidget(_value);
  row->addLayout(texts, 1);
  _chevron = new SettingsGlyph({.icon = kChevron}, this);
  row->addWidget(_chevron, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  applyProps();
}

void FieldRow::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void FieldRow::applyProps() {
  // Without a callback the row is disabled, so the button base emits no click, and it drops out of
  // the tab order.
  const bool active = bool(_props.onTap);
  _icon->setProps({.icon = _props.icon});
  // A hidden icon takes no room in the layout, so the texts then start at the row's own margin.
  _icon->setVisible(!_props.icon.isNull());
  _caption->setText(_props.caption);
  _value->setText(_props.value);
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
  setAccessibleName(_props.caption);
  setAccessibleDescription(_props.value);
  setEnabled(active);
  update();
}

bool FieldRow::isHighlighted() const {
  return bool(_props.onTap) && (_hovered || (_keyboardFocus && hasFocus()));
}

void FieldRow::paintEvent(QPaintEvent*) {
  if (!isHighlighted() && !isDown()) return;
  QPainter painter(this);
  const KvTokens& t = KvTokens::of(this);
  // A press wins over hover and focus: while the row is down it takes the line colour, even when
  // it is also highlighted.
  kv_paint::paintBox(painter, rect(), kRadius, isDown() ? t.line : t.raisedSurface, Qt::transparent, 0);
}

// The callback may replace the row's properties: it is copied before it runs.
void FieldRow::tap() {
  if (!_props.onTap) return;
  const std::function<void()> onTap = _props.onTap;
  onTap();
}

void FieldRow::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FieldRow::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void FieldRow::focusInEvent(QFocusEvent* event) {
  // The reason comes with this event alone, so the answer is kept in a flag for isHighlighted to
  // read at later paints.
  _keyboardFocus = kv_paint::isKeyboardFocus(event->reason());
  update();
  QAbstractButton::focusInEvent(event);
}

void FieldRow::focusOutEvent(QFocusEvent* event) {
  _keyboardFocus = false;
  update();
  QAbstractButton::focusOutEvent(event);
}
