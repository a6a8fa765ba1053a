/*
 * Lays out the parts of a step card once and refills them whenever the controller reports a
 * change. refresh() reads the current step, hands the labels to showTourStep(), sets the main
 * button, clears the cached sizes and then emits `contentChanged`, in that order, so a listener
 * measures the new content. The buttons just call the controller, whose `changed` signal leads
 * back to refresh(). Without a step the content is hidden, the height hint is 0 and nothing is
 * painted.
 */
#include "onboarding/views/tour_tooltip_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "onboarding/tour_controller.h"
#include "onboarding/tour_steps.h"
#include "onboarding/views/tour_card_parts.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

TourTooltipCard::TourTooltipCard(QWidget* parent) : TourTooltipCard(parent, TourController::instance()) {}

TourTooltipCard::TourTooltipCard(QWidget* parent, TourController& tour) : QWidget(parent), _tour(tour) {
  setObjectName(QStringLiteral("tourTooltipCard"));
  setFixedWidth(kWidth);
  const QWidget* context = parent ? parent : this;
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  const TourCardColors c = TourCardColors::of(context);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 3, 0, 0);  // under the accent bar
  outer->setSpacing(0);
  _content = new QWidget(this);
  outer->addWidget(_content);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(18, 15, 18, 14);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setSpacing(0);
  // The eyebrow, title and body start empty; refresh() supplies their texts before the constructor
  // ends.
  _eyebrow = tourLabel(QString(), 11, 700, c.primary, _content, 0.6);
  _eyebrow->setObjectName(QStringLiteral("tourEyebrow"));
  header->addWidget(_eyebrow, 1);
  _close = new TourIconButton({.icon = tour_icons::kClose,
                               .iconSize = 18,
                               .side = 26,
                               .color = c.onSurfaceVariant,
                               .fill = Qt::transparent,
                               .tooltip = l10n.tourViews_hideTour(),
                               .onTap = [this] { _tour.hideTour(); }},
                              _content);
  _close->setObjectName(QStringLiteral("tourHide"));
  header->addWidget(_close, 0, Qt::AlignTop);
  column->addLayout(header);
  column->addSpacing(5);
  _title = tourLabel(QString(), 16.5, 700, c.onSurface, _content, -0.25);
  _title->setWordWrap(true);
  _title->setObjectName(QStringLiteral("tourTitle"));
  column->addWidget(_title);
  column->addSpacing(6);
  _body = tourLabel(QString(), 13.5, 400, c.onSurfaceVariant, _content);
  _body->setWordWrap(true);
  _body->setObjectName(QStringLiteral("tourBody"));
  column->addWidget(_body);

  // The gap of 12 above the hint sits inside its own widget, so hiding the hint takes the gap away
  // too.
  _hint = new QWidget(_content);
  auto* hintColumn = new QVBoxLayout(_hint);
  hintColumn->setContentsMargins(0, 12, 0, 0);
  hintColumn->addWidget(new TourHintStrip(l10n.tourViews_clickHint(), c, _hint));
  column->addWidget(_hint);
  column->addSpacing(14);

  auto* controls = new QHBoxLayout();
  controls->setSpacing(0);
  TourButton::Props backProps;  // the cards' usual size
  backProps.kind = TourButton::Kind::text;
  backProps.label = l10n.tourViews_back();
  backProps.onTap = [this] { _tour.back(); };
  _back = new TourButton(backProps, _content);
  _back->setObjectName(QStringLiteral("tourBack"));
  controls->addWidget(_back);
  _dots = new TourStepDots(6, 4, c.outlineVariant, _content);
  _dots->setObjectName(QStringLiteral("tourDots"));
  controls->addWidget(_dots, 1);
  // No label is given here: it depends on the step, and refresh() sets it together with the icon.
  TourButton::Props primaryProps;  // filled, the cards' usual size
  primaryProps.onTap = [this] { _tour.next(); };
  _primary = new TourButton(primaryProps, _content);
  _primary->setObjectName(QStringLiteral("tourNext"));
  controls->addWidget(_primary);
  column->addLayout(controls);

  connect(&_tour, &TourController::changed, this, &TourTooltipCard::refresh);
  // This first run comes before the entrance is made, when the card has no graphics effect yet;
  // hence the null check in refresh().
  refresh();
  _entrance = new TourCardEntrance(this, {QColor(0x1F, 0x19, 0x16, 71), QPointF(0, 18), 50, kRadius});
  _entrance->play();
}

void TourTooltipCard::refresh() {
  const std::optional<TourStep> step = _tour.currentStep();
  _hasStep = step.has_value();
  _content->setVisible(_hasStep);
  if (graphicsEffect()) graphicsEffect()->setEnabled(_hasStep);  // no shadow under an empty card
  if (!step) {
    updateGeometry();
    update();
    // An emptied card is announced as well, since its height hint has dropped to 0.
    Q_EMIT contentChanged();
    return;
  }
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool action = showTourStep({_eyebrow, _title, _body, _hint, _back, _dots}, *step, _tour, l10n);
  const int index = _tour.index();
  const int total = _tour.totalSteps();
  // Starting from a copy of the current props keeps the tap callback while the label and icon
  // change.
  TourButton::Props props = _primary->props();
  // The voice step comes last, so the step before it has index total - 2: with 8 steps that is
  // index 6, shown as step 7. A step that waits for a tab keeps "Take me there" even in that
  // place.
  const bool lastBeforeVoice = total == index + 2 && !action;
  props.label = lastBeforeVoice ? l10n.tourViews_lastStep() : action ? l10n.tourViews_takeMeThere() : l10n.tourViews_next();
  // The empty icon matters after going back from that step, as the microphone would otherwise stay
  // on the button.
  props.icon = lastBeforeVoice ? tour_icons::kMic : SymbolIcon{};
  _primary->setProps(props);
  // The labels' new heights reach the inner layout at once, but the card's own layout keeps the
  // inner box's height cached until the posted layout request runs: drop both caches now, so that
  // whoever places the card on `contentChanged` measures the new content.
  _content->layout()->invalidate();
  _content->updateGeometry();
  layout()->invalidate();
  updateGeometry();
  // Placed by hand (not in a layout), the card keeps to its content's height.
  if (parentWidget() && !parentWidget()->layout()) adjustSize();
  update();
  Q_EMIT contentChanged();
}

// The labels wrap, so the height has to be asked for at the card's fixed width; the layout's plain
// hint could assume another width.
QSize TourTooltipCard::sizeHint() const {
  if (!_hasStep) return {kWidth, 0};
  return {kWidth, layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : layout()->sizeHint().height()};
}

void TourTooltipCard::paintEvent(QPaintEvent*) {
  if (!_hasStep) return;
  const TourCardColors c = TourCardColors::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  kv_paint::paintBox(p, box, kRadius, c.surface, QColor(Qt::transparent), 0);
  QPainterPath clip;
  // The accent bar is a plain rectangle, so it is clipped to the card's rounded shape, 1 inside
  // the edge with a radius 1 smaller to keep the corners parallel. The border is painted last,
  // over the bar's ends.
  clip.addRoundedRect(box.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
  p.save();
  p.setClipPath(clip);
  p.fillRect(QRectF(0, 0, width(), 3), c.primary);
  p.restore();
  kv_paint::paintBox(p, box, kRadius, QColor(Qt::transparent), c.outlineVariant, 1);
}
