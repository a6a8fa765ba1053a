/*
 * Shows the answer to one question about the clinic's figures as a loading line, an error or a
 * chart, and lets the user switch mode, save or ask again. The controller owns the run and its
 * state; the sheet hands it the inputs, then rereads it on every changed signal and refreshes
 * header, chips, content and pills. Taps go back to the controller as detached tasks, which can
 * finish after the sheet has closed, so their callbacks hold a QPointer to the sheet and test it
 * before use.
 */
#include "analytics/views/analytics_ai_result_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "analytics/views/analytics_bottom_sheet.h"
#include "analytics/views/analytics_cards.h"
#include "analytics/views/analytics_chart_renderer.h"
#include "analytics/views/analytics_controls.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_eyebrow.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_paint.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

namespace {

constexpr int kBadgeSide = 40;

// The sparkle on the accent tint in a rounded square.
class SparkleBadge : public QWidget {
 public:
  explicit SparkleBadge(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(kBadgeSide, kBadgeSide); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
    kv_paint::paintBox(p, QRectF(rect()), 12, t.accentTint, Qt::transparent, 0);
    // Centres the sign in the badge: (40 - 22) / 2 = 9 pixels on each side.
    const double side = 22;
    material_symbols::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                            AnalyticsAiResultSheet::kSparkleIcon, t.accent, layoutDirection());
  }
};

// The error sign in the accent red.
class ErrorSign : public QWidget {
 public:
  explicit ErrorSign(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(22, 22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    material_symbols::paint(p, QRectF(rect()), AnalyticsAiResultSheet::kErrorIcon,
                            AnalyticsDashboardTheme::of(this).accent, layoutDirection());
  }
};

}  // namespace

