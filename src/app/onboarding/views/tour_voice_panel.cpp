/*
 * Shows the tour's voice step as a bottom sheet or a centred card, with a sample to read and two
 * buttons, or a status row and one button. build() creates both variants once; rebuild() refills
 * the texts, shows the variant that fits the controller's status and ends in relayout(), which
 * sizes the card from its content. The entrance animation feeds relayout() and the opacity until
 * it ends. Recording sets a busy flag, starts a coroutine that opens the enrolment page and clears
 * the flag when that returns. The panel itself paints the card's shadow and surface.
 */
#include "onboarding/views/tour_voice_panel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/async/task.h"
#include "onboarding/tour_controller.h"
#include "onboarding/tour_steps.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_motion.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/reduced_motion.h"
#include "ui/theme/symbol_icons.h"
#include "ui/widgets/glyph_view.h"

namespace {

// A rounded box of one fill and an optional border: the sample box and the grab handle.
class TourVoiceRoundedBox : public QWidget {
 public:
  TourVoiceRoundedBox(QColor fill, QColor border, double radius, QWidget* parent)
      : QWidget(parent), _fill(fill), _border(border), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A fully transparent border colour means no border, as with the grab handle; otherwise it is
    // 1 wide.
    kv_paint::paintBox(p, QRectF(rect()), _radius, _fill, _border, _border.alpha() ? 1 : 0);
  }

 private:
  QColor _fill, _border;
  double _radius;
};

// A text in the interface typeface that wraps onto as many lines as it needs (`oneLine`: one line);
// its minimum height is one line, so that the card's column asks for no more than its lines at the
// card's width.
KvLabel* tourVoiceLabel(QWidget* parent, double size, int weight, double spacing, const QColor& color,
                        bool oneLine = false) {
  auto* label = new KvLabel({.fontSize = size,
                             .fontWeight = weight,
                             .letterSpacing = spacing,
                             .color = KvColor(color),
                             .maxLines = oneLine ? 1 : std::numeric_limits<int>::max()},
                            parent);
  return oneLine ? label : kvWrapping(label);
}

// A wrapped text whose lines stand `lineHeight` times its size apart, whatever the line spacing of
// the fonts that draw it (an Arabic text falls back on a taller face).
KvLabel* tourVoiceParagraph(QWidget* parent, double size, QColor color, double lineHeight) {
  return kvWrapping(new KvLabel({.fontSize = size,
                                 .color = KvColor(std::move(color)),
                                 .maxLines = std::numeric_limits<int>::max(),
                                 .lineHeight = lineHeight},
                                parent));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TourPanelButton

TourPanelButton::TourPanelButton(Props props, QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  KvSpinner::Props spinner;
  spinner.color = QColor(Qt::white);
  spinner.size = 20;
  spinner.strokeWidth = 2;
  _spinner = new KvSpinner(spinner, this);
  // A busy button stays enabled, so it keeps its focus, and drops the click here.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_props.busy) return;
    const std::function<void()> tap = _props.onTap;  // the tap may replace the props
    if (tap) tap();
  });
  // This comes after the spinner is made, because setProps() shows or hides it.
  setProps(std::move(props));
}

// The text, accessible name, font and spinner are derived from the props here, so a change has to
// come through this method. To alter one field, take a copy of props(), change it and pass it
// back; the tap callback then survives.
void TourPanelButton::setProps(Props props) {
  _props = std::move(props);
  setText(_props.label);
  setAccessibleName(_props.label);
  setFont(kv_paint::font(this, 14, 600));
  _spinner->setVisible(_props.busy);
  setProperty("busy", _props.busy);
  updateGeometry();
  update();
}

// The 36 is the inset of 18 on each side that paintEvent() leaves around the label: a text 80 wide
// asks for 116, or for kMinSide if that is larger.
QSize TourPanelButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return {std::max(kMinSide, metrics.horizontalAdvance(_props.label) + 36), kMinSide};
}

// Smaller than the hint, so buttons sharing a narrow row can shrink below their text's width.
QSize TourPanelButton::minimumSizeHint() const { return {kMinSide, kMinSide}; }

void TourPanelButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  const QSize side = _spinner->sizeHint();
  // The spinner is outside any layout and has to be centred by hand: one of 20 by 20 in a button
  // of 120 by 44 lands at (50, 12).
  _spinner->setGeometry(QRect(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side));
}

void TourPanelButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TourPanelButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void TourPanelButton::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  const QColor fill = _props.primary ? scheme.primary : scheme.surface;
  kv_paint::paintBox(p, box, kRadius, fill, _props.primary ? QColor(Qt::transparent) : scheme.outlineVariant,
                     _props.primary ? 0 : 1);
  // A press doubles the hover veil from 7 % to 14 %. A busy button shows neither, as a click on it
  // does nothing.
  if ((_hovered || isDown()) && !_props.busy) {
    QColor veil = _props.primary ? QColor(Qt::white) : scheme.onSurface;
    veil.setAlphaF(isDown() ? 0.14 : 0.07);
    kv_paint::paintBox(p, box, kRadius, veil, Qt::transparent, 0);
  }
  if (hasFocus() && !_props.busy) {
    QColor ring = _props.primary ? scheme.onSurface : scheme.primary;
    ring.setAlphaF(0.55);
    kv_paint::paintBox(p, box.adjusted(1, 1, -1, -1), kRadius - 1, Qt::transparent, ring, 2);
  }
  // While busy the spinner stands where the label would be, so the label is left out.
  if (_props.busy) return;
  p.setFont(font());
  p.setPen(_props.primary ? QColor(Qt::white) : scheme.onSurface);
  p.drawText(box.adjusted(18, 0, -18, 0), _props.label,
             kv_paint::lineOption(_props.label, layoutDirection(), Qt::AlignCenter));
}

// ---------------------------------------------------------------------------------------------
// TourVoicePanel

// Opens the enrolment page for the panel and clears its busy state when the page closes, whether it
// saved, was left or failed; a failure goes on unchanged.
class TourVoicePanelEnrollment {
 public:
  // Both arguments are copied into the coroutine's frame and stay valid across the wait. The panel
  // may be destroyed meanwhile, which empties the QPointer; the controller is a plain pointer and
  // has to outlive the task.
  static Task<void> run(QPointer<TourVoicePanel> panel, TourController* controller) {
    std::exception_ptr failure;
    try {
      Task<void> launching = controller->launchEnrollment(panel.data());
      co_await std::move(launching);
    } catch (...) {
      // The exception is kept and not handled here, so that the busy state is cleared on success
      // and failure alike before it goes on.
      failure = std::current_exception();
    }
    if (panel) panel->setBusy(false);
    if (failure) std::rethrow_exception(failure);
  }
};

// build() has to come first, since the entrance and rebuild() work on the card and its labels. A
// negative bottom inset counts as 0.
TourVoicePanel::TourVoicePanel(TourController& controller, bool compact, int bottomInset, QWidget* parent)
    : QWidget(parent), _controller(controller), _compact(compact), _bottomInset(std::max(0, bottomInset)) {
  setObjectName(QStringLiteral("tourVoicePanel"));
  // The panel lies over its whole area; only the card takes the pointer (the backdrop under it is
  // the layer's).
  setAttribute(Qt::WA_NoSystemBackground);
  build();
  connect(&_controller, &TourController::changed, this, &TourVoicePanel::rebuild);

  _entrance.setStartValue(0.0);
  _entrance.setEndValue(1.0);
  _entrance.setDuration(kEntranceMs);
  _entrance.setEasingCurve(kv_motion::ease());
  connect(&_entrance, &QVariantAnimation::valueChanged, this, [this] { applyEntrance(); });
  // The last value arrives while the animation still counts as running, so `finished` is needed as
  // well to drop the fade.
  connect(&_entrance, &QVariantAnimation::finished, this, [this] { applyEntrance(); });
  if (reduced_motion::enabled()) {
    // With reduced motion no fade is created, and entranceValue() then reports 1: the card stands
    // in its resting place from the start.
    _entrance.setCurrentTime(kEntranceMs);
  } else {
    _fade = new QGraphicsOpacityEffect(_card);
    _fade->setOpacity(0);
    _card->setGraphicsEffect(_fade);
    _entrance.start();
  }
  rebuild();
}

// Stopping comes first, while the card still exists for a slot that the stop may run.
TourVoicePanel::~TourVoicePanel() { _entrance.stop(); }

double TourVoicePanel::entranceValue() const {
  // When the animation isn't running, `_fade` tells the two cases apart: if it is there, the
  // entrance has yet to start (0); if not, it has ended or was skipped (1).
  if (_entrance.state() != QAbstractAnimation::Running) return _fade ? 0.0 : 1.0;
  return _entrance.currentValue().toDouble();
}

