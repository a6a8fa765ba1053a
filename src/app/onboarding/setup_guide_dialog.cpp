/*
 * Draws the setup guide as a centred card in a modal overlay and keeps it in step with its
 * controller. Buttons call the controller or finish(); the controller's changed() leads to
 * refresh(), which renews texts and buttons, swaps the content only when the step differs, and
 * ends in placeCard(). The card's height is computed by hand from its parts, so the spacings in
 * the constructor and in placeCard() must agree. Closing goes through the overlay, whose signals
 * mark the guide completed, start the tour if asked for and end the awaiting task.
 */
#include "onboarding/setup_guide_dialog.h"

#include <QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "onboarding/setup_guide_service.h"
#include "onboarding/tour_controller.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/settings_kit/pill_button.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/reduced_motion.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

namespace {

constexpr SymbolIcon kGuideCloseIcon{0xE5CD};  // close
constexpr SymbolIcon kGuideTourIcon{0xEF75};   // tour
constexpr double kGuideCardRadius = 20;
constexpr int kGuidePadding = 24;
constexpr int kGuideSectionGap = 16;

// The card's surface: rounded, on the theme's raised surface inside a hairline.
class GuideCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const KvTokens& tokens = KvTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the middle of the 1 px line on pixel centres: on a card 500 px
    // wide the path runs from 0.5 to 499.5 and its stroke fills exactly the outermost pixels
    // instead of being cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kGuideCardRadius, kGuideCardRadius);
    p.fillPath(path, tokens.raisedSurface);
    p.setPen(QPen(tokens.line, 1));
    p.drawPath(path);
  }
};

// The scrolling area of the step's content: as high as its content wants, never higher than the
// card lets it be.
class GuideScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  bool hasHeightForWidth() const override { return true; }
  // Asks the step's content directly, because a plain scroll area does not report a height that
  // depends on its width. Content without such a height gives its size hint, and no content gives
  // 0.
  int heightForWidth(int width) const override {
    const QWidget* inner = widget();
    if (!inner) return 0;
    return inner->hasHeightForWidth() ? inner->heightForWidth(width) : inner->sizeHint().height();
  }
  QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), heightForWidth(viewport()->width())}; }
  // The small minimum lets the card's layout squeeze this area below its content's height, which
  // is when it scrolls.
  QSize minimumSizeHint() const override { return {0, 48}; }
};

// The leaving step's last picture, fading out over the new step during a change of step.
class GuideFadeCover : public QWidget {
 public:
  // Mouse events pass through the picture, so the new step can be used while the old one is still
  // fading.
  explicit GuideFadeCover(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  // Hides QWidget::show(), which is not virtual, so callers need a GuideFadeCover pointer to reach
  // it. Raising puts the picture above the scroll area, its sibling in the card.
  void show(const QPixmap& picture) {
    _picture = picture;
    _opacity = 1;
    QWidget::show();
    raise();
    update();
  }
  void setOpacity(double opacity) {
    _opacity = opacity;
    update();
  }
  void clear() {
    _picture = QPixmap();
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_picture.isNull()) return;
    QPainter p(this);
    p.setOpacity(_opacity);
    p.drawPixmap(0, 0, _picture);
  }

 private:
  QPixmap _picture;
  double _opacity = 1;
};

