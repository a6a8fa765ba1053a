#include "ui/widgets/modal_overlay.h"

#include <algorithm>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>

#include "ui/widgets/focus_order.h"

QWidget* ModalOverlay::hostFor(const QWidget* anchor) {
  // The application's root view carries the theme and the catalogue; in the product it sits inside
  // the engine's view, so the window itself is outside their scope.
  for (const QWidget* w = anchor; w; w = w->parentWidget()) {
    if (w->property(kApplicationRootProperty).toBool()) return const_cast<QWidget*>(w);
  }
  return anchor->window();
}

void ModalOverlay::setTopInset(QWidget* host, int inset) {
  if (!host || host->property(kTopInsetProperty).toInt() == inset) return;
  host->setProperty(kTopInsetProperty, inset);
  for (ModalOverlay* overlay : host->findChildren<ModalOverlay*>(QString(), Qt::FindDirectChildrenOnly))
    overlay->setGeometry(coveredArea(host));
}

QRect ModalOverlay::coveredArea(const QWidget* host) {
  const int inset = std::clamp(host->property(kTopInsetProperty).toInt(), 0, host->height());
  return host->rect().adjusted(0, inset, 0, 0);
}

ModalOverlay* ModalOverlay::open(QWidget* anchor, Options options,
                                 const std::function<QWidget*(QWidget* parent)>& build) {
  auto* overlay = new ModalOverlay(hostFor(anchor), std::move(options));
  overlay->start(build(overlay));
  return overlay;
}

QList<ModalOverlay*> ModalOverlay::keepingLanguage(const QWidget* host) {
  QList<ModalOverlay*> found;
  if (!host) return found;
  for (ModalOverlay* o : host->findChildren<ModalOverlay*>(QString(), Qt::FindDirectChildrenOnly))
    if (!o->isClosing() && !o->property(kFollowsLanguageProperty).toBool()) found << o;
  return found;
}

ModalOverlay* ModalOverlay::find(const QWidget* anchor, const QString& objectName) {
  if (!anchor) return nullptr;
  const QList<ModalOverlay*> overlays = hostFor(anchor)->findChildren<ModalOverlay*>(objectName, Qt::FindDirectChildrenOnly);
  for (ModalOverlay* o : overlays)
    if (!o->isClosing()) return o;
  return nullptr;
}

ModalOverlay::ModalOverlay(QWidget* host, Options options)
    : QWidget(host), _host(host), _options(std::move(options)) {
  setAccessibleName(_options.barrierLabel);
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(coveredArea(host));
}

void ModalOverlay::start(QWidget* content) {
  _content = content;
  content->setParent(this);
  placeContent();
  _host->installEventFilter(this);
  qApp->installEventFilter(this);

  _fade = new QGraphicsOpacityEffect(content);
  _fade->setOpacity(0);
  content->setGraphicsEffect(_fade);
  _transition.setDuration(_options.transitionMs);
  _transition.setEasingCurve(_options.curve);
  connect(&_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
  connect(&_transition, &QVariantAnimation::finished, this, [this] {
    if (_closing) {
      hide();
      Q_EMIT closed();
      deleteLater();
    } else if (_fade) {
      _content->setGraphicsEffect(nullptr);  // the effect is only for the transition
    }
  });
  raise();
  show();
  if (QWidget* had = QApplication::focusWidget(); had && had->window() == window() && !isAncestorOf(had)) {
    _opener = had;
    for (QWidget* p = had->parentWidget(); p && p != _host; p = p->parentWidget()) _openerPlaces << p;
  }
  // The focus goes to the control the content names, else to the first one Tab stops at inside, else
  // to the content.
  QWidget* first = nullptr;
  for (QWidget* w : content->findChildren<QWidget*>())
    if (w->property(kFirstFocusProperty).toBool()) first = w;
  if (!first) first = focus_order::nextInside(this, nullptr, true);
  if (first) first->setFocus(Qt::TabFocusReason);
  else content->setFocus(Qt::OtherFocusReason);
  _transition.setStartValue(0.0);
  _transition.setEndValue(1.0);
  _transition.start();
}

void ModalOverlay::setProgress(double value) {
  _progress = value;
  if (_fade) _fade->setOpacity(value);
  placeContent();
  update();
}

// The content covers the overlay, lowered by the part of the slide still to go.
void ModalOverlay::placeContent() {
  if (!_content) return;
  const int offset = qRound((1.0 - _progress) * _options.slideFraction * height());
  _content->setGeometry(0, offset, width(), height());
}

void ModalOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeContent();
}

