/*
 * Turns the settings state into inputs for the cards, and the cards' clicks back into calls on the
 * state. A change signalled by the state asks for a build in a later turn of the event loop. The
 * build shows the spinner while the state is loading, makes the cards at the first build after
 * that, and from then on only hands them fresh props. The callbacks in those props hold the plain
 * state pointer, so the cards must be destroyed before the state. A wanted scroll offset is kept
 * beside all this until the pane is tall enough for it.
 */
#include "settings/settings_page.h"

#include <QScrollBar>
#include <QStackedLayout>
#include <utility>
#include <QTimer>

#include "audits/visit_audit_store.h"
#include "onboarding/setup_guide_dialog.h"
#include "onboarding/tour_controller.h"
#include "scans/views/scanned_documents_page.h"
#include "settings/settings_page_layout.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/theme_mode_service.h"

SettingsPage::SettingsPage(QWidget* parent) : SettingsPage(Services{}, parent) {}

SettingsPage::SettingsPage(Services services, QWidget* parent) : QWidget(parent), _services(std::move(services)) {
  setObjectName(QStringLiteral("settingsPage"));
  if (!_services.themes) _services.themes = &ThemeModeService::instance();
  if (!_services.locales) _services.locales = &LocaleService::instance();
  if (!_services.tour) _services.tour = &TourController::instance();
  if (!_services.auditStore) _services.auditStore = &VisitAuditStore::instance();
  if (!_services.openScannedDocuments) {
    _services.openScannedDocuments = [](QWidget* anchor) { ScannedDocumentsPage::open(anchor); };
  }

  _stack = new QStackedLayout(this);
  auto* waiting = new QWidget(this);
  auto* waitingLayout = new QVBoxLayout(waiting);
  _spinner = new KvSpinner({}, waiting);
  waitingLayout->addWidget(_spinner, 0, Qt::AlignCenter);
  // The waiting pane must be added first, because _build() shows it by index 0.
  _stack->addWidget(waiting);

  // The state and the visit audit card work on one audit store, unless the caller gave the state
  // its own.
  if (!_services.state.audit.store) _services.state.audit.store = _services.auditStore;
  _state = new SettingsPageState(_services.state, this);
  // Connected before loadQrOnce(), so that a change signalled there is not missed. The direct
  // _build() below gives the page its first view without waiting for the event loop.
  connect(_state, &SettingsPageState::changed, this, [this] { _scheduleBuild(); });
  _state->loadQrOnce();
  _build();
}

// Also holds when the page goes before the cards were made: _content is then null, and deleting
// null does nothing.
SettingsPage::~SettingsPage() {
  // The cards go first (they use the state's text controllers), then the state, so that no
  // operation that ends later reaches either.
  delete _content.data();
  delete _state;
  _state = nullptr;
}

// Folds a burst of changes into one build: of three change signals in the same turn, the first
// starts the timer and the other two return at the flag. The page is the timer's context, so a
// page that is gone gets no late build.
void SettingsPage::_scheduleBuild() {
  if (_buildScheduled) return;
  _buildScheduled = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the build, so that a change signalled during it schedules another build
    // instead of being swallowed.
    _buildScheduled = false;
    _build();
  });
}

void SettingsPage::_build() {
  if (!_state) return;
  if (_state->loading()) {
    // Cards that exist already stay alive behind the spinner, and a pass that ends here is not
    // counted in _builds.
    _stack->setCurrentIndex(0);
    return;
  }
  ++_builds;
  if (!_content) {
    SettingsPageContent::Fixed fixed;
    fixed.auditStore = _services.auditStore;
    // The audit callbacks are handed over once and not renewed with the props, so this pointer has
    // to stay valid for as long as the cards live. It is reached through the state, which the
    // destructor deletes after them.
    SettingsAuditSection* audit = &_state->audit();
    fixed.audit = {
        .onAutoAuditChanged = [audit](bool on) { detach(audit->setAutoAudit(on), "settings: auto audit"); },
        .onActivate =
            [audit](const VisitAuditProfile& p) { detach(audit->setActiveProfile(p), "settings: active checklist"); },
        .onImport = [audit] { detach(audit->importAuditProfile(), "settings: checklist import"); },
        .onCreate = [audit] { detach(audit->createProfile(), "settings: new checklist"); },
        .onEdit = [audit](const VisitAuditProfile& p) { detach(audit->editProfile(p), "settings: edit checklist"); },
        .onDuplicate =
            [audit](const VisitAuditProfile& p) { detach(audit->duplicateAuditProfile(p), "settings: duplicate checklist"); },
        .onDelete = [audit](const VisitAuditProfile& p) { detach(audit->deleteAuditProfile(p), "settings: delete checklist"); },
    };
    // The card's callback takes no argument, so the page puts itself in as the anchor.
    fixed.openScannedDocuments = [this, open = _services.openScannedDocuments] { open(this); };
    // Without a value from the caller, the defaults that Fixed starts with stay in place.
    if (_services.planCards) fixed.planCards = *_services.planCards;
    _content = new SettingsPageContent(_contentProps(), std::move(fixed), this);
    _stack->addWidget(_content);
  } else {
    _content->setProps(_contentProps());
  }
  _stack->setCurrentWidget(_content);
  // New props can change the height of the pane, so a waiting offset is tried again after each
  // build.
  _applyScrollToRestore();
}

