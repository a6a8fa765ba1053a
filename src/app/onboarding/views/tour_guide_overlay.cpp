/*
 * Draws the compact tour from rectangles it measures itself, in a loop: a frame of the window
 * passes the event filter, the anchors are read into `_measured` on a later turn, and `rebuild`
 * turns that table into holes, dots, tap targets, pill, bubble and card. Controller changes,
 * resizes and new insets enter the same `rebuild`, while painting just reads the finished holes.
 * Dots and bubble are children and use the overlay's own coordinates. Tap targets, pill and card
 * are siblings, so their positions go through `toParent` and their visibility, stacking and
 * deletion are handled by hand.
 */
#include "onboarding/views/tour_guide_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "onboarding/tour_controller.h"
#include "onboarding/tour_layout.h"
#include "onboarding/tour_steps.h"
#include "onboarding/views/tour_card_parts.h"
#include "onboarding/views/tour_info_dialog.h"
#include "onboarding/views/tour_tap_here_bubble.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/color_alpha.h"
#include "ui/theme/reduced_motion.h"
#include "ui/widgets/glyph_view.h"

namespace {

// An invisible target over a highlight, named by its step's title for assistive technology.
class GuideTapTarget : public QAbstractButton {
 public:
  GuideTapTarget(const QString& name, std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("tourGuideTarget"));
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [tap = std::move(onTap)] { tap(); });
  }

 protected:
  // QAbstractButton leaves painting pure virtual, so this empty override is needed for the class
  // to be built at all, and it keeps the target invisible.
  void paintEvent(QPaintEvent*) override {}
};

// The screen's steps that the overlay shows together: those of the showing tab that wait for no
// other tab, voice step aside, in tour order.
QList<TourStep> guideScreenInfoSteps(const TourController& tour) {
  QList<TourStep> found;
  for (const TourStep& s : tour.steps())
    if (s.screen == tour.currentTab() && !s.actionTab && !s.isVoice) found << s;
  return found;
}

// Index of the step in the whole tour, not among the steps of its tab, or -1 for an unknown id;
// the dots' numbers and `selectStep` both rest on it.
int guideStepPosition(const TourController& tour, const QString& id) {
  const QList<TourStep>& steps = tour.steps();
  for (int i = 0; i < steps.size(); ++i)
    if (steps[i].id == id) return i;
  return -1;
}

}  // namespace