AnalyticsAiResultSheet::AnalyticsAiResultSheet(AnalyticsAiResultSheetProps props, QWidget* parent)
    : QWidget(parent) {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // Becomes null when the sheet is destroyed, so callbacks that outlive it can tell; a captured
  // this could not.
  const QPointer<AnalyticsAiResultSheet> self(this);

  AnalyticsAiResultInputs inputs;
  // Copied, not moved like the callbacks below, because the question label further down still
  // reads it from props.
  inputs.question = props.question;
  inputs.cloudQuery = std::move(props.cloudQuery);
  inputs.saveReport = std::move(props.saveReport);
  // Without an agent agentRun stays empty. The lambda keeps its own copy of the agent pointer,
  // since props ends with the constructor.
  if (props.agent) {
    inputs.agentRun = [agent = props.agent](QString question, ReportAgentContext context,
                                            GemmaReportAgent::StageCallback onStage,
                                            GemmaReportAgent::AbortCheck shouldAbort) {
      return agent->run(std::move(question), std::move(context), std::move(onStage), std::move(shouldAbort));
    };
  }
  inputs.contextBuilder = std::move(props.contextBuilder);
  inputs.isAvailable = std::move(props.isAvailable);
  inputs.preferOnDevice = props.preferOnDevice;
  // The null test must come first, as isMounted() may be called just on a living sheet. A sheet
  // whose overlay is closing also counts as gone, although the widget still exists.
  inputs.sheetGone = [self] { return !self || !self->isMounted(); };
  _controller = std::make_unique<AnalyticsAiResultController>(std::move(inputs));

  // ---- header ----
  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  header->addWidget(new SparkleBadge(), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(4);
  titles->addWidget(new KvEyebrow({.text = l10n.analytics_aiYourQuestion()}));
  _question = kvWrapping(new KvLabel(
      {.text = props.question, .fontSize = 16, .fontWeight = 700, .color = &KvTokens::text, .maxLines = 4}));
  titles->addWidget(_question);
  header->addLayout(titles, 1);
  // Has no tap action yet; _refreshHeader adds it once there is a result to save.
  _star = new AnalyticsSquareIconButton({{}, kStarIcon, AnalyticsDashboardTheme::of(this).warning, false});
  header->addWidget(_star, 0, Qt::AlignTop);

  // ---- mode chips ----
  _chips = new QWidget();
  auto* chipRow = new QHBoxLayout(_chips);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(8);
  _onDeviceChip = new AnalyticsModeChip({kPhoneIcon, l10n.analytics_aiOnDevice(), false, [self] {
    if (self) detach(self->_controller->setMode(true), "AI sheet: on-device mode");
  }});
  _cloudChip = new AnalyticsModeChip({kCloudIcon, l10n.analytics_aiCloud(), false, [self] {
    if (self) detach(self->_controller->setMode(false), "AI sheet: cloud mode");
  }});
  chipRow->addWidget(_onDeviceChip);
  chipRow->addWidget(_cloudChip);
  chipRow->addStretch(1);
  // Stays hidden until _refreshChips finds that the on-device mode is available; without it there
  // is nothing to choose between.
  _chips->hide();

  // ---- the card ----
  _content = new QWidget();
  _contentColumn = new QVBoxLayout(_content);
  _contentColumn->setContentsMargins(0, 0, 0, 0);
  _contentColumn->setSpacing(0);
  auto* card = new AnalyticsSurfaceCard(_content, {});
  auto* cardHolder = new QWidget();
  auto* holderColumn = new QVBoxLayout(cardHolder);
  holderColumn->setContentsMargins(0, 0, 0, 0);
  holderColumn->addWidget(card);
  // The stretch takes up spare height, so a short card stays at the top at its own height instead
  // of being pulled tall.
  holderColumn->addStretch(1);

  // ---- pills ----
  auto* pills = new QHBoxLayout();
  pills->setSpacing(12);
  // The three pills start without actions, which _refreshPills sets from the controller's state.
  _save = new AnalyticsActionPill({kStarIcon, l10n.analytics_aiSave(), true, {}});
  _share = new AnalyticsActionPill({kShareIcon, l10n.analytics_aiShare(), false, {}});
  _redo = new AnalyticsActionPill({kRedoIcon, l10n.analytics_aiRedo(), false, {}});
  pills->addWidget(_save, 1);
  pills->addWidget(_share, 1);
  pills->addWidget(_redo, 1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 8, 24, 24);
  outer->setSpacing(16);
  outer->addLayout(header);
  outer->addWidget(_chips);
  // The one part with a stretch factor: it takes the remaining height and scrolls, while header,
  // chips and pills keep their places.
  outer->addWidget(new AnalyticsSheetScrollPart(cardHolder), 1);
  outer->addLayout(pills);

  // The order matters: the first refresh draws the controller's starting state, and the connection
  // is made before initialize() so that no change made during the start is missed.
  _handleControllerChanged();
  connect(_controller.get(), &AnalyticsAiResultController::changed, this,
          &AnalyticsAiResultSheet::_handleControllerChanged);
  detach(_controller->initialize(), "AI sheet: start");
}

AnalyticsAiResultSheet::~AnalyticsAiResultSheet() {
  // Disconnected first, so that a changed signal raised by dispose() cannot rebuild views in a
  // sheet that is being destroyed. dispose() comes before the controller is freed.
  disconnect(_controller.get(), nullptr, this, nullptr);
  _controller->dispose();
  _controller.reset();
}

ModalOverlay* AnalyticsAiResultSheet::open(QWidget* context, AnalyticsAiResultSheetProps props) {
  // The builder moves from props through a reference, so it must run at most once and before this
  // function returns.
  ModalOverlay* overlay = showAnalyticsBottomSheet(
      context, [&props](QWidget* parent) { return new AnalyticsAiResultSheet(std::move(props), parent); });
  if (overlay) overlay->setObjectName(QString::fromLatin1(kOverlayName));
  return overlay;
}

// The nearest ModalOverlay above the sheet decides. A sheet placed in a plain widget, with no
// overlay above it, counts as mounted.
bool AnalyticsAiResultSheet::isMounted() const {
  for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (const auto* overlay = qobject_cast<const ModalOverlay*>(w)) return !overlay->isClosing();
  }
  return true;
}

// The label texts are empty while their view is not on show, because _clearContent resets the
// pointers.
QString AnalyticsAiResultSheet::loadingText() const { return _loadingLabel ? _loadingLabel->text() : QString(); }
QString AnalyticsAiResultSheet::errorText() const { return _errorLabel ? _errorLabel->text() : QString(); }
QString AnalyticsAiResultSheet::resultTitle() const { return _resultTitle; }
QString AnalyticsAiResultSheet::resultCaption() const { return _resultCaption; }
QString AnalyticsAiResultSheet::explanationText() const { return _explanation ? _explanation->text() : QString(); }