// Null until the cards have been made; both callers take that as nothing to scroll.
QScrollBar* SettingsPage::_cardsScrollBar() const {
  if (!_content || !_content->layoutView() || !_content->layoutView()->scroll()) return nullptr;
  return _content->layoutView()->scroll()->verticalScrollBar();
}

// The bar keeps its value while the spinner covers the cards, so the current widget is tested too:
// with the bar at 240 and the spinner showing, the result is 0.
int SettingsPage::scrollOffset() const {
  const QScrollBar* bar = _cardsScrollBar();
  return bar && _stack->currentWidget() == _content ? bar->value() : 0;
}

// A negative offset becomes 0, and 0 stands for no offset waiting.
void SettingsPage::restoreScrollOffset(int offset) {
  _scrollToRestore = qMax(0, offset);
  _applyScrollToRestore();
}

// The cards' height is known only once they are laid out (and grows as their texts wrap): the
// offset is tried again at every change of the pane's range until it fits.
void SettingsPage::_applyScrollToRestore() {
  QScrollBar* bar = _cardsScrollBar();
  if (!bar || _scrollToRestore <= 0) return;
  // The bar would clamp a value beyond its range. With 600 wanted and a maximum of 400 it would
  // stop at 400, so the offset is kept until the maximum reaches 600.
  if (bar->maximum() >= _scrollToRestore) {
    // The exchange clears the wish before setValue() runs, so a later change of the range does not
    // pull the user back to this offset.
    bar->setValue(std::exchange(_scrollToRestore, 0));
    return;
  }
  // One pair of connections per bar is enough. This method runs at each build and each range
  // change, and the connections would pile up without this test.
  if (_scrollWatched == bar) return;
  _scrollWatched = bar;
  connect(bar, &QScrollBar::rangeChanged, this, [this] { _applyScrollToRestore(); });
  // Slider actions such as dragging or paging emit actionTriggered, while setValue() does not, so
  // the restoring itself does not cancel the wish.
  connect(bar, &QAbstractSlider::actionTriggered, this, [this] { _scrollToRestore = 0; });
}

