/*
 * Paints a rounded box and lays one child inside it, taking press and click handling from
 * QAbstractButton. Hovering runs an animation whose progress feeds borderColor, so each step
 * repaints both the card and its overlay. When clipping, the child gets a rounded mask and the
 * overlay, kept on top, draws the border in place of the card. Changed props take effect through
 * applyProps.
 */
#include "ui/kv/kv_card.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include "ui/kv/kv_color.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"

namespace {

// Blends each channel in a straight line, alpha included: t = 0 gives `a`, t = 1 gives `b`, and
// red 0.2 towards 0.8 at t = 0.5 gives 0.5.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

}  // namespace

// With clipping, the border is drawn above the content, where it also hides the stepped edge of
// the content's mask.
class KvCard::BorderOverlay : public QWidget {
 public:
  // Covers the whole card, so it has to let the mouse through to the content and the card beneath.
  explicit BorderOverlay(KvCard* card) : QWidget(card), _card(card) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    kv_paint::paintBox(painter, _card->outline(), kRadius, Qt::transparent, _card->borderColor(), 1);
  }

 private:
  KvCard* _card;
};

KvCard::KvCard(QWidget* child, Props props, QWidget* parent)
    : QAbstractButton(parent), _child(child), _props(std::move(props)), _overlay(new BorderOverlay(this)) {
  setProperty(keyboard_focus::kCornerRadiusProperty, kRadius);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);  // a card's, not a button's
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!_props.onTap) return;
    // Called through a copy, because the action may call setProps and so replace the stored
    // function while it is still running.
    const std::function<void()> action = _props.onTap;
    action();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  if (child) {
    layout->addWidget(child);
    child->installEventFilter(this);
  }
  _hoverAnimation.setDuration(kHoverMs);
  connect(&_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _hoverProgress = v.toDouble();
    update();
    _overlay->update();
  });
  applyProps();
}

void KvCard::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void KvCard::applyProps() {
  // With the default padding the child starts at 2 + 24 = 26 px from the left and 1 + 24 = 25 px
  // from the top.
  layout()->setContentsMargins(shadowMargins() + _props.padding);
  setCursor(_props.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(_props.onTap ? Qt::TabFocus : Qt::NoFocus);
  // A card that loses its action under the pointer would otherwise keep its accent border until
  // the pointer left.
  if (!_props.onTap && _hovered) setHovered(false);
  _overlay->setVisible(_props.clip);
  // The constructor makes the overlay before the child joins the card, so it must be raised to lie
  // above it.
  _overlay->raise();
  updateClip();
  update();
}

// A card of 200 by 100 has its outline at (2, 1), 196 by 96 in size.
QRectF KvCard::outline() const { return QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins())); }

QColor KvCard::borderColor() const {
  const KvTokens& t = KvTokens::of(this);
  return mix(t.line, t.accent, _hoverProgress);
}

void KvCard::setHovered(bool hovered) {
  if (hovered == _hovered) return;
  _hovered = hovered;
  _hoverAnimation.stop();
  // Starts from the progress reached, so that turning back halfway does not jump: leaving at 0.4
  // runs from 0.4 to 0.
  _hoverAnimation.setStartValue(_hoverProgress);
  _hoverAnimation.setEndValue(hovered ? 1.0 : 0.0);
  _hoverAnimation.start();
}

void KvCard::updateClip() {
  // Null when the card was made without a child, or once the child has been deleted elsewhere.
  if (!_child) return;
  if (!_props.clip) {
    _child->clearMask();
    return;
  }
  QPainterPath path;
  // Half a pixel in, along the middle of the 1 px border, so that the border covers the mask's
  // edge.
  const QRectF box = outline().adjusted(0.5, 0.5, -0.5, -0.5);
  // A mask is in the child's own coordinates: for a child at x = 26, the box's left edge of 2.5
  // becomes -23.5.
  path.addRoundedRect(box.translated(-_child->pos()), kRadius - 0.5, kRadius - 0.5);
  _child->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void KvCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const KvTokens& t = KvTokens::of(this);
  const QRectF box = outline();
  kv_paint::paintShadow(painter, box, kRadius, QColor::fromRgba(kShadow), QPointF(0, 1), 2);
  kv_paint::paintBox(painter, box, kRadius, t.surface, _props.clip ? QColor(Qt::transparent) : borderColor(), 1);
  if (isDown() && _props.onTap) kv_paint::paintBox(painter, box, kRadius - 1, kvWithOpacity(t.text, 0.06), Qt::transparent, 0);
}

void KvCard::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The overlay is in no layout, so its size has to follow the card's by hand.
  _overlay->setGeometry(rect());
  updateClip();
}

bool KvCard::eventFilter(QObject* watched, QEvent* event) {
  // The layout can move or resize the child without the card changing size, for instance after new
  // padding, and the mask depends on both.
  if (watched == _child && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) updateClip();
  return QAbstractButton::eventFilter(watched, event);
}

void KvCard::enterEvent(QEnterEvent* event) {
  if (_props.onTap) setHovered(true);
  QAbstractButton::enterEvent(event);
}

void KvCard::leaveEvent(QEvent* event) {
  setHovered(false);
  QAbstractButton::leaveEvent(event);
}

void KvCard::keyPressEvent(QKeyEvent* event) {
  if (hasFocus()) QAbstractButton::keyPressEvent(event);
  else event->ignore();
}

void KvCard::keyReleaseEvent(QKeyEvent* event) {
  if (hasFocus()) QAbstractButton::keyReleaseEvent(event);
  else event->ignore();
}

// Presses on the shadow's margin do not count, and without an action no press does.
bool KvCard::hitButton(const QPoint& pos) const { return _props.onTap && outline().contains(QPointF(pos)); }
