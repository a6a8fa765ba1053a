/*
 * Stacks a section header and the given children in one column inside a framed card. setProps
 * updates header and card in place and leaves the children to placeChildren. sizeHint depends on
 * the current width, so resizeEvent has to announce a changed width to the layout.
 */
#include "ui/settings_kit/settings_card.h"

#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kv/kv_card.h"
#include "ui/settings_kit/section_header.h"

SettingsCard::SettingsCard(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* body = new QWidget();
  _column = new QVBoxLayout(body);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _header = new SectionHeader({.number = _props.number, .title = _props.title, .trailing = _props.trailing}, body);
  _column->addWidget(_header);
  _card = new KvCard(body, {.padding = _props.padding});
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_card);
  placeChildren({});
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

QSize SettingsCard::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  // If the plain hint is 200 high but wrapped texts need 260 at the current width, the hint
  // becomes 260. Before the first sizing the plain hint stands.
  if (width() > 0 && hasHeightForWidth()) hint.setHeight(std::max(hint.height(), heightForWidth(width())));
  return hint;
}

void SettingsCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width may need another height: the layout asks again.
  if (event->size().width() != event->oldSize().width()) updateGeometry();
}

void SettingsCard::setProps(Props props) {
  const QList<QPointer<QWidget>> previous = _props.children;
  _props = std::move(props);
  _header->setProps({.number = _props.number, .title = _props.title, .trailing = _props.trailing});
  _card->setProps({.padding = _props.padding});
  placeChildren(previous);
}

void SettingsCard::placeChildren(const QList<QPointer<QWidget>>& previous) {
  for (const QPointer<QWidget>& old : previous) {
    if (old && !_props.children.contains(old)) {
      _column->removeWidget(old);
      old->hide();
      old->deleteLater();
    }
  }
  // The header stays first; the children follow in the given order.
  for (const QPointer<QWidget>& child : _props.children) {
    // addWidget appends, so kept children are taken out first: going from A, B to B, A leaves
    // header, B, A.
    if (child) _column->removeWidget(child);
  }
  for (const QPointer<QWidget>& child : _props.children) {
    if (!child) continue;
    _column->addWidget(child);
    // This also reveals a kept child that had been hidden by its owner.
    child->show();
  }
}