PillButton* guideButton(const char* name, PillVariant variant, QWidget* parent) {
  auto* button = new PillButton({.variant = variant}, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// The parameters are taken by value, so the coroutine owns them across the wait. A context that
// has gone gives nullopt, which the controller treats as nothing to store.
Task<std::optional<HealthFormTemplate>> openGuideFormBuilder(QPointer<QWidget> context, HealthFormTemplate formTemplate,
                                                            HealthFormBuilderPage::Options options) {
  if (!context) co_return std::nullopt;
  Task<std::optional<HealthFormTemplate>> showing =
      showHealthFormBuilderPage(context, std::move(formTemplate), std::move(options));
  std::optional<HealthFormTemplate> result = co_await std::move(showing);
  co_return result;
}

}  // namespace

// ---- SetupGuideProgressBar ----

SetupGuideProgressBar::SetupGuideProgressBar(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SetupGuideProgressBar::setProgress(int current, int total) {
  if (_current == current && _total == total) return;
  _current = current;
  _total = total;
  update();
}

// The current segment counts as reached: at index 1 of 4, segments 0 and 1 take the primary colour
// and 2 and 3 the line colour.
QColor SetupGuideProgressBar::segmentColor(int index) const {
  // The later segments in the kit's neutral line colour, which stands out from the card's surface.
  return index <= _current ? AppTheme::of(this).colorScheme.primary : KvTokens::of(this).line;
}

void SetupGuideProgressBar::paintEvent(QPaintEvent*) {
  // Without steps there is nothing to draw, and the width below would be divided by zero.
  if (_total <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // There is one gap fewer than segments. If the gap were 4 px, a bar of 412 px with 4 segments
  // would give (412 - 12) / 4 = 100 px each, starting at 0, 104, 208 and 312; from right to left
  // the first would start at 412 - 0 - 100 = 312.
  const double segment = (width() - double(kGap) * (_total - 1)) / _total;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < _total; ++i) {
    const double start = i * (segment + kGap);
    const double x = rtl ? width() - start - segment : start;
    p.setBrush(segmentColor(i));
    p.drawRoundedRect(QRectF(x, 0, segment, kHeight), kHeight / 2.0, kHeight / 2.0);
  }
}

// ---- SetupGuideDialog ----

SetupGuideDialog::SetupGuideDialog(Services services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)) {
  setObjectName(QStringLiteral("setupGuideDialog"));
  // Made before the widgets, whose buttons call it, and owned by the dialog as its child.
  _controller = new SetupGuideController(_services.guide, this);

  _card = new GuideCard(this);
  _card->setObjectName(QStringLiteral("setupGuideCard"));
  auto* column = new QVBoxLayout(_card);
  column->setContentsMargins(kGuidePadding, kGuidePadding, kGuidePadding, kGuidePadding);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  auto* heading = new QVBoxLayout();
  heading->setSpacing(4);
  _title = kvWrapping(new KvLabel({.fontSize = 20, .fontWeight = 600, .maxLines = 2}, _card));
  _title->setObjectName(QStringLiteral("setupGuideTitle"));
  _subtitle = kvWrapping(
      new KvLabel({.fontSize = 13.5, .color = &KvTokens::mutedText, .maxLines = 4, .lineHeight = 1.4}, _card));
  _subtitle->setObjectName(QStringLiteral("setupGuideSubtitle"));
  heading->addWidget(_title);
  heading->addWidget(_subtitle);
  header->addLayout(heading, 1);
  _close = new KvIconButton({.icon = kGuideCloseIcon, .onTap = [this] { finish(false); }}, _card);
  _close->setObjectName(QStringLiteral("setupGuideClose"));
  header->addWidget(_close, 0, Qt::AlignTop);
  column->addLayout(header);
  column->addSpacing(kGuideSectionGap);

  _counter = new KvLabel({.fontSize = 12, .fontWeight = 600, .color = &KvTokens::mutedText}, _card);
  _counter->setObjectName(QStringLiteral("setupGuideCounter"));
  column->addWidget(_counter);
  column->addSpacing(8);
  _progress = new SetupGuideProgressBar(_card);
  _progress->setObjectName(QStringLiteral("setupGuideProgress"));
  column->addWidget(_progress);
  column->addSpacing(kGuideSectionGap + 4);

  _scroll = new GuideScroll(_card);
  _scroll->setObjectName(QStringLiteral("setupGuideContent"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
  // The only item with a stretch factor, so it takes up what the fixed parts leave and gives way
  // first when the card is held below its natural height.
  column->addWidget(_scroll, 1);
  column->addSpacing(kGuideSectionGap + 4);

  auto* footer = new QHBoxLayout();
  footer->setSpacing(8);
  _back = guideButton("setupGuideBack", PillVariant::ghost, _card);
  _skip = guideButton("setupGuideSkip", PillVariant::ghost, _card);
  _continue = guideButton("setupGuideContinue", PillVariant::solid, _card);
  _finish = guideButton("setupGuideFinish", PillVariant::ghost, _card);
  _tour = guideButton("setupGuideTour", PillVariant::solid, _card);
  footer->addWidget(_back);
  footer->addStretch(1);
  for (PillButton* b : {_skip, _continue, _finish, _tour}) footer->addWidget(b);
  column->addLayout(footer);

  // Lies in the card but in no layout, so showStep() and placeCard() set its geometry by hand.
  _fadeCover = new GuideFadeCover(_card);
  _fadeCover->hide();
  _fade.setDuration(kFadeMs);
  _fade.setStartValue(1.0);
  _fade.setEndValue(0.0);
  connect(&_fade, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { static_cast<GuideFadeCover*>(_fadeCover)->setOpacity(v.toDouble()); });
  connect(&_fade, &QVariantAnimation::finished, this, [this] { static_cast<GuideFadeCover*>(_fadeCover)->clear(); });

  connect(_controller, &SetupGuideController::changed, this, &SetupGuideDialog::refresh);
  connect(_controller, &SetupGuideController::notice, this, [this](const QString& text) {
    if (SnackMessenger* messenger = SnackMessenger::of(this)) messenger->showSnackBar(text);
  });
  detach(_controller->loadHealthForms(), "setup guide: health forms");
  // Shows the first step without waiting for the health forms; their arrival comes as changed()
  // and leads here again.
  refresh();
}

// The fade's callbacks reach for the cover, so the animation is ended before the child widgets are
// destroyed.
SetupGuideDialog::~SetupGuideDialog() { _fade.stop(); }

// Runs on every changed(), so it must be harmless to repeat: it sets all texts and buttons from
// the controller's state and rebuilds the step's content only when the step itself is another one.
void SetupGuideDialog::refresh() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QList<SetupGuideStep> steps = _controller->steps();
  const int index = qBound(0, _controller->stepIndex(), int(steps.size()) - 1);
  const SetupGuideStep step = _controller->current();

  _title->setText(l10n.setup_guide_title());
  _subtitle->setText(l10n.setup_guide_subtitle());
  _close->setProps({.icon = kGuideCloseIcon, .onTap = [this] { finish(false); }, .tooltip = l10n.setup_guide_skipSetup()});
  _counter->setText(l10n.setup_guide_stepProgress(index + 1, int(steps.size())));
  _progress->setProgress(index, int(steps.size()));

  // The last step is recognised by its kind and not by its index, as the number of steps depends
  // on the mode. It swaps Skip and Continue for Finish and the tour.
  const bool last = step == SetupGuideStep::done;
  _back->setProps({.label = l10n.setup_guide_back(), .onPressed = [this] { _controller->goBack(); },
                   .variant = PillVariant::ghost});
  _skip->setProps({.label = l10n.setup_guide_skip(), .onPressed = [this] { _controller->goNext(); },
                   .variant = PillVariant::ghost});
  _continue->setProps({.label = l10n.setup_guide_continue(), .onPressed = [this] { _controller->goNext(); }});
  _finish->setProps({.label = l10n.setup_guide_finish(), .onPressed = [this] { finish(false); },
                     .variant = PillVariant::ghost});
  _tour->setProps({.label = l10n.setup_guide_takeTour(), .icon = kGuideTourIcon, .onPressed = [this] { finish(true); }});
  _back->setVisible(_controller->stepIndex() > 0);
  _skip->setVisible(!last);
  _continue->setVisible(!last);
  _finish->setVisible(last);
  _tour->setVisible(last);

  // At first _shownStep is empty, so the first step is always built, and without a fade because
  // there is nothing to fade from.
  if (_shownStep != step) {
    showStep(step, _shownStep.has_value());
  } else {
    applyPlanSwitch();
    applyHealthForm();
  }
  // Comes last, since the card's height depends on the texts and the content set above.
  placeCard();
}

void SetupGuideDialog::showStep(SetupGuideStep step, bool animate) {
  // The picture has to be grabbed while the old content is still in the scroll area. No fade runs
  // for the first step, under reduced motion or while the dialog is hidden.
  if (animate && _content && !reduced_motion::enabled() && isVisible()) {
    auto* cover = static_cast<GuideFadeCover*>(_fadeCover);
    cover->setGeometry(_scroll->geometry());
    cover->show(_scroll->grab());
    // Restarts a fade that is still running from full opacity. Stopping midway emits no
    // finished(), so the new picture is not cleared.
    _fade.stop();
    _fade.start();
  }
  // Must come before the old content is given up, because it still reads the result of the
  // microphone step.
  forgetStepViews();
  // takeWidget() hands the old content over to the caller, who has to delete it. This is deferred
  // because a handler of one of its widgets may still be running.
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  _content = buildStepContent(step);
  // Lets eventFilter() see when the content asks for a new layout, so that the card can follow its
  // height.
  _content->installEventFilter(this);
  _scroll->setWidget(_content);
  _content->setAutoFillBackground(false);  // the scroll area turns it on: the card shows through
  _scroll->verticalScrollBar()->setValue(0);
  _shownStep = step;
}

void SetupGuideDialog::forgetStepViews() {
  // The microphone step's controller goes with the step, so its result is kept here. The flag is
  // only ever set, so leaving a later, unfinished test does not take it back.
  if (_micTest && _micTest->controller().allPhasesDone()) _micTested = true;
  _planSwitch = nullptr;
  _modelCard = nullptr;
  _micTest = nullptr;
  _auditRow = nullptr;
  _formsSection = nullptr;
  _formsSpinner = nullptr;
  _formField = nullptr;
  _builderButton = nullptr;
  _doneLabels.clear();
  _doneMarks.clear();
  _formFieldOpen = false;
}

// The labels belong to the step's content and may have been deleted already; the guarded pointers
// that have become null are left out.
QList<KvLabel*> SetupGuideDialog::doneLabels() const {
  QList<KvLabel*> labels;
  for (const QPointer<KvLabel>& label : _doneLabels)
    if (label) labels << label;
  return labels;
}

void SetupGuideDialog::placeCard() {
  // Leaves kEdge free on both sides. If the edge were 24 and the greatest width 560, a window of
  // 1000 would give 560 and one of 400 would give 352; a window narrower than both edges gives 0.
  const int w = qMax(0, qMin(kMaxWidth, width() - 2 * kEdge));
  const int maxH = qMax(0, qMin(kMaxHeight, height() - 2 * kEdge));
  // The card's height at this width, from the heights its texts take there (nested box layouts keep
  // a height for width cached from before a text changed).
  const int inner = qMax(0, w - 2 * kGuidePadding);
  // The 12 is the header's spacing between heading and close button: an inner width of 512 and a
  // button of 32 leave 468 for the texts. The 4 added below is the spacing between title and
  // subtitle.
  const int headingWidth = qMax(0, inner - _close->sizeHint().width() - 12);
  const int header = qMax(_close->sizeHint().height(),
                          _title->heightForWidth(headingWidth) + 4 + _subtitle->heightForWidth(headingWidth));
  const int progress = _counter->heightForWidth(inner) + 8 + SetupGuideProgressBar::kHeight;
  int footer = 0;
  // Takes the tallest of all five buttons, hidden ones included, so the footer counts the same
  // height on each step.
  for (PillButton* b : {_back, _skip, _continue, _finish, _tour}) footer = qMax(footer, b->sizeHint().height());
  // The paddings and gaps add up to 48 + 16 + 20 + 20 = 104. With a header of 60, progress of 30,
  // content of 200 and footer of 36 the card wants 430; if only 400 are allowed, the content is
  // left with 170 and scrolls.
  const int natural = 2 * kGuidePadding + header + kGuideSectionGap + progress + kGuideSectionGap + 4 +
                      _scroll->heightForWidth(inner) + kGuideSectionGap + 4 + footer;
  const int h = qMin(maxH, natural);
  // The step's content scrolls only when the card is held below it.
  kv_page::scrollOnlyWhenHeld(_scroll, h < natural);
  // Drops the sizes the layout has cached, so the new geometry is shared out by the present texts.
  _card->layout()->invalidate();
  _card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
  if (_fadeCover->isVisible()) _fadeCover->setGeometry(_scroll->geometry());
}

void SetupGuideDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
}

void SetupGuideDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The bar mirrors its segments while painting, so a change of direction calls for a repaint.
  if (event->type() == QEvent::LayoutDirectionChange) _progress->update();
}