TourPulseDot::TourPulseDot(int number, bool reduceMotion, QWidget* parent)
    : QWidget(parent), _number(number), _reduceMotion(reduceMotion), _ring(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("tourPulseDot"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(kSide, kSide);
  _ring->setStartValue(0.0);
  _ring->setEndValue(1.0);
  _ring->setDuration(kRingMs);
  _ring->setLoopCount(-1);
  // Each tick asks for a repaint, and so for a window frame, which in turn sets off the overlay's
  // measuring. With reduced motion the ring stands still and frames come from elsewhere.
  connect(_ring, &QVariantAnimation::valueChanged, this, [this] { update(); });
  if (!_reduceMotion) _ring->start();
}

void TourPulseDot::setReduceMotion(bool reduceMotion) {
  if (reduceMotion == _reduceMotion) return;
  _reduceMotion = reduceMotion;
  if (_reduceMotion) {
    _ring->stop();
    _ring->setCurrentTime(0);
  } else {
    _ring->start();
  }
  update();
}

void TourPulseDot::paintEvent(QPaintEvent*) {
  const TourCardColors c = TourCardColors::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  if (ringRunning()) {
    const double e = tourRingEase(_ring->currentValue().toDouble());
    // The base radius is 13 + 5 = 18, so as `e` goes from 0 to 1 the ring grows from 17.1 to 26.1
    // and stays inside the half side of 28. The ellipse is drawn 1 smaller because half of the 2
    // wide pen falls outside it.
    const double radius = (kDot / 2.0 + 5) * (0.95 + 0.5 * e);
    p.save();
    p.setOpacity((1 - e) * 0.55);
    p.setPen(QPen(c.primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius - 1, radius - 1);
    p.restore();
  }
  const QRectF dot(centre.x() - kDot / 2.0, centre.y() - kDot / 2.0, kDot, kDot);
  kv_paint::paintShadow(p, dot, kDot / 2.0, QColor(0, 0, 0, 60), QPointF(0, 2), 6);
  p.setPen(Qt::NoPen);
  p.setBrush(c.primary);
  p.drawEllipse(dot);
  p.setPen(Qt::white);
  p.setFont(kv_paint::font(this, 13, 700));
  p.drawText(dot, Qt::AlignCenter, QString::number(_number));
}

TourQuickGuidePill::TourQuickGuidePill(std::function<void()> onHide, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tourQuickGuide"));
  const TourCardColors c = TourCardColors::of(parent);
  const AppLocalizations& l10n = l10n::catalogueFor(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 6, 6, 6);
  row->setSpacing(10);
  // The layout fixes the pill to the size its texts need, so nobody has to set a width when the
  // language changes.
  row->setSizeConstraint(QLayout::SetFixedSize);
  row->addWidget(new GlyphView(tour_icons::kTour, c.primary, 20, this), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  texts->addWidget(tourLabel(l10n.tourViews_quickGuide(), 13, 700, c.onSurface, this));
  texts->addWidget(tourLabel(l10n.tourViews_quickGuideHint(), 12, 500, c.onSurfaceVariant, this));
  row->addLayout(texts);
  _close = new TourIconButton({.icon = tour_icons::kClose,
                               .iconSize = 18,
                               .side = 32,
                               .color = c.onSurfaceVariant,
                               .fill = c.surfaceContainerHighest,
                               .tooltip = l10n.tourViews_hideTour(),
                               .onTap = std::move(onHide)},
                              this);
  _close->setObjectName(QStringLiteral("tourQuickGuideClose"));
  row->addWidget(_close, 0, Qt::AlignVCenter);
  auto* entrance = new TourCardEntrance(this, {QColor(0, 0, 0, 50), QPointF(0, 6), 18, -1});
  entrance->play();
}

void TourQuickGuidePill::paintEvent(QPaintEvent*) {
  const TourCardColors c = TourCardColors::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A radius of half the height gives the pill fully round ends at whatever height the texts lead
  // to.
  kv_paint::paintBox(p, box, box.height() / 2, c.surface, c.outlineVariant, 1);
}

TourGuideOverlay::TourGuideOverlay(QWidget* parent) : TourGuideOverlay(parent, TourController::instance()) {}

TourGuideOverlay::TourGuideOverlay(QWidget* parent, TourController& tour) : QWidget(parent), _tour(tour) {
  Q_ASSERT(parent);
  setObjectName(QStringLiteral("tourGuideOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  if (parent) setGeometry(parent->rect());
  // Taken before the first notification, so a change that stays on this step isn't mistaken for a
  // new step, which would open a closed card again.
  _lastStepIndex = _tour.index();
  connect(&_tour, &TourController::changed, this, &TourGuideOverlay::onControllerChanged);
  watchFrames();
  // Nothing is measured yet, so this first build has no holes, dots, targets or bubble. The
  // overlay is still hidden too, so pill and card are made hidden and wait for `showEvent`.
  rebuild();
  update();  // the one frame the overlay asks for; measuring follows the frames drawn after it
}

TourGuideOverlay::~TourGuideOverlay() {
  if (_watchedWindow) {
    _watchedWindow->removeEventFilter(this);
    if (QWindow* handle = _watchedWindow->windowHandle()) handle->removeEventFilter(this);
  }
  // The parent owns these siblings, so they would outlive the overlay if they weren't deleted
  // here. If the parent's teardown took one first, its QPointer is null and the delete does
  // nothing.
  for (const QPointer<QAbstractButton>& t : _tapTargets) delete t.data();
  delete _pill.data();
  delete _dialog.data();
}

void TourGuideOverlay::setSafeArea(const QMargins& safeArea) {
  if (safeArea == _safeArea) return;
  _safeArea = safeArea;
  rebuild();
}

// Asks for visibility relative to the overlay, so the dots are listed even while the overlay
// itself is hidden. `tapTargets` differs: its siblings are hidden along with the overlay and then
// drop out of the list.
QList<TourPulseDot*> TourGuideOverlay::dots() const {
  QList<TourPulseDot*> list;
  for (const QPointer<TourPulseDot>& d : _dots)
    if (d && d->isVisibleTo(const_cast<TourGuideOverlay*>(this))) list << d;
  return list;
}

QList<QAbstractButton*> TourGuideOverlay::tapTargets() const {
  QList<QAbstractButton*> list;
  for (const QPointer<QAbstractButton>& t : _tapTargets)
    if (t && !t->isHidden()) list << t;
  return list;
}

QRegion TourGuideOverlay::interactiveRegion() const {
  QRegion region;
  for (QAbstractButton* t : tapTargets()) region += t->geometry();
  if (_pill && !_pill->isHidden()) region += _pill->geometry();
  if (_dialog && !_dialog->isHidden()) region += _dialog->geometry();
  // The siblings' geometries are in the parent's coordinates; taking off the overlay's position
  // undoes `toParent`. With the overlay at (0, 40), a target at (10, 140) is reported at (10,
  // 100).
  return region.translated(-pos());
}

QPoint TourGuideOverlay::toParent(const QPointF& p) const { return (p + QPointF(pos())).toPoint(); }

void TourGuideOverlay::watchFrames() {
  QWidget* window = this->window();
  if (!window || window == this || window == _watchedWindow) return;
  _watchedWindow = window;
  window->installEventFilter(this);
  // The platform window may not exist before the window is first shown; `showEvent` then installs
  // the filter on it. Installing it a second time is harmless, as Qt keeps one entry per filter.
  if (QWindow* handle = window->windowHandle()) handle->installEventFilter(this);
}

bool TourGuideOverlay::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::UpdateRequest || type == QEvent::Paint) && !_measurePending && _watchedWindow &&
      (watched == _watchedWindow || watched == _watchedWindow->windowHandle())) {
    // Measure once this frame is drawn, on a later turn; a frame that comes meanwhile joins it.
    _measurePending = true;
    // The overlay is the timer's context object, so a measure still waiting when the overlay is
    // destroyed is not run.
    QTimer::singleShot(0, this, [this] {
      _measurePending = false;
      measureOnce();
    });
  }
  return QWidget::eventFilter(watched, event);
}

void TourGuideOverlay::showEvent(QShowEvent* event) {
  watchFrames();
  if (_watchedWindow && _watchedWindow->windowHandle()) _watchedWindow->windowHandle()->installEventFilter(this);
  // Qt passes a widget's visibility on to its children but not to its siblings, so these parts are
  // shown here and hidden in `hideEvent`. Dots and bubble follow by themselves.
  for (const QPointer<QAbstractButton>& t : _tapTargets)
    if (t) t->show();
  if (_pill) _pill->show();
  if (_dialog) _dialog->show();
  QWidget::showEvent(event);
}

void TourGuideOverlay::hideEvent(QHideEvent* event) {
  for (const QPointer<QAbstractButton>& t : _tapTargets)
    if (t) t->hide();
  if (_pill) _pill->hide();
  if (_dialog) _dialog->hide();
  QWidget::hideEvent(event);
}

void TourGuideOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rebuild();
}

void TourGuideOverlay::onControllerChanged() {
  // The controller also notifies for changes within a step. A card the user has closed stays
  // closed through those and opens again when the step index moves.
  if (_tour.index() != _lastStepIndex) {
    _lastStepIndex = _tour.index();
    _showInfo = true;
  }
  rebuild();
}

void TourGuideOverlay::measureOnce() {
  if (size().isEmpty()) return;
  const std::optional<TourStep> step = _tour.currentStep();
  if (!step || step->isVoice) return;
  QList<TourStep> candidates = guideScreenInfoSteps(_tour);
  // A step that waits for another tab is left out of `guideScreenInfoSteps`, so it is added here;
  // without its rectangle the bubble would have nothing to point at.
  if (step->actionTab) candidates << *step;
  QHash<QString, QRectF> fresh;
  for (const TourStep& s : candidates) {
    const std::optional<QRect> anchor = _tour.anchorRect(s.anchorId, this);
    // A step whose anchor can't be found gets no entry, and since `fresh` replaces the whole
    // table, its hole and dot go at the next build.
    if (!anchor) continue;
    QRectF r(*anchor);
    if (s.anchorId.startsWith(QLatin1String("nav-")))
      r = bottomNavSlotRect(r, QSizeF(size()), int(_tour.environment().tabs.size()), _safeArea.bottom());
    fresh.insert(s.id, inflateSpotlight(r, s.anchorId));
  }
  // This return ends the loop of build, frame and measure. The old rectangles are kept rather than
  // refreshed, so slow drift adds up against the last built ones until it counts as a move.
  if (tourGuideSameTruncated(fresh, _measured)) return;
  _measured = fresh;
  rebuild();
}

// Accepts null. The caller must clear its own pointer, because a QPointer stays set until the
// deferred delete has run.
void TourGuideOverlay::drop(QWidget* part) {
  if (!part) return;
  part->hide();
  part->deleteLater();
}

// Makes the dots, targets, pill and bubble anew from the current step and `_measured`, but keeps
// the card while its step stays the same, so its entrance doesn't play again. It may run from
// inside a tap on one of the parts it replaces, which is why they go through `drop`.
void TourGuideOverlay::rebuild() {
  ++_builds;
  QWidget* host = parentWidget();
  for (const QPointer<TourPulseDot>& d : _dots) drop(d);
  _dots.clear();
  for (const QPointer<QAbstractButton>& t : _tapTargets) drop(t);
  _tapTargets.clear();
  drop(_pill);
  _pill = nullptr;
  drop(_bubble);
  _bubble = nullptr;
  _holes.clear();

  const std::optional<TourStep> step = _tour.currentStep();
  if (!step || step->isVoice || !host) {
    drop(_dialog);
    _dialog = nullptr;
    update();
    return;
  }
  const bool reduce = reduced_motion::enabled();
  const QSizeF screen(size());
  const bool action = step->actionTab.has_value();
  const QList<TourStep> targets = action ? QList<TourStep>{*step} : guideScreenInfoSteps(_tour);
  QList<std::pair<TourStep, QRectF>> pairs;
  for (const TourStep& t : targets)
    if (_measured.contains(t.id)) pairs.append({t, _measured.value(t.id)});
  for (const auto& pair : pairs) _holes << pair.second;

  // Empty until the current step has been measured; the card can be placed without it, while the
  // bubble waits for it.
  const std::optional<QRectF> own =
      _measured.contains(step->id) ? std::optional<QRectF>(_measured.value(step->id)) : std::nullopt;
  _cardOffset = tourGuideCardBottomOffset(screen.height(), _safeArea.top(), _safeArea.bottom(), action, own);

  const AppLocalizations& l10n = l10n::catalogueFor(this);
  if (!action) {
    std::optional<QRectF> patient;
    for (const auto& [s, rect] : pairs) {
      // Never -1 here, since the steps in `pairs` for this branch were copied from the tour's own
      // list. It is the place in the whole tour, so a tab's dots may start at, say, 4.
      const int j = guideStepPosition(_tour, s.id);
      auto* dot = new TourPulseDot(j + 1, reduce, this);
      // The dot sits on the highlight's top right corner. For a right edge of 200 and a top of 100
      // its centre is (192, 106), and the 56 wide widget is moved to (164, 78).
      const QPointF centre(rect.right() - 8, rect.top() + 6);
      dot->move((centre - QPointF(TourPulseDot::kSide / 2.0, TourPulseDot::kSide / 2.0)).toPoint());
      dot->show();
      _dots << dot;
      const QRectF target = tourGuideTapTarget(rect, centre);
      auto* tap = new GuideTapTarget(
          tourStepTitle(l10n, s.id),
          [this, j] {
            _tour.selectStep(j);
            // Set by hand because tapping the step that is already current doesn't change the
            // index, and `onControllerChanged` would leave a closed card closed.
            _showInfo = true;
            rebuild();
          },
          host);
      tap->setGeometry(QRect(toParent(target.topLeft()), toParent(target.bottomRight())));
      tap->setVisible(isVisible());
      _tapTargets << tap;
      if (s.anchorId == QLatin1String("tour-patient")) patient = rect;
    }
    _pill = new TourQuickGuidePill([this] { _tour.hideTour(); }, host);
    _pill->adjustSize();
    // The pill goes 20 below the "tour-patient" highlight if that is measured, else 14 below the
    // top inset: a highlight ending at 120 gives 140, an inset of 44 without one gives 58.
    const double top = patient ? patient->bottom() + 20 : _safeArea.top() + 14;
    _pill->move(toParent(QPointF((screen.width() - _pill->width()) / 2, top)));
    _pill->setVisible(isVisible());
  } else if (own) {
    _bubble = new TourTapHereBubble(std::max(12.0, own->center().x() - 25), this);
    const int width = int(screen.width()) - 32;
    _bubble->setFixedWidth(width);
    // `heightForWidth` is negative when the layout doesn't depend on the width; the size hint
    // stands in then.
    const int height = _bubble->heightForWidth(width) > 0 ? _bubble->heightForWidth(width) : _bubble->sizeHint().height();
    // Leaves 16 between bubble and hole: a hole at 700 and a height of 60 give a top of 624. No
    // `toParent`, as the bubble is a child.
    _bubble->setGeometry(16, int(own->top() - 16 - height), width, height);
    _bubble->show();
  }

  if (_showInfo) {
    if (!_dialog || _dialogStepId != step->id) {
      drop(_dialog);
      _dialog = new TourInfoDialog(
          [this] {
            _showInfo = false;
            rebuild();
          },
          host, _tour);
      _dialogStepId = step->id;
    }
    const int width = int(screen.width() - 2 * kCardSideMargin);
    _dialog->setFixedWidth(width);
    const int height = _dialog->heightForWidth(width) > 0 ? _dialog->heightForWidth(width) : _dialog->sizeHint().height();
    // The card's lower edge stands `_cardOffset` above the bottom: for a height of 800, an offset
    // of 100 and a card of 240, its top is at 460.
    _dialog->setGeometry(QRect(toParent(QPointF(kCardSideMargin, screen.height() - _cardOffset - height)), QSize(width, height)));
    _dialog->setVisible(isVisible());
  } else {
    drop(_dialog);
    _dialog = nullptr;
  }
  // A kept card is older than the targets just made and would lie beneath them. Raising targets,
  // pill and card in this order puts the card on top, so a tap on it can't reach a highlight
  // below.
  for (const QPointer<QAbstractButton>& t : _tapTargets) t->raise();
  if (_pill) _pill->raise();
  if (_dialog) _dialog->raise();
  update();
}

void TourGuideOverlay::paintEvent(QPaintEvent*) {
  if (_tour.currentStep() == std::nullopt || _tour.currentStep()->isVoice) return;
  const TourCardColors c = TourCardColors::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath scrim;
  // With the odd-even rule a hole inside the outer rectangle is enclosed twice and stays unfilled,
  // which lets the page show through.
  scrim.setFillRule(Qt::OddEvenFill);
  scrim.addRect(QRectF(rect()));
  for (const QRectF& hole : _holes) scrim.addRoundedRect(hole, holeRadius(hole), holeRadius(hole));
  p.fillPath(scrim, QColor::fromRgba(kScrim));
  p.setBrush(Qt::NoBrush);
  for (const QRectF& hole : _holes) {
    const QRectF ring = hole.adjusted(-2, -2, 2, 2);
    const double radius = holeRadius(hole) + 2;
    p.setPen(QPen(c.halo, 4));
    // The pens are centred on their outlines, so the halo covers 2 to 6 pixels outside the hole
    // and the coloured ring below 0 to 2; they meet without touching the highlighted element. For
    // a hole radius of 16 their radii are 20 and 17.
    p.drawRoundedRect(ring.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    p.setPen(QPen(c.primary, 2));
    p.drawRoundedRect(ring.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }
}
