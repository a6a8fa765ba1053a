/*
 * Joins the Home tab's controller to its layout. On each change of the controller the page builds
 * a whole new set of props and hands it to the layout, so the layout keeps no link to the
 * controller. What the user does comes back through the callbacks in those props, each behind a
 * weak pointer. Notices of the controller become snack bars, and the page lends it a dialog for
 * the consent notice unless the caller supplied one.
 */
#include "shell/dashboard_page.h"

#include <QPointer>
#include <QVBoxLayout>

#include "shell/shell_log.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/after_next_frame.h"
#include "ui/widgets/app_messenger.h"

DashboardPage::DashboardPage(Services services, std::function<void(const QString&)> onNavigate, QWidget* parent)
    : QWidget(parent), _onNavigate(std::move(onNavigate)) {
  setObjectName(QStringLiteral("dashboard_page"));
  // Filled in before the services are moved into the controller below. The weak pointer is read
  // only before the wait on the dialog: captures of a coroutine lambda live in the closure, not in
  // the coroutine's frame.
  if (!services.controller.showConsentNotice) {
    services.controller.showConsentNotice = [guard = QPointer<DashboardPage>(this)]() -> Task<void> {
      if (!guard) co_return;
      Task<void> showing = guard->showConsentNotice();
      co_await std::move(showing);
    };
  }
  // Set before the two calls that read it: the scheduling just below and apply() at the end.
  _processQueue = services.processQueue ? std::move(*services.processQueue) : DashboardProcessQueueActions::service();
  // The controller does not exist yet at this point; the scheduled callback reads it only after
  // the next frame, when the constructor is done.
  scheduleProcessQueueAutoRun();
  _controller = new DashboardController(std::move(services.controller), this);
  _home = new DashboardDesktopHome(std::move(services.layout));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new KvPageBody(_home, this));
  connect(_controller, &DashboardController::changed, this, &DashboardPage::apply);
  connect(_controller, &DashboardController::notice, this, &DashboardPage::showNotice);
  // The layout gets its first props here, without waiting for the controller to signal a change.
  apply();
}

void DashboardPage::apply() {
  DashboardController* c = _controller;
  // The callbacks are stored in the layout's props and may be called after the controller is gone;
  // then they do nothing.
  const QPointer<DashboardController> guard(c);
  DashboardHomeProps props;
  props.isFreeMode = c->isFreeMode();
  props.isRecording = c->isRecording();
  props.isPaused = c->isPaused();
  props.isStarting = c->isStarting();
  props.onModeChanged = [guard](bool free) {
    if (guard) guard->setFreeMode(free);
  };
  props.hasUser = c->hasUser();
  props.patients = c->patients();
  props.selectedPatient = c->selectedPatient();
  props.recordingPatient = c->recordingPatient();
  // False whenever nothing is recorded, whatever the controller says of the last visit.
  props.recordingOfAnotherAccount = c->isRecording() && c->recordsAnotherAccountsVisit();
  props.selectedKey = c->selectedKey();
  props.loadingPatients = c->loadingPatients();
  props.onPatientSelected = [guard](std::optional<QString> key, std::optional<Patient> patient) {
    if (guard) guard->selectPatient(std::move(key), std::move(patient));
  };
  props.onRefreshPatients = [guard] {
    if (guard) guard->fetchPatients();
  };
  props.liveText = c->liveText();
  const DashboardRecorder& recorder = c->recorder();
  props.pcmStream = recorder.pcmStream ? recorder.pcmStream() : std::nullopt;
  // Handed over as a function, not a value: in free mode the layout calls it at each tick, so the
  // clock moves on without new props.
  props.elapsed = recorder.elapsed;
  props.onPrimaryPressed = [guard] {
    if (guard) guard->primaryPressed();
  };
  props.onStop = [guard] {
    if (guard) detach(guard->stop(), "home: stop");
  };
  props.onLogoTap = [guard] {
    if (guard) guard->logoTapped();
  };
  props.onNavigate = _onNavigate;
  DashboardProcessQueuePanel::Props queue;
  queue.showButton = _processQueue.supportsCloudQueue;
  queue.isRecording = c->isRecording();
  queue.onPressed = [page = QPointer<DashboardPage>(this)] {
    if (page) detach(page->_processQueue.handleProcessQueue(page.data()), "home: process queue");
  };
  queue.progressLabel = _processQueue.progressLabel;
  queue.progressValue = _processQueue.progressValue;
  // Always set, so the layout builds its body anew at the first props (no panel before, one now)
  // and later only when hasUser changes; other changes update the cards in place.
  props.processQueuePanel = std::move(queue);
  _home->setProps(std::move(props));
}