// The signal carries no details, so every part is read afresh from the controller.
void AnalyticsAiResultSheet::_handleControllerChanged() {
  _refreshHeader();
  _refreshChips();
  _refreshContent();
  _refreshPills();
}

void AnalyticsAiResultSheet::_refreshHeader() {
  const AnalyticsAiResultController& c = *_controller;
  const bool hasResult = !c.loading() && !c.error() && c.result();
  std::function<void()> onTap;
  // Capturing this is enough here: the star is a child of the sheet and is destroyed with it.
  if (hasResult) onTap = [this] { _startSave(); };
  _star->setProps({std::move(onTap), kStarIcon, AnalyticsDashboardTheme::of(this).warning, c.saved()});
}

void AnalyticsAiResultSheet::_refreshChips() {
  const AnalyticsAiResultController& c = *_controller;
  _chips->setVisible(c.onDeviceAvailable());
  // Starts from the chip's present props so that its icon, label and tap action are kept and just
  // the selection changes. The two chips get opposite values, so exactly one is selected.
  AnalyticsModeChip::Props onDevice = _onDeviceChip->props();
  onDevice.selected = c.onDevice();
  _onDeviceChip->setProps(std::move(onDevice));
  AnalyticsModeChip::Props cloud = _cloudChip->props();
  cloud.selected = !c.onDevice();
  _cloudChip->setProps(std::move(cloud));
}

void AnalyticsAiResultSheet::_refreshContent() {
  const AnalyticsAiResultController& c = *_controller;
  // Loading wins over an error and an error over a result, so whatever is left from an earlier run
  // stays out of sight during a new one.
  const Shown wanted = c.loading() ? Shown::loading
                       : c.error() ? Shown::error
                       : c.result() ? Shown::result
                                    : Shown::nothing;
  if (wanted == _shown) {
    // An error or an answer changes only through a new run, which shows the loading view first.
    if (wanted == Shown::loading) {
      const AppLocalizations& l10n = l10n::catalogueFor(this);
      // A stage text is shown just in the on-device mode; otherwise, or before the first stage,
      // the general text stands in. _buildLoading makes the same choice, so change both together.
      _loadingLabel->setText(c.onDevice() && c.stage() ? *c.stage() : l10n.analytics_aiAnalyzing());
    }
    return;
  }
  // Must come before the build step, which sets the very pointers that clearing resets.
  _clearContent();
  _shown = wanted;
  switch (wanted) {
    case Shown::loading:
      _buildLoading();
      break;
    case Shown::error:
      _buildError();
      break;
    case Shown::result:
      _buildResult();
      break;
    case Shown::nothing:
      break;
  }
  updateGeometry();
}

void AnalyticsAiResultSheet::_refreshPills() {
  const AnalyticsAiResultController& c = *_controller;
  const bool hasResult = !c.loading() && !c.error() && c.result();
  AnalyticsActionPill::Props save = _save->props();
  save.onTap = hasResult ? std::function<void()>([this] { _startSave(); }) : std::function<void()>();
  _save->setProps(std::move(save));
  AnalyticsActionPill::Props share = _share->props();
  share.onTap = hasResult ? std::function<void()>([this] { _closeSheet(); }) : std::function<void()>();
  _share->setProps(std::move(share));
  AnalyticsActionPill::Props redo = _redo->props();
  const QPointer<AnalyticsAiResultSheet> self(this);
  // Asking again needs no result, so it is offered after an error too; it is withheld during a run
  // so that a second tap cannot start another.
  redo.onTap = c.loading() ? std::function<void()>() : std::function<void()>([self] {
    if (self) detach(self->_controller->runQuery(), "AI sheet: redo");
  });
  _redo->setProps(std::move(redo));
}

void AnalyticsAiResultSheet::_clearContent() {
  // takeAt hands over the layout item but not its widget, so each is deleted separately. A nested
  // layout is itself the item: its widgets and inner items go first, then the layout with the last
  // delete. A spacer has neither and is just deleted.
  while (QLayoutItem* item = _contentColumn->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    }
    delete item;
  }
  // These would otherwise point at deleted widgets, which the text getters and the loading refresh
  // would then read.
  _loadingLabel = nullptr;
  _errorLabel = nullptr;
  _resultTitle.clear();
  _resultCaption.clear();
  _chart = nullptr;
  _divider = nullptr;
  _explanation = nullptr;
}

