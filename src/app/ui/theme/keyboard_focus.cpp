#include "ui/theme/keyboard_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <functional>

#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"

namespace keyboard_focus {

namespace {

// The kit's card radius: the corners of a control that is no button and no text field.
constexpr double kDefaultRadius = 12;

bool isTextField(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

double radiusOf(const QWidget* widget) {
  const QVariant corner = widget->property(kCornerRadiusProperty);
  if (corner.isValid()) return corner.toDouble();
  if (isTextField(widget)) return AppTheme::of(widget).inputDecoration.borderRadius;
  if (qobject_cast<const QAbstractButton*>(widget)) return widget->height() / 2.0;
  return kDefaultRadius;
}

bool isActivationKey(const QKeyEvent* key) {
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Hears every click in the application: a click makes the window forget the keyboard, and the ring
// of the focused control goes at its next paint.
class ClickWatcher : public QObject {
 public:
  ClickWatcher(QObject* parent, std::function<void()> onClick) : QObject(parent), _onClick(std::move(onClick)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && event->spontaneous()) _onClick();
    return false;
  }

 private:
  std::function<void()> _onClick;
};

// Follows the focus: it watches the one control that holds it, draws the ring over the painting of
// that control (or of the box it is the text of) and turns Return and Enter on a button into Space.
class FocusWatcher : public QObject {
 public:
  FocusWatcher() : QObject(qApp) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    new ClickWatcher(this, [this] {
      if (_ringOn) QMetaObject::invokeMethod(_ringOn.data(), qOverload<>(&QWidget::update), Qt::QueuedConnection);
    });
    follow(QApplication::focusWidget());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (!_watched || (watched != _watched && watched != _ringOn)) return false;
    if (type == QEvent::Paint && watched == _ringOn && ringShownOn(_watched)) {
      // The view paints first (through every other filter it has), then the ring goes over it.
      QWidget* holder = _ringOn;
      holder->removeEventFilter(this);
      QCoreApplication::sendEvent(holder, event);
      if (_ringOn == holder) holder->installEventFilter(this);
      QPainter painter(holder);
      paintRing(painter, holder);
      return true;
    }
    if (watched != _watched) return false;
    QWidget* w = _watched;
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button) return false;
    if (type == QEvent::ShortcutOverride && isActivationKey(static_cast<QKeyEvent*>(event))) {
      // The focused button takes the key before any shortcut of the window.
      event->accept();
      return true;
    }
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && isActivationKey(static_cast<QKeyEvent*>(event))) {
      const auto* key = static_cast<QKeyEvent*>(event);
      QKeyEvent space(type, Qt::Key_Space, key->modifiers() & ~Qt::KeypadModifier, QStringLiteral(" "),
                      key->isAutoRepeat());
      QCoreApplication::sendEvent(button, &space);
      return true;
    }
    return false;
  }

 private:
  void follow(QWidget* now) {
    if (_watched == now) return;
    for (QWidget* old : {_watched.data(), _ringOn.data()}) {
      if (!old) continue;
      old->removeEventFilter(this);
      old->update();
    }
    _watched = now;
    _ringOn = now ? ringHolder(now) : nullptr;
    for (QWidget* w : {_watched.data(), _ringOn.data()}) {
      if (!w) continue;
      w->installEventFilter(this);
      w->update();
    }
  }

  QPointer<QWidget> _watched;
  QPointer<QWidget> _ringOn;  // the control, or the box around its text
};

}  // namespace

void paintRing(QPainter& painter, const QWidget* widget) {
  const KvTokens& t = KvTokens::of(widget);
  const QRectF box = QRectF(widget->rect());
  const double radius = radiusOf(widget);
  const double w = kRingWidth;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  const QRectF outer = box.adjusted(w / 2, w / 2, -w / 2, -w / 2);
  painter.setPen(QPen(t.accent, w));
  painter.drawRoundedRect(outer, qMax(0.0, radius - w / 2), qMax(0.0, radius - w / 2));
  const QRectF inner = outer.adjusted(w, w, -w, -w);
  painter.setPen(QPen(t.pageBackground, w / 2));
  painter.drawRoundedRect(inner, qMax(0.0, radius - 1.5 * w), qMax(0.0, radius - 1.5 * w));
  painter.restore();
}

bool ringShownOn(const QWidget* widget) {
  return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange) &&
         (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->property(kOwnFocusRingProperty).toBool();
}

QWidget* ringHolder(QWidget* focused) {
  if (!focused || !isTextField(focused)) return focused;
  for (QWidget* p = focused->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
    const QWidget* proxy = p->focusProxy();
    while (proxy && proxy->focusProxy()) proxy = proxy->focusProxy();
    if (proxy == focused) return p;
  }
  return focused;
}

void ensureInstalled() {
  static QPointer<QObject> watcher;
  if (!qApp || watcher) return;
  watcher = new FocusWatcher();
}

}  // namespace keyboard_focus