ModalOverlay::~ModalOverlay() { giveFocusBack(); }

void ModalOverlay::close() {
  if (_closing) return;
  _closing = true;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  qApp->removeEventFilter(this);
  giveFocusBack();
  if (!_fade) {
    _fade = new QGraphicsOpacityEffect(_content);
    _content->setGraphicsEffect(_fade);
  }
  _transition.stop();
  _transition.setStartValue(_progress);
  _transition.setEndValue(0.0);
  _transition.start();
}

void ModalOverlay::giveFocusBack() {
  if (_focusGivenBack) return;
  _focusGivenBack = true;
  // Only a focus this overlay holds goes back: one that the user or a layer above has put elsewhere
  // stays there.
  QWidget* now = QApplication::focusWidget();
  if (now && now != this && !isAncestorOf(now)) return;
  const auto usable = [this](const QWidget* w) {
    return w && w->isVisible() && w->isEnabled() && w->window() == window() && !isAncestorOf(w);
  };
  if (usable(_opener)) {
    _opener->setFocus(Qt::OtherFocusReason);
    return;
  }
  for (const QPointer<QWidget>& place : std::as_const(_openerPlaces)) {
    if (!usable(place)) continue;
    if (QWidget* first = focus_order::nextInside(place, nullptr, true)) first->setFocus(Qt::OtherFocusReason);
    return;
  }
}

bool ModalOverlay::aboveThis(const QWidget* w) const {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (p->parentWidget() == _host && _host->children().indexOf(const_cast<QWidget*>(p)) > _host->children().indexOf(const_cast<ModalOverlay*>(this)))
      return true;
  return false;
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _host && event->type() == QEvent::Resize) setGeometry(coveredArea(_host));
  if (event->type() == QEvent::Shortcut && !_closing) {
    // A shortcut of the views beneath (the window's go-to keys) does not act under the overlay;
    // its own and those of a layer above do.
    if (auto* shortcut = qobject_cast<QShortcut*>(watched)) {
      const auto* owner = qobject_cast<const QWidget*>(shortcut->parent());
      if (owner && owner->window() == window() && owner != this && !isAncestorOf(owner) && !aboveThis(owner)) return true;
    }
  }
  if (event->type() == QEvent::FocusIn && watched != this) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == _host->window() && w != this && !isAncestorOf(w) && !_closing) keepFocusInside(w);
  }
  return QWidget::eventFilter(watched, event);
}

bool ModalOverlay::focusNextPrevChild(bool next) {
  // Tab from inside the overlay goes round its controls; with none, the focus stays.
  if (_closing) return QWidget::focusNextPrevChild(next);
  focus_order::moveInside(this, next);
  return true;
}

void ModalOverlay::keepFocusInside(QWidget* now) {
  // Another layer above this one (a newer overlay, a snack bar) may hold the focus.
  if (aboveThis(now)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        QWidget* target = _content->focusWidget();
        if (!target || !isAncestorOf(target)) target = _content;
        target->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

void ModalOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor c = _options.barrierColor;
  c.setAlphaF(c.alphaF() * _progress);
  p.fillRect(rect(), c);
}

void ModalOverlay::mousePressEvent(QMouseEvent* event) {
  if (_options.barrierDismissible) close();
  event->accept();
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && _options.barrierDismissible) close();
  event->accept();
}
