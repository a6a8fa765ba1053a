/*
 * Builds the card's widgets once with empty texts and lets `refresh` fill them, first from the
 * constructor and then on every controller change. The buttons hold no tour state: they call the
 * controller, and its signal brings the new step back through `refresh`. Everything visible sits
 * in `_content`, so hiding that one widget empties the card, while `_hasStep` keeps the painted
 * box in line with it.
 */
#include "onboarding/views/tour_info_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "onboarding/tour_controller.h"
#include "onboarding/tour_steps.h"
#include "onboarding/views/tour_card_parts.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

// "End tour": underlined text that ends the tour.
class InfoEndLink : public QAbstractButton {
 public:
  InfoEndLink(const QString& text, const QColor& color, QWidget* parent) : QAbstractButton(parent), _color(color) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    QFont f = kv_paint::font(parent, 13, 500);
    f.setUnderline(true);
    setFont(f);
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    // The link stays at least 32 high for the pointer: a font height of 18 gives 32, one of 30
    // gives 38.
    return {fm.horizontalAdvance(text()) + 16, std::max(32, fm.height() + 8)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(_color);
    p.drawText(QRectF(rect()), text(), kv_paint::lineOption(text(), layoutDirection(), Qt::AlignCenter));
  }

 private:
  QColor _color;
};

// Shared measures of "Back" and the primary button, which differ in kind alone; label and action
// are added by the caller.
TourButton::Props dialogButtonProps(bool primary) {
  TourButton::Props props;
  props.kind = primary ? TourButton::Kind::filled : TourButton::Kind::outlined;
  props.fontSize = 14;
  props.paddingX = 16;
  props.paddingY = 10;
  props.minHeight = 44;
  props.minWidth = 44;
  props.radius = 13;
  return props;
}

}  // namespace

TourInfoDialog::TourInfoDialog(std::function<void()> onClose, QWidget* parent, TourController& tour)
    : QWidget(parent), _tour(tour), _onClose(std::move(onClose)) {
  setObjectName(QStringLiteral("tourInfoDialog"));
  const QWidget* context = parent ? parent : this;
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  const TourCardColors c = TourCardColors::of(context);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _content = new QWidget(this);
  outer->addWidget(_content);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(18, 8, 8, 12);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setSpacing(0);
  _eyebrow = tourLabel(QString(), 11, 700, c.primary, _content, 0.6);
  header->addWidget(_eyebrow, 1, Qt::AlignVCenter);
  _close = new TourIconButton({.icon = tour_icons::kClose,
                               .iconSize = 20,
                               .side = 44,
                               .color = c.onSurfaceVariant,
                               .fill = Qt::transparent,
                               .tooltip = l10n.tourViews_hideTour(),
                               .onTap = [this] {
                                 if (_onClose) {
                                   // Runs a copy, because the callback may get rid of this dialog,
                                   // and with it `_onClose`, while it is still running.
                                   const std::function<void()> close = _onClose;
                                   close();
                                 }
                               }},
                              _content);
  _close->setObjectName(QStringLiteral("tourInfoClose"));
  header->addWidget(_close);
  column->addLayout(header);

  auto* texts = new QVBoxLayout();
  texts->setContentsMargins(0, 0, 10, 0);
  texts->setSpacing(6);
  _title = tourLabel(QString(), 17, 700, c.onSurface, _content, -0.25);
  _title->setWordWrap(true);
  texts->addWidget(_title);
  _body = tourLabel(QString(), 14, 400, c.onSurfaceVariant, _content);
  _body->setWordWrap(true);
  texts->addWidget(_body);
  // The strip is wrapped in a widget of its own so that its 6 pixel top margin disappears with it
  // when the hint is hidden.
  _hint = new QWidget(_content);
  auto* hintColumn = new QVBoxLayout(_hint);
  hintColumn->setContentsMargins(0, 6, 0, 0);
  hintColumn->addWidget(new TourHintStrip(l10n.tourViews_tapHint(), c, _hint));
  texts->addWidget(_hint);
  column->addLayout(texts);
  column->addSpacing(14);

  auto* controls = new QHBoxLayout();
  controls->setContentsMargins(0, 0, 10, 0);
  controls->setSpacing(8);
  TourButton::Props back = dialogButtonProps(false);
  back.label = l10n.tourViews_back();
  back.onTap = [this] { _tour.back(); };
  _back = new TourButton(back, _content);
  controls->addWidget(_back);
  _dots = new TourStepDots(6, 4, c.outline, _content);
  controls->addWidget(_dots, 1);
  TourButton::Props primary = dialogButtonProps(true);
  // The action is `next()` for each label that `refresh` puts on this button, "take me there"
  // included.
  primary.onTap = [this] { _tour.next(); };
  _primary = new TourButton(primary, _content);
  controls->addWidget(_primary);
  column->addLayout(controls);
  column->addSpacing(4);
  auto* end = new InfoEndLink(l10n.tourViews_endTour(), c.onSurfaceVariant, _content);
  // Ends the whole tour, unlike the close button, which leaves its effect to `_onClose`.
  connect(end, &QAbstractButton::clicked, this, [this] { _tour.hideTour(); });
  _end = end;
  _end->setObjectName(QStringLiteral("tourInfoEnd"));
  column->addWidget(_end, 0, Qt::AlignHCenter);

  connect(&_tour, &TourController::changed, this, &TourInfoDialog::refresh);
  // No signal announces the step that is already current, so it is read here. The overlay asks for
  // the card's height right after construction and needs the texts in place by then.
  refresh();
  _entrance = new TourCardEntrance(this, {QColor(0x1F, 0x19, 0x16, 71), QPointF(0, 12), 36, kRadius});
  _entrance->play();
}

void TourInfoDialog::refresh() {
  const std::optional<TourStep> step = _tour.currentStep();
  _hasStep = step && !step->isVoice;
  _content->setVisible(_hasStep);
  // Switched off along with the content, so no effect is drawn around an empty card. The null
  // check matters on the first call, which comes before the entrance is made.
  if (graphicsEffect()) graphicsEffect()->setEnabled(_hasStep);
  if (!_hasStep) {
    update();
    return;
  }
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const bool action = showTourStep({_eyebrow, _title, _body, _hint, _back, _dots}, *step, _tour, l10n);
  const int index = _tour.index();
  const int total = _tour.totalSteps();
  // The bounds check comes first, so the last step doesn't read past the list: with 6 steps, index
  // 4 looks at step 5, and index 5 stops at 6 < 6.
  const bool nextIsVoice = index + 1 < total && _tour.steps()[index + 1].isVoice;
  // Starts from the button's present props, so its action and measures survive and just the label
  // changes. A step that waits for a tab takes precedence over the "last step" label.
  TourButton::Props props = _primary->props();
  props.label = action ? l10n.tourViews_takeMeThere() : nextIsVoice ? l10n.tourViews_lastStep() : l10n.tourViews_next();
  _primary->setProps(props);
  // New texts can wrap to another height, so the size hint known to the layouts is out of date.
  updateGeometry();
  update();
}

void TourInfoDialog::paintEvent(QPaintEvent*) {
  // The widget itself may still be visible without a step; painting the box then would leave an
  // empty frame on screen.
  if (!_hasStep) return;
  const TourCardColors c = TourCardColors::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kv_paint::paintBox(p, QRectF(rect()), kRadius, c.surface, c.outlineVariant, 1);
}
