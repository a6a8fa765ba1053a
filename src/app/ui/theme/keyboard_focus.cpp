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

// Follows the focus: it watches the one control that holds it, draws the ring over that control's
// own painting and turns Return and Enter on a button into Space.
class FocusWatcher : public QObject {
 public:
  FocusWatcher() : QObject(qApp) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    new ClickWatcher(this, [this] {
      if (_watched) QMetaObject::invokeMethod(_watched.data(), qOverload<>(&QWidget::update), Qt::QueuedConnection);
    });
    follow(QApplication::focusWidget());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched != _watched || !_watched) return false;
    QWidget* w = _watched;
    if (type == QEvent::Paint && ringShownOn(w)) {
      // The control paints first (through every other filter it has), then the ring goes over it.
      w->removeEventFilter(this);
      QCoreApplication::sendEvent(w, event);
      if (_watched == w) w->installEventFilter(this);
      QPainter painter(w);
      paintRing(painter, w);
      return true;
    }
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
    if (_watched) {
      _watched->removeEventFilter(this);
      _watched->update();
    }
    _watched = now;
    if (now) {
      now->installEventFilter(this);
      now->update();
    }
  }

  QPointer<QWidget> _watched;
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
         !widget->property(kOwnFocusRingProperty).toBool();
}

void ensureInstalled() {
  static QPointer<QObject> watcher;
  if (!qApp || watcher) return;
  watcher = new FocusWatcher();
}

}  // namespace keyboard_focus