// The tool runs by itself once per process: after the first frame of the first Home tab, unless a
// visit is being recorded by then.
void DashboardPage::scheduleProcessQueueAutoRun() {
  // Checked before the flag is taken, so a page without support does not use up the single run.
  if (!_processQueue.supportsCloudQueueForCurrentPlatform) return;
  bool& scheduled = DashboardProcessQueueActions::autoRunScheduled();
  if (scheduled) return;
  // Taken when scheduling, not when running: a second page made before the frame comes schedules
  // nothing.
  scheduled = true;
  AfterNextFrame::schedule(this, [page = QPointer<DashboardPage>(this)] {
    if (!page) return;
    // Whether a visit is being recorded is asked now, not when the run was scheduled.
    detach(page->_processQueue.autoProcessFirst(page.data(), page->_controller->isRecording()),
           "home: process queue auto run");
  });
}

// The detail enters the text for couldNotStart, noteModelNotOpened and recordingStopped; the other
// kinds ignore it.
QString DashboardPage::noticeText(DashboardNotice kind, const QString& detail, const AppLocalizations& l10n) {
  switch (kind) {
    case DashboardNotice::couldNotStart: return l10n.home_couldNotStart(detail);
    case DashboardNotice::cloudUnavailable: return l10n.home_cloudUnavailable();
    case DashboardNotice::modelMissing: return l10n.home_modelMissing();
    case DashboardNotice::summarizingInBackground: return l10n.home_summarizingInBackground();
    case DashboardNotice::summaryQueued: return l10n.home_summaryQueued();
    case DashboardNotice::developerModeActivated: return l10n.home_developerModeActivated();
    case DashboardNotice::stopFailed: return l10n.shell_pillStopFailed();
    case DashboardNotice::noteRuntimeMissing:
      return l10n.local_note_transcriptKept(LocalNoteBlock{.runtimeMissing = true}.reasonText(l10n));
    case DashboardNotice::noteModelNotOpened:
      return l10n.local_note_transcriptKept(LocalNoteBlock{.detail = detail}.reasonText(l10n));
    case DashboardNotice::recordingStopped: return l10n.local_recording_stoppedByFault(detail);
    case DashboardNotice::speechModelDamaged: return l10n.recording_faults_whisperModelDamaged();
    case DashboardNotice::noWordsRecognised: return l10n.visit_keeping_noticeNoWords();
    case DashboardNotice::visitNotSavedYet: return l10n.visit_keeping_noticeNotSaved();
    case DashboardNotice::keptForItsRecorder: return l10n.recordingOwner_keptNotice();
  }
  // Reached only by a value outside the cases above, which gives an empty text.
  return {};
}

void DashboardPage::showNotice(DashboardNotice kind, const QString& detail, int durationMs) {
  SnackMessenger* messenger = SnackMessenger::of(this);
  // Without a messenger for this page the notice is dropped.
  if (!messenger) return;
  messenger->showSnackBar(noticeText(kind, detail, l10n::catalogueFor(this)), SnackOptions{std::nullopt, durationMs, false});
}

// Ends when the wait on the dialog ends. The dialog's answer is not passed on, so the caller
// cannot tell the button from another way of closing.
Task<void> DashboardPage::showConsentNotice() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString body = l10n.home_consentBody();
  const QString button = l10n.home_consentButton();
  // Both builders hold their own copies of the texts and refer to neither the page nor the
  // catalogue.
  std::function<QWidget*(const KvModalRoute<bool>&)> builder = [body](const KvModalRoute<bool>& route) -> QWidget* {
    return new KvLabel({.text = body, .fontSize = 14, .color = &KvTokens::mutedText, .maxLines = 20, .lineHeight = 1.6},
                       route.context());
  };
  KvModalOptions<bool> options;
  options.actionsBuilder = [button](const KvModalRoute<bool>& route) -> QList<QWidget*> {
    return {new KvButton({button, {}, [route] { route.pop(true); }, true, false, false}, route.context())};
  };
  Task<std::optional<bool>> showing = showKvModal<bool>(this, builder, l10n.home_consentTitle(), options);
  co_await std::move(showing);
}
