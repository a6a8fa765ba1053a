/*
 * Shows voice enrollment as a page with a fixed title bar and one step view below it. The
 * controller holds the state: its changed signal makes rebuild throw the current view away and
 * buildStep create the one for the current step, whose callbacks call the controller again.
 * Leaving the page goes through closeRequested, which carries whether enrollment was completed.
 * The static open puts the page in an overlay and turns that signal, or the end of the overlay,
 * into one awaited result.
 */
#include "recording/views/voice_enrollment_page.h"

#include <QFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPromise>
#include <QCoroFuture>
#include <QVBoxLayout>

#include "recording/views/voice_enrollment_steps.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/theme/symbol_icons.h"

// A null controller is replaced by a default one, so `_controller` is set for the page's whole
// life. The call in open relies on this when it has no factory.
VoiceEnrollmentPage::VoiceEnrollmentPage(std::unique_ptr<VoiceEnrollmentController> controller, QWidget* parent)
    : QWidget(parent),
      _controller(controller ? std::move(controller) : std::make_unique<VoiceEnrollmentController>()) {
  setObjectName(QStringLiteral("voiceEnrollmentPage"));
  const AppLocalizations& l10n = l10n::catalogueFor(parent ? parent : this);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  auto* bar = new QWidget(this);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 10, 12, 10);
  barRow->setSpacing(8);
  auto* back = new KvIconButton({.icon = kBackIcon, .onTap = [this] { Q_EMIT closeRequested(false); }}, bar);
  back->setObjectName(QStringLiteral("enrollmentBack"));
  barRow->addWidget(back);
  _title = new KvLabel({.text = l10n.voice_enrollment_pageTitle(), .fontSize = 18, .fontWeight = 600}, bar);
  barRow->addWidget(_title, 1);
  _column->addWidget(bar);
  connect(_controller.get(), &VoiceEnrollmentController::changed, this, &VoiceEnrollmentPage::rebuild);
  // The first view is built by hand, since no change has been signalled yet.
  rebuild();
}

VoiceEnrollmentPage::~VoiceEnrollmentPage() { _controller->dispose(); }

// The overlay that open creates has a transparent barrier, so the page paints its own background.
void VoiceEnrollmentPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppTheme::of(this).colorScheme.surface);
}

// `takeIndex` counts from 0 and the title from 1: index 0 is titled as take 1. Indexes 0 to 2 have
// a sentence to read, any other asks for free speech, and only index 1 brings a tip. When
// verifying, the index is ignored.
VoiceEnrollmentPage::TakeTexts VoiceEnrollmentPage::takeTexts(int takeIndex, bool verifying,
                                                              const AppLocalizations& l10n) {
  if (verifying)
    return {l10n.voice_enrollment_verifyTitle(), l10n.voice_enrollment_verifyInstruction(),
            l10n.voice_enrollment_verifySentence(), std::nullopt};
  const QString title = l10n.voice_enrollment_takeTitle(takeIndex + 1);
  switch (takeIndex) {
    case 0: return {title, l10n.voice_enrollment_readAloud(), l10n.voice_enrollment_sentence1(), std::nullopt};
    case 1:
      return {title, l10n.voice_enrollment_readAloud(), l10n.voice_enrollment_sentence2(), l10n.voice_enrollment_maskTip()};
    case 2: return {title, l10n.voice_enrollment_readAloud(), l10n.voice_enrollment_sentence3(), std::nullopt};
    default: return {title, l10n.voice_enrollment_freeSpeech(), l10n.voice_enrollment_workdayPrompt(), std::nullopt};
  }
}

// Replaces the whole view on each change, so nothing kept only in a step view survives; what has
// to last belongs in the controller.
void VoiceEnrollmentPage::rebuild() {
  // The old view may be the sender of the action that changed the state: it goes on the next turn.
  if (_stepView) {
    // deleteLater leaves the old view alive for a while, so it is hidden and taken out of the
    // layout first, or both views would share the space.
    _stepView->hide();
    _column->removeWidget(_stepView);
    _stepView->deleteLater();
  }
  _stepView = buildStep();
  _column->addWidget(_stepView, 1);
}

