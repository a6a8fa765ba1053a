/*
 * Disables and dims a child widget while locked and keeps a separate pill lined up with its top
 * edge. A change of state goes through _apply, which sets up or removes the effect and the pill,
 * and _placePill works out the position. The pill normally hangs under an ancestor, so Qt does not
 * move or hide it with the lock: the event handlers do so, and placePill covers moves of an
 * ancestor, which send the lock no event.
 */
#include "settings/settings_sign_in_lock.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"
#include "ui/theme/material_symbols.h"

namespace {

constexpr int kLockPillPadX = 14;
constexpr int kLockPillPadY = 6;
constexpr int kLockIconSize = 14;
constexpr int kLockIconGap = 6;

}  // namespace

SignInLockPill::SignInLockPill(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("signInLockPill"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

// Shared by sizeHint and paintEvent, so that the measured width is that of the drawn text.
QFont SignInLockPill::_font() const {
  QFont f = font();
  f.setPixelSize(11);
  f.setWeight(QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
  return f;
}

void SignInLockPill::setLabel(const QString& label) {
  if (_label == label) return;
  _label = label;
  updateGeometry();
  resize(sizeHint());
  update();
}

// Measures the capitals that are painted. Example: a text 100 px wide and 13 px high gives a pill
// of 148 x 26 (the icon's 14 px beats 13), and 168 x 46 with the shadow's room.
QSize SignInLockPill::sizeHint() const {
  const QFontMetrics metrics(_font());
  const int textWidth = metrics.horizontalAdvance(_label.toUpper());
  const int contentHeight = qMax(kLockIconSize, metrics.height());
  const int width = kLockPillPadX * 2 + kLockIconSize + kLockIconGap + textWidth;
  const int height = kLockPillPadY * 2 + contentHeight;
  return {width + 2 * kShadowRoom, height + 2 * kShadowRoom};
}

QRect SignInLockPill::pillRect() const { return rect().adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom); }

void SignInLockPill::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF pill = QRectF(pillRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = pill.height() / 2;
  // A soft shadow: black at 6 % in all, 2 px lower, spread over about 8 px.
  p.setPen(Qt::NoPen);
  // Each layer has alpha 3 (3.825 cut by int). The widest reaches 4 px outwards and, being 2 px
  // lower, 6 px below the pill, which kShadowRoom must cover.
  for (int i = 4; i >= 1; --i) {
    const double grow = i * 2.0;
    QColor shade(0, 0, 0, int(255 * 0.06 / 4));
    p.setBrush(shade);
    p.drawRoundedRect(pill.translated(0, 2).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), radius + grow / 2,
                      radius + grow / 2);
  }
  p.setBrush(scheme.surface);
  p.setPen(QPen(scheme.outlineVariant, 1));
  p.drawRoundedRect(pill, radius, radius);

  const QRect inner = pillRect().adjusted(kLockPillPadX, kLockPillPadY, -kLockPillPadX, -kLockPillPadY);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QRectF icon(0, inner.center().y() - kLockIconSize / 2.0 + 0.5, kLockIconSize, kLockIconSize);
  // QRect::right() is the last pixel inside, hence the + 1.
  icon.moveLeft(rtl ? inner.right() + 1 - kLockIconSize : inner.left());
  material_symbols::paint(p, icon, QStringLiteral("lock"), scheme.onSurfaceVariant);
  QRect text = inner;
  if (rtl) {
    text.setRight(inner.right() - kLockIconSize - kLockIconGap);
  } else {
    text.setLeft(inner.left() + kLockIconSize + kLockIconGap);
  }
  p.setFont(_font());
  p.setPen(scheme.onSurfaceVariant);
  p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), _label.toUpper());
}

// _unlocked starts as the opposite of the wanted state, so that the closing setUnlocked passes its
// early return and runs _apply.
SignInLock::SignInLock(QWidget* child, bool unlocked, const QString& label, QWidget* parent)
    : QWidget(parent), _child(child), _unlocked(!unlocked), _label(label) {
  setObjectName(QStringLiteral("signInLock"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_child);
  setUnlocked(unlocked);
}

// The pill's parent is normally an ancestor, which would keep it after the lock is gone.
SignInLock::~SignInLock() { delete _pill.data(); }

void SignInLock::setLabel(const QString& label) {
  _label = label;
  if (_pill) _pill->setLabel(label);
  _placePill();
}

void SignInLock::setUnlocked(bool unlocked) {
  if (_unlocked == unlocked) return;
  _unlocked = unlocked;
  _apply();
}

void SignInLock::_apply() {
  if (_unlocked) {
    _child->setGraphicsEffect(nullptr);  // deletes the effect
    _child->setEnabled(true);
    delete _pill.data();
    return;
  }
  // Disabled: no click, hover or keyboard focus reaches the card or anything in it.
  _child->setEnabled(false);
  auto* dim = new QGraphicsOpacityEffect(_child);
  dim->setOpacity(kLockedOpacity);
  _child->setGraphicsEffect(dim);
  _dim = dim;
  // This parent is provisional: _placePill moves the pill to its host.
  if (!_pill) _pill = new SignInLockPill(parentWidget() ? parentWidget() : this);
  _pill->setLabel(_label);
  _placePill();
}

void SignInLock::_placePill() {
  if (!_pill) return;
  // The pill stands outside the card's bounds, so it lives in an ancestor, above the lock.
  QWidget* host = parentWidget();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (w->property(kPillHostProperty).toBool()) {
      host = w;
      break;
    }
  }
  if (!host) return;
  // setParent hides a widget; setVisible below shows it again.
  if (_pill->parentWidget() != host) _pill->setParent(host);
  _pill->resize(_pill->sizeHint());
  // Example: a lock at (100, 200), 400 px wide, and a pill widget of 168 x 46 give x = 299 - 83 =
  // 216 and y = 200 - 10 - 10 = 180, so the visible pill starts at 190.
  const QRect pill = _pill->pillRect();
  const QRect own(mapTo(host, QPoint(0, 0)), size());
  const int x = own.center().x() - pill.center().x();
  const int y = own.top() - kPillRise - pill.top();
  _pill->move(x, y);
  _pill->setVisible(isVisible());
  _pill->raise();
}

bool SignInLock::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutDirectionChange:
      _placePill();
      break;
    default:
      break;
  }
  return handled;
}

void SignInLock::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  _placePill();
}

void SignInLock::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placePill();
}
