#include "onboarding/views/tour_layer.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "base/async/later.h"
#include "onboarding/tour_controller.h"
#include "onboarding/tour_layout.h"
#include "onboarding/tour_steps.h"
#include "onboarding/views/tour_announcer.h"
#include "onboarding/views/tour_resume_chip.h"
#include "onboarding/views/tour_spotlight.h"
#include "onboarding/views/tour_card_parts.h"
#include "onboarding/views/tour_tooltip_card.h"
#include "onboarding/views/tour_voice_panel.h"
#include "onboarding/views/tour_welcome_card.h"
#include "ui/kv/kv_motion.h"
#include "ui/kv/kv_page.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/reduced_motion.h"
#include "ui/widgets/focus_order.h"
#include "ui/widgets/modal_overlay.h"

namespace {

// The dimmed backdrop of the welcome and voice phases; it takes every click and hands it on to
// `onTap` (none: swallowed).
class TourLayerBackdrop : public QWidget {
 public:
  explicit TourLayerBackdrop(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("tourBackdrop")); }
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(TourLayer::kBackdrop));
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (rect().contains(event->position().toPoint()) && onTap) {
      const std::function<void()> tap = onTap;
      tap();
    }
  }
};

// Whether a modal overlay (a dialog, a sheet) is open over `window`.
bool tourLayerModalOpenIn(const QWidget* window) {
  const QList<ModalOverlay*> overlays = window->findChildren<ModalOverlay*>();
  return std::any_of(overlays.begin(), overlays.end(),
                     [](const ModalOverlay* o) { return !o->isClosing() && o->isVisible(); });
}

// Whether `w` is a control of its own (taken whole): a button or a field that Tab reaches.
bool tourLayerIsControl(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled(); }

bool tourLayerHasShownChild(const QWidget* w) {
  for (const QObject* child : w->children())
    if (const auto* c = qobject_cast<const QWidget*>(child); c && c->isVisible() && !c->isWindow()) return true;
  return false;
}

// Into `rects`, in the window's coordinates: each text and control under `parent` where it shows
// (cut by the views it lies in, `clip`), that is the views with nothing inside them and the controls
// whole; the views of `skip` and theirs left out. Hair lines and scroll bars are no content.
void tourLayerContent(const QWidget* parent, const QRect& clip, const QList<const QWidget*>& skip, QList<QRectF>& rects) {
  for (const QObject* child : parent->children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (!w || w->isWindow() || !w->isVisible() || skip.contains(w) || qobject_cast<const QScrollBar*>(w)) continue;
    const QRect shown = QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()) & clip;
    if (shown.isEmpty()) continue;
    if (tourLayerIsControl(w) || !tourLayerHasShownChild(w)) {
      if (w->width() > 2 && w->height() > 2) rects << QRectF(shown);
      continue;
    }
    tourLayerContent(w, shown, skip, rects);
  }
}

// The height of a view laid out at `width`.
int tourLayerHeightAt(const QWidget* view, int width) {
  return view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
}