bool SetupGuideDialog::eventFilter(QObject* watched, QEvent* event) {
  // The content grew or shrank (a model list came in, the forms loaded): the card follows.
  if (watched == _content && event->type() == QEvent::LayoutRequest) {
    // Waits for the next turn of the event loop, so the card is not resized in the middle of
    // handling the content's layout request. With the dialog as context, the call is dropped if
    // the dialog goes first.
    QTimer::singleShot(0, this, [this] { placeCard(); });
  }
  return QWidget::eventFilter(watched, event);
}

void SetupGuideDialog::finish(bool withTour) {
  // Only the first call counts. The overlay may stay visible for its closing fade, and a second
  // press then must not close it again or start a second tour.
  if (_finishing) return;
  _finishing = true;
  _formFieldOpen = false;
  std::function<void()> startTour;
  if (withTour) {
    startTour = _services.startTour ? _services.startTour : [] { TourController::instance().startTour(); };
  }
  auto* overlay = qobject_cast<ModalOverlay*>(parentWidget());
  if (startTour) {
    // The tour starts on the turn after the dialog has gone.
    QObject* goes = overlay ? static_cast<QObject*>(overlay) : this;
    // Connected before closing, with the application as context, because the dialog itself no
    // longer exists when the tour starts. The function is captured by value for the same reason.
    connect(goes, &QObject::destroyed, qApp, [startTour] { QTimer::singleShot(0, qApp, startTour); });
  }
  // Without an overlay as parent, the dialog has nobody to close it and deletes itself.
  if (overlay) overlay->close();
  else deleteLater();
}