void AnalyticsAiResultSheet::_buildLoading() {
  const AnalyticsAiResultController& c = *_controller;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  auto* row = new QWidget(_content);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  line->setSpacing(12);
  line->addWidget(new KvSpinner({.color = &KvTokens::accent, .size = 18, .strokeWidth = 2}), 0, Qt::AlignVCenter);
  _loadingLabel = kvWrapping(new KvLabel({.text = c.onDevice() && c.stage() ? *c.stage() : l10n.analytics_aiAnalyzing(),
                                        .fontSize = 14,
                                        .color = &KvTokens::mutedText,
                                        .maxLines = 3}));
  line->addWidget(_loadingLabel, 1, Qt::AlignVCenter);
  _contentColumn->addWidget(row);
}

void AnalyticsAiResultSheet::_buildError() {
  auto* row = new QWidget(_content);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(new ErrorSign(), 0, Qt::AlignTop);
  _errorLabel = kvWrapping(new KvLabel({.text = _controller->error().value_or(QString()),
                                      .fontSize = 14,
                                      .color = &KvTokens::text,
                                      .maxLines = 12,
                                      .lineHeight = 1.4}));
  line->addWidget(_errorLabel, 1);
  _contentColumn->addWidget(row);
}

void AnalyticsAiResultSheet::_buildResult() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // Needs a result to be present; _refreshContent calls this just after finding one.
  const AiChartSpec& answer = *_controller->result();
  // An answer without a title is headed by the question itself.
  _resultTitle = answer.title.isEmpty() ? _controller->question() : answer.title;
  _resultCaption = l10n.analytics_aiLast30Days();
  _contentColumn->addWidget(new AnalyticsCardHeader({_resultTitle, _resultCaption, false}, _content));
  _chart = new AnalyticsChartRenderer(answer, _content);
  _contentColumn->addWidget(_chart);
  // An absent and an empty explanation are treated alike: neither divider nor text is added, and
  // the pointers stay null.
  const QString explanation = answer.explanation.value_or(QString());
  if (!explanation.isEmpty()) {
    _contentColumn->addSpacing(16);
    _divider = new AnalyticsDashedDivider(_content);
    _contentColumn->addWidget(_divider);
    _contentColumn->addSpacing(16);
    _explanation = kvWrapping(new KvLabel({.text = explanation,
                                         .fontSize = 14,
                                         .color = &KvTokens::text,
                                         .maxLines = 400,
                                         .lineHeight = 1.5},
                                        _content));
    _contentColumn->addWidget(_explanation);
  }
}

// Tap actions are plain functions that cannot await, so the coroutine is detached here.
void AnalyticsAiResultSheet::_startSave() { detach(_toggleSave(), "AI sheet: save"); }

Task<void> AnalyticsAiResultSheet::_toggleSave() {
  // Taken before the first suspension, because the sheet may be destroyed while the save is
  // running.
  const QPointer<AnalyticsAiResultSheet> self(this);
  Task<AnalyticsAiSaveOutcome> saving = _controller->toggleSave();
  const AnalyticsAiSaveOutcome outcome = co_await std::move(saving);
  // From here on just self is used, never this, until the sheet is known to exist. If it is gone
  // or closing, the outcome is dropped without a message.
  if (!self || !self->isMounted()) co_return;
  const AppLocalizations& l10n = l10n::catalogueFor(self);
  switch (outcome.status) {
    // Nothing was saved and nothing went wrong, so no message appears.
    case AnalyticsAiSaveStatus::skipped:
      break;
    case AnalyticsAiSaveStatus::saved:
      app_messenger::showAppSnack(self, l10n.analytics_aiReportSaved());
      break;
    case AnalyticsAiSaveStatus::failed:
      app_messenger::showAppSnack(self, l10n.analytics_aiCouldNotSave(outcome.error.value_or(QString())));
      break;
  }
}

void AnalyticsAiResultSheet::_closeSheet() {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* overlay = qobject_cast<ModalOverlay*>(w)) {
      overlay->close();
      // Stops at the nearest overlay; walking on would also close one further out. Without an
      // overlay the call does nothing.
      return;
    }
  }
}
