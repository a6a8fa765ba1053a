/*
 * Shows the custom question cards in a column and lets the user reorder them by dragging a card's
 * handle. An event filter on the handles turns press, move and release into startDrag, moveDrag
 * and endDrag. Meanwhile the card floats above the column and a placeholder marks the slot where
 * it would land. The list never changes its own order: endDrag puts the card back and reports the
 * move, and a later setCards brings the new order. `_dragged` is the card's index in `_cards`, or
 * -1 when no drag is running.
 */
#include "forms/views/custom_question_list.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "forms/views/question_cards.h"

CustomQuestionList::CustomQuestionList(std::function<void(int, int)> onReorder, QWidget* parent)
    : QWidget(parent), _onReorder(std::move(onReorder)), _layout(new QVBoxLayout(this)) {
  // Every card, the last too, has the gap below it.
  _layout->setContentsMargins(0, 0, 0, kGapBelow);
  _layout->setSpacing(kGapBelow);
  _lift.setDuration(kLiftMs);
  _lift.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_lift, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (_dragged < 0) return;
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(_cards[_dragged]->graphicsEffect()))
      shadow->setBlurRadius(value.toDouble());
  });
}

void CustomQuestionList::setCards(const QList<CustomQuestionCard*>& cards) {
  // Has to come first: `_dragged` is an index into the old `_cards`, and the floating card must be
  // back in the layout before cards are removed.
  cancelDrag();
  // Cards absent from the new list are deleted here, so callers must not use them afterwards.
  for (CustomQuestionCard* old : std::as_const(_cards)) {
    if (cards.contains(old)) continue;
    _layout->removeWidget(old);
    old->hide();
    delete old;
  }
  for (qsizetype i = 0; i < cards.size(); ++i) {
    CustomQuestionCard* card = cards[i];
    // `_cards` still holds the previous list here, so a card that stays is not watched a second
    // time.
    if (!_cards.contains(card)) {
      if (card->parentWidget() != this) card->setParent(this);
      if (card->rail()) watch(card->rail()->handle());
    }
    // Places before i are already final, so a card that stands right is left alone and only the
    // others are taken out and inserted again.
    const QLayoutItem* at = _layout->itemAt(static_cast<int>(i));
    if (at && at->widget() == card) continue;
    _layout->removeWidget(card);
    _layout->insertWidget(static_cast<int>(i), card);
    card->show();
  }
  _cards = cards;
}

void CustomQuestionList::watch(QWidget* widget) {
  widget->installEventFilter(this);
  // Mouse events go to the innermost widget under the pointer, so the handle's children need the
  // filter as well.
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool CustomQuestionList::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const std::optional<int> position = CustomQuestionDragRail::positionUnder(widget);
      if (mouse->button() != Qt::LeftButton || !position || *position < 0 || *position >= _cards.size())
        break;
      startDrag(*position, mapFromGlobal(mouse->globalPosition().toPoint()));
      return true;
    }
    case QEvent::MouseMove:
      if (_dragged < 0) break;
      moveDrag(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
      return true;
    case QEvent::MouseButtonRelease:
      if (_dragged < 0) break;
      // A last move brings the slot up to the point of release before the drag ends.
      moveDrag(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
      endDrag();
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void CustomQuestionList::startDrag(int position, const QPoint& pointer) {
  if (_dragged >= 0) return;
  CustomQuestionCard* card = _cards[position];
  _dragged = position;
  _slot = position;
  // Keeps the grabbed point under the pointer: a card at 100 pressed at 130 gives 30, and a
  // pointer at 180 then puts its top at 150.
  _grabDy = pointer.y() - card->y();
  _centres.clear();
  // Measured once, before the layout changes. Live positions would shift as the cards make room
  // and could make the slot jump back and forth.
  for (const CustomQuestionCard* c : _cards) _centres << c->geometry().center().y();
  // A placeholder of the card's height holds its room in the column while the card floats.
  _placeholder = new QWidget(this);
  _placeholder->setFixedHeight(card->height());
  // Remembered before the card leaves the layout, so that it starts floating exactly where it
  // stood.
  const QRect geometry = card->geometry();
  const int at = _layout->indexOf(card);
  _layout->removeWidget(card);
  _layout->insertWidget(at, _placeholder);
  card->setGeometry(geometry);
  card->raise();
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 60));
  shadow->setBlurRadius(0);
  card->setGraphicsEffect(shadow);
  _lift.setStartValue(0.0);
  _lift.setEndValue(kLiftBlur);
  _lift.start();
}

void CustomQuestionList::cancelDrag() {
  if (_dragged < 0) return;
  CustomQuestionCard* card = _cards[_dragged];
  _lift.stop();
  card->setGraphicsEffect(nullptr);
  if (_placeholder) {
    _layout->removeWidget(_placeholder);
    delete _placeholder;
  }
  // With the placeholder gone, the layout holds the other cards in their `_cards` order, so the
  // old index is the right place again.
  _layout->insertWidget(_dragged, card);
  _dragged = -1;
  _slot = -1;
}

int CustomQuestionList::slotFor(int cardTop) const {
  // The others whose middle (where they stood when the drag began) lies above the dragged card's.
  const int centre = cardTop + _cards[_dragged]->height() / 2;
  // The slot counts only the other cards. With centres 20, 60 and 100, dragging the first card
  // (height 40) to top 50 gives centre 70, and only 60 lies above it: slot 1.
  int slot = 0;
  for (int i = 0; i < _cards.size(); ++i)
    if (i != _dragged && _centres[i] < centre) ++slot;
  return slot;
}

void CustomQuestionList::moveDrag(const QPoint& pointer) {
  CustomQuestionCard* card = _cards[_dragged];
  // The inner maximum keeps the upper bound from falling below 0, which std::clamp does not allow.
  const int top = std::clamp(pointer.y() - _grabDy, 0, std::max(0, height() - card->height()));
  card->move(card->x(), top);
  const int slot = slotFor(top);
  if (slot == _slot || !_placeholder) return;
  _slot = slot;
  // The others make room at the slot (the column holds them and the placeholder only).
  _layout->removeWidget(_placeholder);
  _layout->insertWidget(slot, _placeholder);
  card->raise();
}

// Turns the slot, which leaves out the dragged card, into a position that includes it: card 0
// dropped behind its neighbour has slot 1 and is reported as (0, 2). A drag that ends where it
// began is reported too, with equal numbers.
void CustomQuestionList::endDrag() {
  const int from = _dragged;
  const int slot = _slot;
  CustomQuestionCard* card = _cards[from];
  _lift.stop();
  card->setGraphicsEffect(nullptr);
  // Back at its own place until the page rebuilds the list in the new order.
  if (_placeholder) {
    _layout->removeWidget(_placeholder);
    delete _placeholder;
  }
  _layout->insertWidget(from, card);
  // Cleared before the callback, so that a setCards called from it finds no drag to cancel.
  _dragged = -1;
  _slot = -1;
  // The new position counted before the move.
  if (_onReorder) _onReorder(from, slot > from ? slot + 1 : slot);
}
