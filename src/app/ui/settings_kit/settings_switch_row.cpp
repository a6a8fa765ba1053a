#include "ui/settings_kit/settings_switch_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <limits>

#include "ui/kv/kv_label.h"
#include "ui/kv/kv_switch.h"

SettingsSwitchRow::SettingsSwitchRow(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, kPadV, 0, kPadV);
  row->setSpacing(kGap);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  // Both texts wrap within the row (up to their line limits) and the row grows with them.
  _title = kvWrapping(new KvLabel({.fontSize = 15, .fontWeight = 600, .maxLines = 2}, this));
  // The subtitle shows whole, on as many lines as it takes (the consent's privacy statement among them).
  _subtitle = kvWrapping(new KvLabel(
      {.fontSize = 13, .color = &KvTokens::mutedText, .maxLines = std::numeric_limits<int>::max(), .lineHeight = 1.35},
      this));
  texts->addWidget(_title);
  texts->addWidget(_subtitle);
  row->addLayout(texts, 1);
  // Built showing the first value: only a later change of the value moves the knob.
  _switch = new KvSwitch({.value = _props.value}, this);
  row->addWidget(_switch, 0, Qt::AlignVCenter);
  // A fixed height would keep the height of one line of each text: the row is as tall as its
  // texts at the width it is given.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  applyProps();
}

void SettingsSwitchRow::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void SettingsSwitchRow::applyProps() {
  const bool active = bool(_props.onChanged);
  _title->setText(_props.title);
  _subtitle->setText(_props.subtitle.value_or(QString()));
  _subtitle->setVisible(_props.subtitle.has_value() && !_props.subtitle->isEmpty());
  KvSwitch::Props switchProps{.value = _props.value};
  if (active) switchProps.onTap = [this] { change(); };
  _switch->setProps(std::move(switchProps));
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(_props.title);
  if (!active) _pressed = false;
}

// The callback may hand the row new properties: it is copied before it runs.
void SettingsSwitchRow::change() {
  if (!_props.onChanged) return;
  const std::function<void(bool)> onChanged = _props.onChanged;
  onChanged(!_props.value);
}

void SettingsSwitchRow::mousePressEvent(QMouseEvent* event) {
  if (_props.onChanged && event->button() == Qt::LeftButton) {
    _pressed = true;
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void SettingsSwitchRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  _pressed = false;
  event->accept();
  if (rect().contains(event->position().toPoint())) change();
}