// Reads the state anew at each build and compares nothing with the earlier props. It needs a live
// _state, which _build() has checked.
SettingsPageContent::Props SettingsPage::_contentProps() {
  SettingsPageState* s = _state;
  const SettingsUserState& user = s->userState();
  // The cards with opening fields share these two callbacks and the single openFieldId(), so the
  // open field is known across the cards and not kept in each one.
  auto toggle = [s](const QString& id) { s->toggleField(id); };
  auto close = [s] { s->closeField(); };
  SettingsPageContent::Props p;
  p.user = user;
  // C++ wants designated initialisers in the order in which the struct declares its fields, here
  // and in the blocks below. A new field has to go in at the matching place.
  p.account = {
      .userState = user,
      .signatureName = s->signatureNameController(),
      .usersRepo = &s->usersRepo(),
      .reviewingUids = s->reviewingRequests(),
      .onAuthButton = [s](bool isSignedIn) { detach(s->handleAuthButton(isSignedIn), "settings: sign-in button"); },
      .onCommitSignatureName = [s](const QString& name) { detach(s->commitSignatureName(name), "settings: signature"); },
      .onReviewRequest =
          [s](const QString& organizationId, const QString& tenantUid, bool approve) {
            // The order of the arguments changes here: the card gives the decision last, the state
            // takes it first.
            detach(s->reviewOrganizationRequest(approve, organizationId, tenantUid), "settings: join request review");
          },
  };
  p.plan = {
      .planMode = s->planMode(),
      .hasCloudUser = user.hasCurrentFirebaseUser,
      .languages = s->languages(),
      .transcriptionLanguage = s->transcriptionLanguage(),
      .helpImprove = s->helpImproveEnabled(),
      .helpImproveSaving = s->savingHelpImprove(),
      .openFieldId = s->openFieldId(),
      .onToggleField = toggle,
      .onCloseField = close,
      .onPlanModeChanged = [s](const QString& mode) { detach(s->changePlanMode(mode), "settings: plan mode"); },
      .onTranscriptionLanguageChanged =
          [s](const std::optional<QString>& tag) {
            detach(s->changeTranscriptionLanguage(tag), "settings: transcription language");
          },
      .onHelpImproveChanged = [s](bool enabled) { detach(s->changeHelpImprove(enabled), "settings: help improve"); },
  };
  p.summaries = {
      .selectedLanguage = s->summaryLanguage(),
      .deviceLanguage = s->systemLangTag(),
      .languages = s->languages(),
      .openFieldId = s->openFieldId(),
      .onToggleField = toggle,
      .onCloseField = close,
      .onSelect =
          [s](const std::optional<QString>& tag) { detach(s->changeSummaryLanguage(tag), "settings: summary language"); },
  };
  ThemeModeService* themes = _services.themes;
  LocaleService* locales = _services.locales;
  // Mode and locale come from their own services and are passed by address. The two setters return
  // the service's result to the card instead of detaching it here.
  p.appearance = {
      .themeMode = &themes->mode(),
      .appLocale = &locales->locale(),
      .openFieldId = s->openFieldId(),
      .onToggleField = toggle,
      .onCloseField = close,
      .setThemeMode = [themes](ThemeMode mode) { return themes->setThemeMode(mode); },
      .setLocale = [locales](std::optional<QLocale> locale) { return locales->setLocale(std::move(locale)); },
  };
  TourController* tour = _services.tour;
  p.help = {
      .onStartTour = [tour] { tour->startTour(); },
      // At once, also when the guide was completed before.
      .onOpenSetupGuide = [this] { detach(showSetupGuideDialog(this), "settings: setup guide"); },
  };
  p.journal = {
      .integration = s->journalIntegration(),
      .sendTranscriptions = s->sendTranscriptsToEmail(),
      .sendSummaries = s->sendSummariesToEmail(),
      .emailField = s->deliveryEmailController(),
      .savingOwnSettings = s->savingDeliverySettings(),
      .apiKeyField = s->apiKeyController(),
      .readOnly = s->readOnly(),
      .savingTolbekSettings = s->savingJournalSettings(),
      .clinics = s->tolbekClinics(),
      .loadingClinics = s->loadingClinics(),
      .clinicsError = s->clinicsError(),
      .selectedClinic = s->selectedClinicId(),
      .templates = s->tolbekTemplates(),
      .loadingTemplates = s->loadingTemplates(),
      .templatesError = s->templatesError(),
      .selectedTemplate = s->defaultTemplateId(),
      .templateTextField = s->overrideController(),
      .openField = s->openFieldId(),
      .onToggleField = toggle,
      .onCloseField = close,
      .onIntegrationChanged = [s](const QString& mode) { s->onIntegrationChanged(mode); },
      .onSendTranscriptionsChanged = [s](bool v) { s->onSendTranscriptsChanged(v); },
      .onSendSummariesChanged = [s](bool v) { s->onSendSummariesChanged(v); },
      .onSaveOwnSettings = [s] { detach(s->saveDizoduRorariSettings(), "settings: delivery settings"); },
      .onReadOnlyChanged = [s](bool v) { s->onReadOnlyChanged(v); },
      .onSaveTolbekSettings = [s] { s->onSaveTolbekSettings(); },
      .onRefreshClinics = [s] { s->onFetchTolbekClinics(); },
      .onClinicChosen = [s](const QString& id) { s->onClinicChosen(id); },
      .onRefreshTemplates = [s] { s->onFetchTolbekTemplates(); },
      .onTemplateChosen = [s](const std::optional<QString>& id) { s->onTemplateChosen(id); },
      .onTemplateTextChanged = [s](const QString& text) { s->onOverrideTextChanged(text); },
      .onResetTemplateText = [s] { s->onResetOverride(); },
      .onSaveTemplateText = [s] { s->onSaveOverride(); },
  };
  p.healthForms = {
      .templates = s->customForms(),
      .selectedId = s->selectedFormId(),
      .openFieldId = s->openFieldId(),
      .onToggleField = toggle,
      .onCloseField = close,
      .onCreateOrEdit = [s] { s->onOpenFormBuilder(); },
      .onPreview = [s] { s->onPreviewSelectedTemplate(); },
      .onSelect = [s](const std::optional<QString>& id) { s->onSelectForm(id); },
  };
  // Generating, printing and opening the live form return the state's result to the card; the
  // preview gives nothing back.
  p.qr = {
      .hasForm = s->hasSelectedForm(),
      .busy = s->generatingForm(),
      .qrImageUrl = s->qrCodeUrl(),
      .formUrl = s->formUrl(),
      .onGenerate = [s] { return s->onCreateSelectedFormAndQr(); },
      .onPreview = [s] { s->onPreviewSelectedTemplate(); },
      .onPrint = [s] { return s->onPrintQr(); },
      .onOpenLiveForm = [s] { return s->onOpenFormUrl(); },
      .imageAddressAllowed = {},
  };
  // The content makes or drops the pilot card by this flag. The pilot props are filled in either
  // way, so they are ready when the flag turns on.
  p.showPilotTools = s->showsPilotTools();
  p.pilotTools = {
      .canRun = s->canUseTolbekPilotTools(),
      .busy = s->pilotBusy(),
      .output = s->pilotStatus(),
      .onProvision = [s] { s->onInitializeProvision(); },
      .onRefreshContext = [s] { s->onRefreshPilotContext(); },
      .onDryRun = [s] { s->onPilotDryRun(); },
      .onCreate = [s] { s->onPilotCreate(); },
      .onForceReseed = [s] { s->onPilotForceReseed(); },
  };
  return p;
}