double TourVoicePanel::cardOpacity() const { return _fade ? _fade->opacity() : 1.0; }

// The fade has to go before relayout(): a stopped animation with a fade left reads as 0 and would
// put the card back at its lowest point.
void TourVoicePanel::applyEntrance() {
  if (_entrance.state() != QAbstractAnimation::Running && _fade) {
    // Ended: drawn whole from now on, without the effect's off-screen pass.
    _card->setGraphicsEffect(nullptr);
    // Qt deletes the replaced effect, so the pointer must not be used after the call above.
    _fade = nullptr;
  }
  if (_fade) _fade->setOpacity(entranceValue());
  relayout();
  update();
}

// Creates the widgets of both variants, with colours and sizes fixed for the panel's life. Labels
// and buttons stay without text until rebuild().
void TourVoicePanel::build() {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  const bool c = _compact;

  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("tourVoiceCard"));
  auto* cardLayout = new QVBoxLayout(_card);
  cardLayout->setSpacing(0);
  // The sheet adds the bottom inset to its own margin: an inset of 34 leaves 60 under the buttons.
  if (c) cardLayout->setContentsMargins(22, 14, 22, 26 + _bottomInset);
  else cardLayout->setContentsMargins(28, 26, 28, 22);

  _scroll = new QScrollArea(_card);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setAutoFillBackground(false);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  cardLayout->addWidget(_scroll);

  // The content has no parent yet because setWidget() takes ownership. Its layout is installed
  // before that call, as QScrollArea requires, and the background fill is switched off after it,
  // since the call switches it on.
  _content = new QWidget();
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _scroll->setWidget(_content);
  _content->setAutoFillBackground(false);  // the scroll area fills its widget; the card's surface shows through

  if (c) {
    _handle = new TourVoiceRoundedBox(scheme.outlineVariant, Qt::transparent, 2, _content);
    _handle->setObjectName(QStringLiteral("tourVoiceGrabHandle"));
    _handle->setFixedSize(40, 4);
    _column->addWidget(_handle, 0, Qt::AlignHCenter);
    _column->addSpacing(14);
  }

  _eyebrow = tourVoiceLabel(_content, 11, 700, 0.6, scheme.primary);
  _eyebrow->setObjectName(QStringLiteral("tourVoiceEyebrow"));
  _column->addWidget(_eyebrow);
  _column->addSpacing(5);

  _title = tourVoiceLabel(_content, c ? 19 : 21, 700, c ? -0.35 : -0.4, scheme.onSurface);
  _title->setObjectName(QStringLiteral("tourVoiceTitle"));
  _column->addWidget(_title);
  _column->addSpacing(c ? 7 : 8);

  _body = tourVoiceParagraph(_content, c ? 13 : 13.5, scheme.onSurfaceVariant, c ? 1.55 : 1.6);
  _body->setObjectName(QStringLiteral("tourVoiceBody"));
  _column->addWidget(_body);

  // Idle: the sample box.
  _sampleBox = new TourVoiceRoundedBox(scheme.surfaceContainerHighest, scheme.outlineVariant, 14, _content);
  _sampleBox->setObjectName(QStringLiteral("tourVoiceSample"));
  auto* sampleColumn = new QVBoxLayout(_sampleBox);
  sampleColumn->setContentsMargins(c ? 14 : 16, c ? 12 : 14, c ? 14 : 16, c ? 12 : 14);
  sampleColumn->setSpacing(6);
  _sampleCaption = tourVoiceLabel(_sampleBox, 11, 700, 0.6, scheme.onSurfaceVariant);
  _sample = tourVoiceParagraph(_sampleBox, c ? 13.5 : 14.5, scheme.onSurface, c ? 1.6 : 1.65);
  _sample->setObjectName(QStringLiteral("tourVoiceSampleSentence"));
  sampleColumn->addWidget(_sampleCaption);
  sampleColumn->addWidget(_sample);
  // This gap is a separate layout item and stays when the sample box is hidden; the status row's
  // top margin allows for it.
  _column->addSpacing(c ? 14 : 16);
  _column->addWidget(_sampleBox);

  // Enrolled or saved: the status row, 18 above and 6 below.
  _statusRow = new QWidget(_content);
  _statusRow->setObjectName(QStringLiteral("tourVoiceStatus"));
  auto* statusOuter = new QHBoxLayout(_statusRow);
  // The gap before the hidden sample box already gives 14 or 16, so the row adds the rest: 14 + 4
  // on the sheet or 16 + 2 on the card, 18 in both.
  statusOuter->setContentsMargins(0, 18 - (c ? 14 : 16), 0, 6);
  statusOuter->setSpacing(12);
  statusOuter->addStretch(1);
  statusOuter->addWidget(new GlyphView(kCheckCircle, scheme.secondary, 34, _statusRow), 0, Qt::AlignVCenter);
  auto* statusTexts = new QVBoxLayout();
  statusTexts->setSpacing(2);
  _statusTitle = tourVoiceLabel(_statusRow, 15, 700, 0, scheme.onSurface, true);
  _statusTitle->setObjectName(QStringLiteral("tourVoiceStatusTitle"));
  _statusNote = tourVoiceLabel(_statusRow, 12.5, 400, 0, scheme.onSurfaceVariant, true);
  statusTexts->addWidget(_statusTitle);
  statusTexts->addWidget(_statusNote);
  statusOuter->addLayout(statusTexts);
  statusOuter->addStretch(1);
  _column->addWidget(_statusRow);

  _column->addSpacing(16);
  _idleButtons = new QWidget(_content);
  auto* row = new QHBoxLayout(_idleButtons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // The callbacks hold a guarded pointer and not `this`: the button runs a copy of its callback,
  // which does nothing once the panel is gone.
  const QPointer<TourVoicePanel> guard(this);
  _skip = new TourPanelButton({{}, [guard] {
                                 if (guard) guard->_controller.skipVoice();
                               }},
                              _idleButtons);
  _skip->setObjectName(QStringLiteral("tourVoiceSkip"));
  _record = new TourPanelButton({{}, [guard] {
                                   if (guard) guard->recordNow();
                                 },
                                 true},
                                _idleButtons);
  _record->setObjectName(QStringLiteral("tourVoiceRecord"));
  // The stretch factors give recording slightly more room: a row of 230 loses 10 to the gap and
  // splits 220 into 100 and 120, if the buttons' minimum widths allow it.
  row->addWidget(_skip, 5);
  row->addWidget(_record, 6);
  _column->addWidget(_idleButtons);
  _finish = new TourPanelButton({{}, [guard] {
                                   if (guard) guard->_controller.finishVoice();
                                 },
                                 true},
                                _content);
  _finish->setObjectName(QStringLiteral("tourVoiceFinish"));
  _column->addWidget(_finish);
}