void SetupGuideDialog::openFormBuilder() {
  // The builder may outlast the dialog, so the callback carries a guarded pointer and its own copy
  // of the options instead of this.
  QPointer<QWidget> context(this);
  HealthFormBuilderPage::Options options = _services.builder;
  SetupGuideController::OpenFormBuilder open = [context, options](HealthFormTemplate formTemplate) {
    return openGuideFormBuilder(context, std::move(formTemplate), options);
  };
  detach(_controller->openFormBuilder(std::move(open)), "setup guide: form builder");
}

// ---- Opening ----

SetupGuideDialog* openSetupGuideDialog(QWidget* context, SetupGuideDialog::Services services, SetupGuideService* guide) {
  SetupGuideService* service = guide ? guide : &SetupGuideService::instance();
  // Marked on opening, apart from the completion, which is recorded only once the overlay closes
  // or goes.
  service->markShownThisSession();
  ModalOverlay::Options look;
  look.barrierLabel = QStringLiteral("setup-guide");
  look.barrierDismissible = false;
  look.transitionMs = 200;
  SetupGuideDialog* dialog = nullptr;
  // The callback captures local variables by reference and fills in dialog, so it has to run
  // before open() returns.
  ModalOverlay* overlay = ModalOverlay::open(context, look, [&](QWidget* parent) {
    dialog = new SetupGuideDialog(std::move(services), parent);
    return dialog;
  });
  overlay->setObjectName(QString::fromLatin1(SetupGuideDialog::kOverlayName));
  // Closed after its fade, or gone with its window without closing: the guide counts as completed.
  auto completed = std::make_shared<bool>(false);
  auto complete = [service, completed] {
    if (std::exchange(*completed, true)) return;
    service->markCompleted();
  };
  QObject::connect(overlay, &ModalOverlay::closed, overlay, complete);
  // Has no context object, since the overlay is the one being destroyed. The service is held as a
  // plain pointer and must outlive the overlay.
  QObject::connect(overlay, &QObject::destroyed, complete);
  return dialog;
}

// Turns the dialog's end into something awaitable: the future is finished when the dialog's parent
// is destroyed, so the caller resumes after the closing fade and not at the press of a button. The
// promise is shared with the connected callback, which keeps it alive until then.
Task<void> showSetupGuideDialog(QWidget* context, SetupGuideDialog::Services services, SetupGuideService* guide) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> closed = promise->future();
  SetupGuideDialog* dialog = openSetupGuideDialog(context, std::move(services), guide);
  auto finishOnce = [promise] {
    if (!promise->future().isFinished()) promise->finish();
  };
  QObject* overlay = dialog->parentWidget();
  QObject::connect(overlay, &QObject::destroyed, finishOnce);
  co_await closed;
}

Task<void> showSetupGuideDialog(QWidget* context) {
  // Empty services and a null guide select the defaults, among them SetupGuideService::instance().
  Task<void> showing = showSetupGuideDialog(context, SetupGuideDialog::Services{}, nullptr);
  co_await std::move(showing);
}