// Moves `bar` so that the stretch [leading, leading + extent) of its content sits at the alignment
// of the viewport's extent.
void tourLayerScrollBarTo(QScrollBar* bar, int leading, int extent, int viewportExtent) {
  if (!bar || bar->maximum() <= bar->minimum()) return;
  const double target = bar->value() + leading - (viewportExtent - extent) * TourLayer::kScrollAlignment;
  const int value = std::clamp(int(std::lround(target)), bar->minimum(), bar->maximum());
  if (value == bar->value()) return;
  if (reduced_motion::enabled()) {
    bar->setValue(value);
    return;
  }
  auto* glide = new QPropertyAnimation(bar, "value", bar);
  glide->setDuration(TourLayer::kScrollMs);
  glide->setEasingCurve(kv_motion::ease());
  glide->setEndValue(value);
  glide->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

QString tour_layer::rectSignature(const std::optional<QRectF>& rect) {
  if (!rect) return QStringLiteral("x");
  auto whole = [](double v) { return QString::number(qint64(std::trunc(v))); };
  const QLatin1Char comma(',');
  return whole(rect->left()) + comma + whole(rect->top()) + comma + whole(rect->width()) + comma + whole(rect->height());
}

TourLayer::TourLayer(TourController& controller, QWidget* parent) : TourLayer(controller, Options{}, parent) {}

TourLayer::TourLayer(TourController& controller, Options options, QWidget* parent)
    : QWidget(parent), _controller(controller), _options(std::move(options)) {
  setObjectName(QStringLiteral("tourLayer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!_options.timers) _options.timers = qtPeriodicTimers();
  if (!_options.announcer) {
    _ownAnnouncer = std::make_unique<AccessibleAlertAnnouncer>(this);
    _options.announcer = _ownAnnouncer.get();
  }
  connect(&_controller, &TourController::changed, this, &TourLayer::onControllerChanged);
  // The side effects run once after the first frame, then after every notification.
  const QPointer<TourLayer> self(this);
  runLater(
      [self] {
        if (self) self->onControllerChanged();
      },
      this);
}

TourLayer::~TourLayer() {
  disconnect(&_controller, nullptr, this, nullptr);
  releaseRoom();
  setKeyHandler(false);
  _measuring = false;
  unwatchWindow();
  _toastTimer.reset();
  _ensureVisibleTimer.reset();
  // The notice is said again by the layer that takes this one's place.
  withdrawToast();
  // The pieces that stand beside the layer go with it.
  delete _tooltip.data();
  delete _chip.data();
  delete _compactOverlay.data();
}

QWidget* TourLayer::inputHost() const { return parentWidget() ? parentWidget() : const_cast<TourLayer*>(this); }

QRect TourLayer::toHost(const QRect& inLayer) const {
  QWidget* host = inputHost();
  if (host == this) return inLayer;
  return inLayer.translated(mapTo(host, QPoint(0, 0)));
}

void TourLayer::onControllerChanged() {
  runSideEffects();
  rebuild();
}

void TourLayer::runSideEffects() {
  const TourPhase phase = _controller.phase();
  // The room a pane kept for the card goes with the step it was kept for.
  if (_room && (phase != TourPhase::running || !_controller.onStepScreen() || _controller.index() != _roomIndex))
    releaseRoom();
  // 1. Escape.
  setKeyHandler(phase == TourPhase::welcome || phase == TourPhase::running || phase == TourPhase::voice);

  // 2. Measuring.
  const bool measure = phase == TourPhase::running && _controller.onStepScreen() && !_controller.environment().compact;
  if (measure && !_measuring) {
    _measuring = true;
    armMeasuring();
    update();  // the one frame asked for
  } else if (!measure && _measuring) {
    _measuring = false;
    _rectSignature = QStringLiteral("x");
    _anchorRect.reset();
    _anchorShownId.clear();
  }

  // 3. Scroll into view: once per step and tab, again after coming back to the step's tab.
  const QString key =
      measure ? QString::number(_controller.index()) + QLatin1Char(':') + _controller.currentTab() : QString();
  if (!key.isEmpty() && key != _ensureVisibleKey) {
    _ensureVisibleTimer = _options.timers(kEnsureVisibleDelay, [this] {
      _ensureVisibleTimer.reset();
      scrollStepIntoView();
    });
  }
  _ensureVisibleKey = key;

  // 4. Announcement.
  if (phase != TourPhase::running) {
    _announcedIndex = -1;
  } else if (_controller.index() != _announcedIndex) {
    _announcedIndex = _controller.index();
    announceCurrentStep();
  }

  // 5. Notice.
  const std::optional<TourToast> toast = _controller.toast();
  if (toast != _shownToast) {
    _shownToast = toast;
    _toastTimer.reset();
    withdrawToast();
    if (toast) showToast(*toast);
  }
}

void TourLayer::showToast(TourToast toast) {
  SnackMessenger* messenger = SnackMessenger::of(this);
  if (!messenger) {
    // Nowhere to say it: the notice lasts its six seconds all the same.
    startToastTimer();
    return;
  }
  SnackOptions options;
  options.durationMs = int(kToastDuration.count());
  options.icon = SnackIcon{tour_icons::kTour, TourCardColors::of(this).secondary, false};
  _toastMessenger = messenger;
  connect(messenger, &SnackMessenger::ticketShown, this, &TourLayer::onSnackShown, Qt::UniqueConnection);
  _toastTicket = messenger->showSnackBar(tourToastMessage(l10n::catalogueFor(this), toast), std::move(options));
  // Nothing was on screen: it shows at once, and its six seconds run from now.
  if (messenger->currentTicket() == _toastTicket) startToastTimer();
}

void TourLayer::onSnackShown(SnackTicket ticket) {
  if (ticket != 0 && ticket == _toastTicket) startToastTimer();
}

void TourLayer::startToastTimer() {
  _toastTimer = _options.timers(kToastDuration, [this] {
    _toastTimer.reset();
    _controller.clearToast();
  });
}

void TourLayer::withdrawToast() {
  if (_toastMessenger && _toastTicket != 0) _toastMessenger->withdraw(_toastTicket);
  _toastTicket = 0;
}

void TourLayer::setKeyHandler(bool on) {
  if (on == _keyHandlerOn) return;
  _keyHandlerOn = on;
  if (on) qApp->installEventFilter(this);
  else qApp->removeEventFilter(this);
}

bool TourLayer::handleEscape() {
  switch (_controller.phase()) {
    case TourPhase::welcome:
      _controller.declineWelcome();
      return true;
    case TourPhase::running:
      _controller.hideTour();
      return true;
    case TourPhase::voice:
      return true;
    case TourPhase::idle:
    case TourPhase::ended:
      return false;
  }
  return false;
}

bool TourLayer::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A frame: the window's update request (sent to its platform window, or to the widget) or paint.
  const bool frame = (type == QEvent::UpdateRequest || type == QEvent::Paint) && _watchedWindow &&
                     (watched == _watchedWindow || watched == _watchedWindow->windowHandle());
  if (frame && _measureArmed) {
    // The window is drawing a frame: measure once it is drawn.
    _measureArmed = false;
    const QPointer<TourLayer> self(this);
    runLater(
        [self] {
          if (!self || !self->_measuring) return;
          self->measureOnce();
          self->armMeasuring();
        },
        this);
    return false;
  }
  if (_keyHandlerOn && (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* target = qobject_cast<QWidget*>(watched);
    if (key->key() != Qt::Key_Escape || !target || target->window() != window()) return false;
    const TourPhase phase = _controller.phase();
    if (phase != TourPhase::welcome && phase != TourPhase::running && phase != TourPhase::voice) return false;
    // A dialog open over the window owns the key: it closes the dialog, not the tour.
    if (tourLayerModalOpenIn(window())) return false;
    if (type == QEvent::ShortcutOverride) {
      // Keep the key from the window's shortcuts: it arrives as a key press, handled below.
      event->accept();
      return true;
    }
    return handleEscape();
  }
  return QWidget::eventFilter(watched, event);
}

void TourLayer::armMeasuring() {
  if (_measureArmed) return;
  _measureArmed = true;
  QWidget* w = window();
  if (_watchedWindow != w) {
    unwatchWindow();
    _watchedWindow = w;
    w->installEventFilter(this);
  }
  // The platform window exists once the window has been shown.
  if (QWindow* handle = w->windowHandle(); handle && handle != _watchedHandle) {
    if (_watchedHandle) _watchedHandle->removeEventFilter(this);
    _watchedHandle = handle;
    handle->installEventFilter(this);
  }
}

void TourLayer::unwatchWindow() {
  if (_watchedWindow) _watchedWindow->removeEventFilter(this);
  if (_watchedHandle) _watchedHandle->removeEventFilter(this);
  _watchedWindow = nullptr;
  _watchedHandle = nullptr;
}

void TourLayer::measureOnce() {
  const std::optional<TourStep> step = _controller.currentStep();
  std::optional<QRectF> rect;
  const QString shownId = step ? shownAnchorId(*step) : QString();
  if (step && isVisible()) {
    if (const std::optional<QRect> r = _controller.anchorRect(shownId, this)) rect = QRectF(*r);
  }
  const QString signature = tour_layer::rectSignature(rect) + QLatin1Char(' ') + shownId;
  if (signature == _rectSignature) return;
  // While a pane keeps room for the card, the element stays in sight beside it: one the room or a
  // page laid out anew (a size the window system gave late) has moved out of sight is scrolled
  // back, on a later turn (a scroll measures again).
  if (_room && rect && !QRectF(this->rect()).contains(*rect)) {
    const QPointer<TourLayer> self(this);
    runLater(
        [self] {
          if (self) self->scrollStepIntoView();
        },
        this);
  }
  _rectSignature = signature;
  _anchorRect = rect ? std::optional<QRect>(rect->toRect()) : std::nullopt;
  _anchorShownId = rect ? shownId : QString();
  ++_publishes;
  rebuild();
}

QString TourLayer::shownAnchorId(const TourStep& step) const {
  if (step.standInAnchorId.isEmpty() || _controller.anchorRect(step.anchorId)) return step.anchorId;
  return _controller.anchorRect(step.standInAnchorId) ? step.standInAnchorId : step.anchorId;
}

void TourLayer::scrollStepIntoView() {
  if (_controller.phase() != TourPhase::running || !_controller.onStepScreen()) return;
  const std::optional<TourStep> step = _controller.currentStep();
  if (!step || step->anchorId.isEmpty()) return;
  const TourAnchorKeyRef key = _controller.anchorKeyFor(shownAnchorId(*step));
  QWidget* view = key ? key->view() : nullptr;
  if (!view) return;
  for (QWidget* p = view->parentWidget(); p; p = p->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(p);
    if (!area || !area->viewport()->isAncestorOf(view)) continue;
    const QRect inViewport(view->mapTo(area->viewport(), QPoint(0, 0)), view->size());
    tourLayerScrollBarTo(area->verticalScrollBar(), inViewport.top(), inViewport.height(),
                         area->viewport()->height());
  }
}

void TourLayer::announceCurrentStep() {
  const std::optional<TourStep> step = _controller.currentStep();
  if (!step || step->isVoice) return;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString text = tourStepTitle(l10n, step->id) + QStringLiteral(". ") + tourStepBody(l10n, step->id);
  _options.announcer->announce(text, Qt::LeftToRight);
}

void TourLayer::rebuild() {
  const TourPhase phase = _controller.phase();
  const bool compact = _controller.environment().compact;
  const bool running = phase == TourPhase::running;
  const bool onStep = running && _controller.onStepScreen();
  const std::optional<TourStep> step = _controller.currentStep();
  const bool wantWelcome = phase == TourPhase::welcome;
  const bool wantVoice = phase == TourPhase::voice;
  const bool wantTooltip = onStep && !compact && step && !step->isVoice;
  const bool wantSpotlight = wantTooltip && _anchorRect.has_value();
  const bool wantCompactOverlay = onStep && compact;
  const bool wantChip = running && !onStep;

  // The layer takes the pointer only while the welcome card or the voice panel is up.
  setAttribute(Qt::WA_TransparentForMouseEvents, !(wantWelcome || wantVoice));

  auto drop = [](auto& piece) {
    if (!piece) return;
    piece->hide();
    piece->deleteLater();
    piece = nullptr;
  };

  if (wantWelcome || wantVoice) {
    if (!_backdrop) {
      auto* backdrop = new TourLayerBackdrop(this);
      _backdrop = backdrop;
      backdrop->show();
    }
    auto* backdrop = static_cast<TourLayerBackdrop*>(_backdrop.data());
    const QPointer<TourLayer> self(this);
    backdrop->onTap = wantWelcome ? std::function<void()>([self] {
      if (self) self->_controller.declineWelcome();
    })
                                  : std::function<void()>();
  } else {
    drop(_backdrop);
  }

  if (!wantWelcome) giveFocusBack(_welcome);
  if (!wantVoice) giveFocusBack(_voice);
  if (wantWelcome && _welcome && _welcome->compact() != compact) drop(_welcome);
  if (wantWelcome && !_welcome) {
    _welcome = new TourWelcomeCard(compact, this, _controller);
    _welcome->show();
    takeFocusInto(_welcome);
  } else if (!wantWelcome) {
    drop(_welcome);
  }

  if (wantVoice && !_voice) {
    _voice = new TourVoicePanel(_controller, compact, _options.bottomInset, this);
    _voice->show();
    takeFocusInto(_voice);
  } else if (!wantVoice) {
    drop(_voice);
  }

  if (wantSpotlight && !_spotlight) {
    _spotlight = new TourSpotlight(this);
    _spotlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    _spotlight->show();
  } else if (!wantSpotlight) {
    drop(_spotlight);
  }

  if (wantTooltip && !_tooltip) {
    _tooltip = new TourTooltipCard(inputHost(), _controller);
    // The layer hears of a new step before the card does (it listened first): the card's height
    // is known only once the card has taken the step, so the card is placed again then.
    connect(_tooltip, &TourTooltipCard::contentChanged, this, &TourLayer::placePieces);
    _tooltip->show();
  } else if (!wantTooltip) {
    drop(_tooltip);
  }

  if (wantCompactOverlay && !_compactOverlay) {
    // It fills its parent and lays the parts that take taps beside itself there.
    _compactOverlay = new TourGuideOverlay(inputHost(), _controller);
    _compactOverlay->setSafeArea(QMargins(0, 0, 0, _options.bottomInset));
    _compactOverlay->show();
  } else if (!wantCompactOverlay && _compactOverlay) {
    delete _compactOverlay.data();  // it takes the parts it laid beside itself with it
  }

  if (wantChip && !_chip) {
    _chip = new TourResumeChip(inputHost(), _controller);
    _chip->show();
  } else if (!wantChip) {
    drop(_chip);
  }

  placePieces();
}

void TourLayer::placePieces() {
  const QRect area = rect();
  const bool compact = _controller.environment().compact;
  if (_backdrop) _backdrop->setGeometry(area);
  if (_welcome) {
    const int margin = compact ? 22 : kEdge;
    const QRect room = area.marginsRemoved(QMargins(margin, margin, margin, margin));
    const int w = std::max(0, std::min(TourWelcomeCard::kMaxWidth, room.width()));
    const int h = std::min(tourLayerHeightAt(_welcome, w), std::max(0, room.height()));
    _welcome->setGeometry(room.left() + (room.width() - w) / 2, room.top() + (room.height() - h) / 2, w, h);
    _welcome->raise();
  }
  if (_voice) {
    _voice->setGeometry(area);
    _voice->raise();
  }
  const std::optional<TourStep> step = _controller.currentStep();
  if (_spotlight && _anchorRect && step) {
    _spotlight->setGeometry(area);
    _spotlight->setRect(inflateSpotlight(QRectF(*_anchorRect), _anchorShownId));
    _spotlight->setPulse(step->actionTab.has_value());
  }
  if (_tooltip) {
    // What the card must leave free moves when the page under it scrolls (a day grid that scrolls to
    // the hour now): the card is placed again then.
    if (QWidget* host = inputHost(); host != this) {
      for (const QAbstractScrollArea* scrolling : host->findChildren<QAbstractScrollArea*>())
        connect(scrolling->verticalScrollBar(), &QScrollBar::valueChanged, this, &TourLayer::placeAfterMove, Qt::UniqueConnection);
    }
    const int w = TourTooltipCard::kWidth;
    const int h = tourLayerHeightAt(_tooltip, w);
    QRect card;
    if (_anchorRect && step) {
      // Beside the element, never over it; the sides mirror from right to left. Where that place
      // covers a text or a control of the page, the card goes to the nearest place that covers
      // none.
      const QRectF element(*_anchorRect);
      const QRectF hole = inflateSpotlight(element, _anchorShownId);
      QRectF placed = tourCardRect(element, hole, step->placement, QSizeF(size()), QSizeF(w, h), layoutDirection());
      const QList<QRectF> page = pageContent();
      const bool covers = std::any_of(page.begin(), page.end(), [&](const QRectF& r) { return r.intersects(placed); });
      if (covers) {
        if (const std::optional<QRectF> free =
                tourFreeCardRect(hole, step->placement, QSizeF(size()), QSizeF(w, h), page, layoutDirection()))
          placed = *free;
        else
          makeRoom(h);  // the page scrolls, and the card is placed again in the room it keeps
      }
      card = QRect(int(std::lround(placed.left())), int(std::lround(placed.top())), w, h);
    } else {
      // Centred near the top; where that covers a text or a control of the page, the nearest place
      // that covers none.
      card = QRect((area.width() - w) / 2, kTooltipTop, w, h);
      const QList<QRectF> page = pageContent();
      if (std::any_of(page.begin(), page.end(), [&](const QRectF& r) { return r.intersects(QRectF(card)); })) {
        const QRectF centre(QRectF(card).center(), QSizeF(0, 0));
        if (const std::optional<QRectF> free = tourFreeCardRect(centre, TourPlacement::bottom, QSizeF(size()), QSizeF(w, h),
                                                                page, layoutDirection()))
          card = QRect(int(std::lround(free->left())), int(std::lround(free->top())), w, h);
        else
          makeRoom(h);  // the page scrolls down, and the card is placed again in the room at its top
      }
    }
    _tooltip->setGeometry(toHost(card));
    _tooltip->raise();
  }
  if (_compactOverlay) _compactOverlay->setGeometry(toHost(area));
  if (_chip) {
    const QSize s = _chip->sizeHint();
    // On the trailing side, away from the sidebar and its collapse button: bottom right, or bottom
    // left right to left.
    const int edge = compact ? 16 : kEdge;
    const int bottom = compact ? _options.bottomInset + 80 : kEdge;
    const int left = isRightToLeft() ? edge : area.width() - edge - s.width();
    _chip->setGeometry(toHost(QRect(left, area.height() - bottom - s.height(), s.width(), s.height())));
    _chip->raise();
  }
}

bool TourLayer::event(QEvent* event) {
  // Raised over its siblings: the pieces that stand beside it go on top again.
  if (event->type() == QEvent::ZOrderChange) raisePiecesBesideLayer();
  return QWidget::event(event);
}

void TourLayer::raisePiecesBesideLayer() {
  if (_tooltip) _tooltip->raise();
  if (_chip) _chip->raise();
  if (_compactOverlay) _compactOverlay->raise();
}

void TourLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAfterMove();
  // A new size (one a window system gives late) lays the page out anew and may take the step's
  // element out of sight: it is scrolled into view again once the page has settled.
  if (_measuring && _controller.phase() == TourPhase::running && _controller.onStepScreen())
    _ensureVisibleTimer = _options.timers(kEnsureVisibleDelay, [this] {
      _ensureVisibleTimer.reset();
      scrollStepIntoView();
    });
}

// The window's size or a scroll of the page has moved the step's element: the card is placed beside
// where the element is now, measured at once. A frame's measure comes later, and a card placed
// beside where the element was (a size the window system gave late, a pane scrolled to the room it
// keeps) could stand out of sight until then, or for good when no frame changes the measure.
void TourLayer::placeAfterMove() {
  if (_measuring) {
    // The views below are laid out first (the room a pane keeps, a page of the new size).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    measureOnce();
  }
  placePieces();
}

void TourLayer::makeRoom(int cardHeight) {
  const int room = cardHeight + 2 * int(tour_layout::kGap);
  // Room is kept already for this step; a card that has grown since (its step's text came after
  // the room was made) needs more.
  if (_room && room <= _roomHeight) return;
  releaseRoom();
  const std::optional<TourStep> step = _controller.currentStep();
  const TourAnchorKeyRef key = step ? _controller.anchorKeyFor(_anchorShownId) : TourAnchorKeyRef();
  // A step's element out of sight (a sidebar entry while the narrow window folds the sidebar away)
  // is none: the card stands near the top, and the room is kept there.
  QWidget* element = key ? key->view() : nullptr;
  if (element && !element->isVisible()) element = nullptr;
  // The nearest pane the element scrolls in that has the room and some height left for what
  // scrolls; for an element in none that has (a sidebar entry), the largest such pane of the page.
  const auto hosts = [&](const KvPaneScroll* p) {
    return p->isVisible() && p->height() - room >= kRoomLeft && p->width() >= TourTooltipCard::kWidth;
  };
  KvPaneScroll* pane = nullptr;
  for (QWidget* p = element; p && !pane; p = p->parentWidget())
    if (auto* candidate = qobject_cast<KvPaneScroll*>(p); candidate && hosts(candidate)) pane = candidate;
  if (!pane) {
    int largest = 0;
    for (KvPaneScroll* candidate : inputHost()->findChildren<KvPaneScroll*>()) {
      const int area = candidate->width() * candidate->height();
      if (hosts(candidate) && area > largest) {
        pane = candidate;
        largest = area;
      }
    }
  }
  if (!pane) return;
  // Below the element when it lies in the pane's upper half, else above it; without one, at the top.
  const bool below = element && pane->mapFromGlobal(element->mapToGlobal(element->rect().center())).y() < pane->height() / 2;
  pane->setRoom(below ? 0 : room, below ? room : 0);
  _room = pane;
  _roomHeight = room;
  _roomIndex = _controller.index();
  const QPointer<TourLayer> self(this);
  const QPointer<QWidget> shown(element);
  runLater(
      [self, shown] {
        if (!self || !self->_room) return;
        // Once the pane has the room laid out: the element kept in sight beside it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (shown && self->_room->widget() && self->_room->widget()->isAncestorOf(shown))
          self->_room->ensureWidgetVisible(shown, 0, 0);
        else
          self->scrollStepIntoView();  // the element was made anew meanwhile
        self->placeAfterMove();
      },
      this);
}

void TourLayer::releaseRoom() {
  if (_room) _room->setRoom(0, 0);
  _room = nullptr;
  _roomHeight = 0;
  _roomIndex = -1;
}

QList<QRectF> TourLayer::pageContent() const {
  QWidget* host = inputHost();
  QList<QRectF> rects;
  if (host == this) return rects;
  const QList<const QWidget*> skip = {this, _tooltip.data(), _chip.data(), _compactOverlay.data()};
  tourLayerContent(host, QRect(host->mapTo(window(), QPoint(0, 0)), host->size()), skip, rects);
  // In the layer's coordinates.
  const QPoint origin = mapTo(window(), QPoint(0, 0));
  for (QRectF& r : rects) r.translate(-origin);
  return rects;
}

void TourLayer::takeFocusInto(QWidget* piece) {
  // Once the piece is laid out, its first control takes the focus; what had it gets it back when
  // the piece goes.
  _focusBeforePiece = QApplication::focusWidget();
  const QPointer<QWidget> target(piece);
  runLater(
      [target] {
        if (!target) return;
        if (QWidget* first = focus_order::nextInside(target, nullptr, true)) first->setFocus(Qt::TabFocusReason);
      },
      this);
}

void TourLayer::giveFocusBack(QWidget* piece) {
  QWidget* focus = QApplication::focusWidget();
  if (!piece || !focus || !piece->isAncestorOf(focus)) return;
  // Where it was before the piece took it, else nowhere (the window's keys go to the window).
  if (_focusBeforePiece && !piece->isAncestorOf(_focusBeforePiece)) _focusBeforePiece->setFocus(Qt::OtherFocusReason);
  else focus->clearFocus();
  _focusBeforePiece = nullptr;
}

bool TourLayer::focusNextPrevChild(bool next) {
  // With the welcome card or the voice panel up over the dimmed backdrop, Tab goes round them.
  if (!_backdrop) return QWidget::focusNextPrevChild(next);
  focus_order::moveInside(this, next);
  return true;
}

void TourLayer::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TourLayer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