// Runs on each controller change and each flip of the busy flag. It reads the status and texts
// afresh and keeps no earlier state, so calling it again does no harm.
void TourVoicePanel::rebuild() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const TourVoiceStatus status = _controller.voiceStatus();
  const int total = _controller.totalSteps();
  // The voice step is always the last: its number is the number of steps.
  _eyebrow->setText(l10n.tour_voice_eyebrowOptional(total, total).toUpper());
  const QString step = QStringLiteral("voice");
  _title->setText(tourStepTitle(l10n, step));
  _body->setText(tourStepBody(l10n, step));
  _sampleCaption->setText(l10n.tour_voice_sampleCaption().toUpper());
  _sample->setText(l10n.tour_voice_quotedSample(l10n.tour_voice_sampleSentence()));
  // When idle this picks the "already set up" text, which doesn't show because the whole row is
  // hidden below.
  _statusTitle->setText(status == TourVoiceStatus::savedNow ? l10n.tour_voice_savedNow() : l10n.tour_voice_alreadySetUp());
  _statusNote->setText(l10n.tour_voice_manageInSettings());

  const bool idle = status == TourVoiceStatus::idle;
  _sampleBox->setVisible(idle);
  _statusRow->setVisible(!idle);
  _idleButtons->setVisible(idle);
  _finish->setVisible(!idle);

  // Each button gets an altered copy of its own props, which keeps the callback given in build().
  TourPanelButton::Props skip = _skip->props();
  skip.label = l10n.tour_voice_skipForNow();
  _skip->setProps(std::move(skip));
  TourPanelButton::Props record = _record->props();
  record.label = l10n.tour_voice_recordNow();
  // `_busy` is the state that counts; the button's flag is a copy renewed here, so a controller
  // change during the wait leaves the spinner on.
  record.busy = _busy;
  _record->setProps(std::move(record));
  TourPanelButton::Props finish = _finish->props();
  finish.label = l10n.tour_voice_finishTour();
  _finish->setProps(std::move(finish));
  // New texts and another variant change the content's height, so the card is sized and placed
  // again.
  relayout();
}