// Returns a new widget owned by the page. The callbacks hold a bare controller pointer, which
// relies on the page owning the controller.
QWidget* VoiceEnrollmentPage::buildStep() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  VoiceEnrollmentController* c = _controller.get();
  const std::optional<QString> error =
      c->error() ? std::optional<QString>(enrollmentErrorText(*c->error(), l10n)) : std::nullopt;
  switch (c->step()) {
    case EnrollmentStep::consent:
      // `retry` is set only when the error is a failed model download; other errors are shown
      // without it. The consent task is handed to detach because a click callback cannot await it.
      return new VoiceEnrollmentConsentStep(
          {.cloudBackup = c->cloudBackup(),
           .error = error,
           .retry = c->error() && c->error()->kind == EnrollmentError::Kind::modelDownload,
           .onBackupChanged = [c](bool on) { c->setCloudBackup(on); },
           .onConsent = [c] { detach(c->onConsent(), "voice enrollment: consent"); },
           .onCancel = [this] { Q_EMIT closeRequested(false); }},
          this);
    case EnrollmentStep::preparing:
      return new VoiceEnrollmentPreparingStep(c->modelDownloadBytes(), c->downloadProgress(), this);
    case EnrollmentStep::take:
    case EnrollmentStep::verify: {
      // Takes and the verification share one view; the flag only selects the texts.
      const TakeTexts texts = takeTexts(c->takeIndex(), c->step() == EnrollmentStep::verify, l10n);
      // `progress` is an address inside the controller's recorder, not a copy, so the view must
      // not use it once the controller is gone.
      return new VoiceEnrollmentTakeStep({.title = texts.title,
                                          .instruction = texts.instruction,
                                          .prompt = texts.prompt,
                                          .tip = texts.tip,
                                          .targetSeconds = c->targetSeconds(),
                                          .recording = c->isRecording(),
                                          .error = error,
                                          .progress = &c->recorder().progress,
                                          .onStart = [c] { detach(c->startTake(), "voice enrollment: record"); },
                                          .onFinish = [c] { detach(c->finishTake(), "voice enrollment: done"); },
                                          .onRedo = [c] { detach(c->redoTake(), "voice enrollment: redo"); }},
                                         this);
    }
    case EnrollmentStep::building: return new VoiceEnrollmentBuildingStep(this);
    case EnrollmentStep::done:
      // The only place that reports completion with true; the back button and the consent step's
      // cancel report false.
      return new VoiceEnrollmentDoneStep(c->verifyScore(), c->suggestedThreshold(),
                                         [this] { Q_EMIT closeRequested(true); }, this);
  }
  // Reached only by a step value outside the cases above; an empty widget spares rebuild a null
  // pointer.
  return new QWidget(this);
}

// Completes with true when enrollment was finished and with no value in every other case; false is
// not used as a result.
Task<std::optional<bool>> VoiceEnrollmentPage::open(QWidget* anchor, ControllerFactory factory) {
  // QPromise cannot be copied, so the copies of `settle` held by the two connections share one
  // through this pointer.
  auto promise = std::make_shared<QPromise<std::optional<bool>>>();
  QFuture<std::optional<bool>> future = promise->future();
  promise->start();
  const auto settle = [promise](std::optional<bool> result) {
    // The first result wins. After a completed enrollment the overlay's destruction calls this
    // again with no value, and that call must change nothing.
    if (promise->future().isFinished()) return;
    promise->addResult(result);
    promise->finish();
  };
  ModalOverlay::Options options;
  options.barrierColor = Qt::transparent;
  options.transitionMs = 160;
  QPointer<VoiceEnrollmentPage> page;
  // `page` and `factory` are captured by reference and `page` is used right after this call, so
  // the builder has to run before open returns.
  ModalOverlay* overlay = ModalOverlay::open(anchor, options, [&page, &factory](QWidget* parent) -> QWidget* {
    page = new VoiceEnrollmentPage(factory ? factory() : nullptr, parent);
    return page;
  });
  overlay->setObjectName(QStringLiteral("voiceEnrollmentOverlay"));
  QObject::connect(page, &VoiceEnrollmentPage::closeRequested, overlay, [settle, overlay](bool completed) {
    // Settled before closing, because destroying the overlay settles with no value and would
    // otherwise be able to get in first.
    settle(completed ? std::optional<bool>(true) : std::nullopt);
    overlay->close();
  });
  // Covers an overlay that goes away without closeRequested; the awaiting caller would otherwise
  // never resume.
  QObject::connect(overlay, &QObject::destroyed, [settle] { settle(std::nullopt); });
  std::optional<bool> result = co_await future;
  co_return result;
}