// The flag is set before the coroutine starts, so a second call during the wait returns at once
// and one enrolment page is opened at a time. The coroutine clears the flag if the panel still
// exists.
void TourVoicePanel::recordNow() {
  if (_busy) return;
  setBusy(true);
  detach(TourVoicePanelEnrollment::run(QPointer<TourVoicePanel>(this), &_controller), "tour: voice enrolment page");
}

void TourVoicePanel::setBusy(bool busy) {
  if (busy == _busy) return;
  _busy = busy;
  rebuild();
}

// Works out where the card lies once the entrance is over, without moving it. The sheet spans the
// full width at the bottom: in a panel 800 high, a content height of 500 below the cap puts its
// top at 300. The other form is centred inside the margins.
QRect TourVoicePanel::restingCardRect() const {
  const QMargins margins = _card->layout()->contentsMargins();
  const int maxHeight = int(std::floor(height() * kMaxHeightShare));
  if (_compact) {
    const int inner = std::max(0, width() - margins.left() - margins.right());
    // The height comes from the content's own column, because the scroll area in between doesn't
    // pass its content's full height on to the card's layout.
    const int wanted = _column->totalHeightForWidth(inner) + margins.top() + margins.bottom();
    const int h = std::min(wanted, maxHeight);
    return {0, height() - h, width(), h};
  }
  const QRect area = rect().marginsRemoved(QMargins(kMargin, kMargin, kMargin, kMargin));
  const int w = std::max(0, std::min(kMaxCardWidth, area.width()));
  const int inner = std::max(0, w - margins.left() - margins.right());
  const int wanted = _column->totalHeightForWidth(inner) + margins.top() + margins.bottom();
  // The lowest of three limits wins: the content, the share of the panel's height and the area
  // inside the margins. The floor of 0 covers a panel smaller than its margins.
  const int h = std::max(0, std::min({wanted, maxHeight, area.height()}));
  return {area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h};
}

// Places the card at its resting rectangle, shifted down by what is left of the entrance: a value
// of 0.25 leaves three quarters of kRiseDistance. Before build() has made the card it does
// nothing.
void TourVoicePanel::relayout() {
  if (!_card) return;
  const double rise = (1.0 - entranceValue()) * kRiseDistance;
  const QRect resting = restingCardRect();
  // The column scrolls only when the card is held below its content's height.
  const QMargins margins = _card->layout()->contentsMargins();
  const int inner = std::max(0, resting.width() - margins.left() - margins.right());
  // This repeats the height sum of restingCardRect(), so a card that got its wanted height
  // compares equal and doesn't scroll. The resting rectangle is used, so the entrance has no
  // effect on the choice.
  kv_page::scrollOnlyWhenHeld(_scroll, resting.height() < _column->totalHeightForWidth(inner) + margins.top() + margins.bottom());
  _card->setGeometry(resting.translated(0, int(std::lround(rise))));
  // The surface and shadow are painted by the panel at the card's geometry, so a moved card needs
  // a repaint of the panel too.
  update();
}

void TourVoicePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void TourVoicePanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  relayout();
}

void TourVoicePanel::paintEvent(QPaintEvent*) {
  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The fade effect covers the card's children but not what the panel paints, so the same opacity
  // is applied here to keep both in step.
  p.setOpacity(cardOpacity());
  const QRectF box(_card->geometry());
  const QColor shadow(0, 0, 0, int(255 * 0.35));
  if (_compact) {
    // Top corners rounded, bottom corners square: the sheet runs on past the bottom edge.
    const QRectF sheet = box.adjusted(0, 0, 0, 26);
    // The shadow is painted before the clip is set, because it spills over the card's edges.
    kv_paint::paintShadow(p, sheet, 26, shadow, QPointF(0, -20), 50);
    p.save();
    p.setClipRect(box);
    // The shape reaches 26 + 2 = 28 below the card and its lower corners curve within the last 26.
    // The clip therefore cuts it 2 above the curve: the sides stay straight and the bottom border
    // stays out of sight.
    kv_paint::paintBox(p, sheet.adjusted(0, 0, 0, 2), 26, scheme.surface, scheme.outlineVariant, 1);
    p.restore();
  } else {
    kv_paint::paintShadow(p, box, 22, shadow, QPointF(0, 30), 80);
    kv_paint::paintBox(p, box, 22, scheme.surface, scheme.outlineVariant, 1);
  }
}
