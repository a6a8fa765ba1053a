/*
 * Keeps the values of the settings screen in step with the services behind them and turns the
 * user's actions into writes. The constructor fills in missing collaborators, creates the three
 * sections, notes the signed-in user, then listens for changes and starts the first load, in that
 * order. A change is put into a member, announced through `_rebuild()`, and then written by an
 * asynchronous task; after the wait the coroutines here check a QPointer to the state before
 * touching it. `_onUserState` clears the values when the signed-in user differs from the one they
 * belong to. Journal, health-form and audit work is passed on to the sections through thin
 * forwarding methods.
 */
#include "settings/settings_page_state.h"

#include "accounts/developer_mode_service.h"
#include "audits/views/audit_profile_editor_page.h"
#include "audits/visit_audit_store.h"
#include "forms/views/health_form_builder_page.h"
#include "forms/views/health_form_preview.h"
#include "settings/settings_dialogs.h"
#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "base/async/stream.h"
#include "cloud/auth/cloud_auth.h"
#include "jobs/local_recording_service.h"
#include "recording/recording_state.h"
#include "settings/settings_log.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_tags.h"
#include "ui/widgets/app_messenger.h"

namespace {

QList<SettingsLanguage> settingsPageLanguages() {
  QList<SettingsLanguage> languages;
  // The first pair is spelled out because the list's element type is deduced from it; the bare
  // braces after it are then converted to that type. New languages can be added in the short form.
  for (const auto& [tag, name] : {std::pair{"en", "English"}, {"sv", "Swedish"}, {"da", "Danish"}, {"fi", "Finnish"},
                                  {"de", "German"}, {"fr", "French"}, {"es", "Spanish"}, {"it", "Italian"},
                                  {"nl", "Dutch"}, {"pt", "Portuguese"}, {"pl", "Polish"}, {"uk", "Ukrainian"}}) {
    languages.append({QString::fromLatin1(tag), QString::fromLatin1(name)});
  }
  return languages;
}

// `T::instance()` is evaluated only for a null pointer, so a caller that passes its own service
// does not bring the process-wide one into being. The result is a reference: a service passed in
// must outlive the state.
template <typename T>
T& settingsOrInstance(T* given) {
  return given ? *given : T::instance();
}

// Runs a section's operation whose failure the page reports: logged, then `onFailure`.
Task<void> settingsReportFailure(Task<void> operation, QString what, std::function<void()> onFailure) {
  // The arguments are taken by value and so live in the coroutine's frame: the caller may return,
  // and the state may go, while the operation is still running. The exception ends here, so
  // whoever awaits this task sees a normal end.
  bool failed = false;
  try {
    co_await std::move(operation);
  } catch (...) {
    qCWarning(lcSettings).noquote() << what + QStringLiteral(": ") + describeError(std::current_exception());
    failed = true;
  }
  if (failed && onFailure) onFailure();
}

// The own register's delivery save for a switch: false only when the write failed (the save has
// said so already).
Task<bool> settingsSaveDeliveryForSwitch(QPointer<SettingsPageState> state) {
  // A state that is gone counts as "not failed", since no write was tried and there is nothing to
  // undo.
  if (!state) co_return true;
  try {
    co_await state->saveDizoduRorariSettings();
  } catch (...) {
    // The exception becomes an answer, because the journal section asks through a hook that
    // returns a bool.
    co_return false;
  }
  co_return true;
}

// Like the three helpers below, a free function and not a coroutine lambda: parameters are copied
// into the coroutine's frame, whereas a lambda's captures stay in the closure, which may be gone
// when the coroutine resumes. A closed page answers as if the user had declined.
Task<bool> settingsConfirmSeed(QPointer<QWidget> view, bool force) {
  if (!view) co_return false;
  Task<bool> asking = showTolbekPilotSeedConfirmationDialog(view, force);
  const bool confirmed = co_await std::move(asking);
  co_return confirmed;
}

// Without a page to ask on, the answer is false, so a lost view does not count as consent to
// delete.
Task<bool> settingsConfirmAuditDelete(QPointer<QWidget> view, VisitAuditProfile profile) {
  if (!view) co_return false;
  Task<bool> asking = showVisitAuditDeleteConfirmationDialog(view, std::move(profile));
  const bool confirmed = co_await std::move(asking);
  co_return confirmed;
}

// An empty result means that no profile came back, which includes the case that the page has gone.
// `store` is dereferenced unchecked: it must not be null and must live until the editor has
// finished.
Task<std::optional<VisitAuditProfile>> settingsOpenAuditEditor(QPointer<QWidget> view, VisitAuditStore* store,
                                                              std::optional<VisitAuditProfile> initial) {
  if (!view) co_return std::nullopt;
  Task<std::optional<VisitAuditProfile>> editing = pushAuditProfileEditor(view, *store, std::move(initial));
  std::optional<VisitAuditProfile> saved = co_await std::move(editing);
  co_return saved;
}

// As with the audit editor, an empty result stands for "no edited form", also when the page has
// gone. The template is moved in, so the builder works on its own copy and the caller's stays as
// it was.
Task<std::optional<HealthFormTemplate>> settingsOpenFormBuilder(QPointer<QWidget> view, HealthFormTemplate tmpl) {
  if (!view) co_return std::nullopt;
  Task<std::optional<HealthFormTemplate>> editing = showHealthFormBuilderPage(view, std::move(tmpl));
  std::optional<HealthFormTemplate> edited = co_await std::move(editing);
  co_return edited;
}

}  // namespace

// The initializers run in the order in which the header declares the members. `_services` has to
// come before the references and repositories built from it, and the two mode services before
// `_developerMode` and `_planMode`, which read their current values. The view is also the QObject
// parent, so the state is deleted with it.
SettingsPageState::SettingsPageState(Services services, QWidget* view)
    : QObject(view),
      _services(std::move(services)),
      _view(view),
      _settings(settingsOrInstance(_services.settings)),
      _planModeService(settingsOrInstance(_services.planMode)),
      _developerModeService(settingsOrInstance(_services.developerMode)),
      _organizationRepo(_services.organizationCalls),
      _usersRepo(_services.users),
      _languages(settingsPageLanguages()),
      _developerMode(_developerModeService.enabled().value()),
      _planMode(_planModeService.mode().value()) {
  // Filled in once here, so that later calls such as the one in `commitSignatureName` need no
  // check for an empty function.
  if (!_services.updateDisplayName) _services.updateDisplayName = [](QString name) {
    return CloudAuth::updateDisplayNameForCurrentUser(std::move(name));
  };
  if (!_services.signOut) _services.signOut = [] { return CloudAuth::signOut(); };
  // The process-wide recorder is looked up only while a visit is recorded: made here, it would
  // bring the voice profile and the speech services up with the settings tab.
  if (!_services.recordingVisit) {
    _services.recordingVisit = [] {
      return RecordingState::isRecording() && LocalRecordingService::instance().recordsForSignedInAccount();
    };
  }
  if (!_services.stopRecording) {
    // The coroutine lambda captures nothing, so it does not depend on the closure staying alive.
    // The stop result is dropped, but an exception from the stop still reaches whoever awaits the
    // task.
    _services.stopRecording = []() -> Task<void> {
      Task<LocalStopResult> stopping = LocalRecordingService::instance().stop();
      co_await std::move(stopping);
    };
  }

  _developerModeListener = _developerModeService.enabled().listen([this](const bool& enabled) {
    // A report of the value already held causes no redraw; the constructor has read the current
    // value before listening.
    if (enabled == _developerMode) return;
    _developerMode = enabled;
    _rebuild();
  });
  _planModeListener = _planModeService.mode().listen([this](const QString& mode) {
    // `changePlanMode` sets `_planMode` before it calls the service, so the service's report of
    // that same mode ends here and the page is not drawn a second time.
    if (mode == _planMode) return;
    _planMode = mode;
    _rebuild();
  });
  _systemLangTag = locale_tags::deviceLanguageCountryTag();

  // Has to come before the user-state listener and the load: `_resetUserValues` uses the journal
  // and form sections without a null check.
  _createSections();

  // Noted before the watch starts, so that a first report for the same user is not taken for a
  // change of user, which would clear the values and start a second load.
  _valuesUid = _usersRepo.currentUserUid();
  _userState = _usersRepo.currentSettingsUserState();
  _userStateListener = _usersRepo.watchCurrentSettingsUserState().listen(
      [this](const SettingsUserState& state) { _onUserState(state); },
      [](std::exception_ptr error) {
        // A failed watch is only logged; the last user state received stays on the page.
        qCWarning(lcSettings).noquote() << QStringLiteral("Settings user state watch failed: ") + describeError(error);
      });
  detach(loadSettings(), "settings load");
}

// The listeners hold a bare `this`, so they are cancelled before the members they write to are
// destroyed.
SettingsPageState::~SettingsPageState() {
  _developerModeListener.cancel();
  _planModeListener.cancel();
  _userStateListener.cancel();
}

// Gives each section its services and the hooks through which it reaches the page. The hooks that
// open dialogs capture a QPointer to the view, not the view itself, so after the page has gone
// they find null and do nothing or answer "no".
void SettingsPageState::_createSections() {
  const QPointer<QWidget> view = _view;
  // Looks the catalogue up again at each call, so a section that asks after a change of language
  // gets the new texts.
  const auto texts = [this]() -> const AppLocalizations& { return *AppLocalizations::of(_view); };
  const auto snack = [this](const QString& text) { _snack(text); };

  SettingsJournalSection::Services journalServices = _services.journal;
  // Sharing the state's own repository makes the section and the state agree on who is signed in.
  // The section is a child object and is deleted in the QObject base destructor, after this member
  // has gone, so its destructor must not use the pointer.
  if (!journalServices.users) journalServices.users = &_usersRepo;
  if (!journalServices.settings) journalServices.settings = &_settings;
  SettingsJournalSection::Hooks journalHooks;
  journalHooks.texts = texts;
  journalHooks.showSnack = snack;
  journalHooks.developerMode = [this] { return _developerMode; };
  journalHooks.reloadSettings = [this] { return loadSettings(); };
  journalHooks.confirmSeed = [view](bool force) { return settingsConfirmSeed(view, force); };
  journalHooks.saveDeliverySettings = [this] { return settingsSaveDeliveryForSwitch(QPointer<SettingsPageState>(this)); };
  _journal = new SettingsJournalSection(std::move(journalServices), std::move(journalHooks), this);

  SettingsHealthFormSection::Hooks formHooks;
  formHooks.texts = texts;
  formHooks.showSnack = snack;
  formHooks.openBuilder = [view](HealthFormTemplate tmpl) { return settingsOpenFormBuilder(view, std::move(tmpl)); };
  formHooks.showPreview = [view](HealthFormTemplate tmpl) {
    if (view) detach(showHealthFormPreview(view, std::move(tmpl)), "settings: form preview");
  };
  formHooks.printQr = _services.printQr;
  _forms = new SettingsHealthFormSection(_services.healthForms, std::move(formHooks), this);

  SettingsAuditSection::Hooks auditHooks;
  auditHooks.texts = texts;
  auditHooks.showSnack = snack;
  auditHooks.dialogParent = [view] { return view.data(); };
  // Chosen once and given to both the editor hook and the section, so that a profile saved in the
  // editor lands in the store the section works on.
  VisitAuditStore* store = _services.audit.store ? _services.audit.store : &VisitAuditStore::instance();
  auditHooks.openEditor = [view, store](std::optional<VisitAuditProfile> initial) {
    return settingsOpenAuditEditor(view, store, std::move(initial));
  };
  auditHooks.confirmDelete = [view](VisitAuditProfile profile) {
    return settingsConfirmAuditDelete(view, std::move(profile));
  };
  _audit = new SettingsAuditSection(SettingsAuditSection::Services{store, _services.audit.picker}, std::move(auditHooks),
                                    this);

  // Changes inside these two sections are passed on as the state's own `changed`, so the page has
  // one signal to follow for them. The audit section is not connected here.
  connect(_journal, &SettingsJournalSection::changed, this, [this] { _rebuild(); });
  connect(_forms, &SettingsHealthFormSection::changed, this, [this] { _rebuild(); });
}

bool SettingsPageState::showsPilotTools() const {
  return journalIntegration() == QLatin1String(kTolbekIntegration) && _developerMode;
}

void SettingsPageState::_rebuild() {
  // Counted before the signal goes out, so a slot that reads `rebuilds()` already sees the new
  // number.
  ++_rebuilds;
  Q_EMIT changed();
}

void SettingsPageState::_snack(const QString& text) const {
  // The message is dropped silently when the view has gone or no messenger is found for it.
  if (!_view) return;
  if (SnackMessenger* messenger = SnackMessenger::of(_view)) messenger->showSnackBar(text);
}

// Both comparisons are needed. After a sign-out the repository may already report nobody while
// `_valuesUid` still names the old user, until `_onUserState` has run; a late result must not be
// applied in that gap. Two empty values count as the same user.
bool SettingsPageState::_sameUser(const std::optional<QString>& uid) const {
  return _usersRepo.currentUserUid() == uid && _valuesUid == uid;
}

void SettingsPageState::_onUserState(const SettingsUserState& state) {
  _userState = state;
  const std::optional<QString> uid = _usersRepo.currentUserUid();
  // From user A to user B the values are cleared and a load starts; from A to nobody they are only
  // cleared; a new report about A just redraws.
  if (uid != _valuesUid) {
    // Another user, or nobody: nothing of the previous user's stays on screen.
    _valuesUid = uid;
    // Must come before the load is started, or it could wipe values that the load has already put
    // in place.
    _resetUserValues();
    if (uid) detach(loadSettings(), "settings load for a new user");
  }
  _rebuild();
}

// Does not announce the change; `_onUserState` redraws once afterwards. The plan mode and the
// developer mode are left alone because they follow their own services. A new member that belongs
// to one user has to be added here, or the next user would see it.
void SettingsPageState::_resetUserValues() {
  _summaryLanguage.reset();
  _openFieldId.reset();
  _deliveryEmailController.clear();
  // The busy flags are cleared too, so that a save still running for the previous user does not
  // show as the next user's.
  _savingDeliverySettings = false;
  _signatureNameController.clear();
  _journal->resetUserValues();
  _forms->resetUserValues();
  _helpImproveEnabled = false;
  _savingHelpImprove = false;
  _reviewingRequests.clear();
  _transcriptionLanguage.reset();
}

// ---- The open-field rule ----

void SettingsPageState::toggleField(const QString& id) {
  // With "a" open, toggling "b" leaves just "b" open, and toggling "b" again closes it. One
  // optional id, not a flag per field, is what keeps two dropdowns from being open together.
  if (_openFieldId == id) {
    _openFieldId.reset();
  } else {
    _openFieldId = id;
  }
  _rebuild();
}

void SettingsPageState::closeField() {
  // Returns without a redraw when nothing is open, so it can be called freely.
  if (!_openFieldId) return;
  _openFieldId.reset();
  _rebuild();
}

// ---- The plain setting callbacks ----

std::function<void()> SettingsPageState::_sayNotStored() {
  // The text is fetched now and kept as a copy, because the view it is looked up through may have
  // gone by the time the write fails.
  QPointer<SettingsPageState> alive(this);
  const QString saveFailed = AppLocalizations::of(_view)->settings_page_saveFailed();
  return [alive, saveFailed] {
    if (alive) alive->_snack(saveFailed);
  };
}

Task<void> SettingsPageState::changePlanMode(QString mode) {
  // Set before the service is called, so that the listener in the constructor finds no difference
  // when the service reports the mode.
  _planMode = mode;
  _rebuild();
  // The mode service keeps the chosen mode; the user learns that it was not stored.
  const std::function<void()> sayNotStored = _sayNotStored();
  return settingsReportFailure(_planModeService.setPlanMode(mode), QStringLiteral("Plan mode save failed"),
                               sayNotStored);
}

Task<void> SettingsPageState::changeTranscriptionLanguage(std::optional<QString> language) {
  _transcriptionLanguage = language;
  _rebuild();
  // The device keeps the language before the account is written: it stays chosen here.
  const std::function<void()> sayNotStored = _sayNotStored();
  // The wrapper gets no bare pointer to the state, just the QPointer inside `sayNotStored`, so the
  // task may finish after the tab has closed.
  return settingsReportFailure(_settings.setTranscriptionLanguage(language),
                               QStringLiteral("Transcription language save failed"), sayNotStored);
}

Task<void> SettingsPageState::changeHelpImprove(bool enabled) {
  QPointer<SettingsPageState> alive(this);
  // The old value and its owner are taken before the change; they are what a failed write needs to
  // go back safely.
  const bool previous = _helpImproveEnabled;
  const std::optional<QString> uid = _valuesUid;
  _helpImproveEnabled = enabled;
  _savingHelpImprove = true;
  _rebuild();
  const QString saveFailed = AppLocalizations::of(_view)->settings_page_saveFailed();
  bool failed = false;
  try {
    co_await _settings.setHelpImproveEnabled(enabled);
  } catch (...) {
    qCWarning(lcSettings).noquote() << QStringLiteral("Help-improve save failed: ") +
                                           describeError(std::current_exception());
    // The handler just records the failure, so that success and failure share the steps below: the
    // busy flag goes down in both cases.
    failed = true;
  }
  // No member may be touched before this check, as the tab can close during the write.
  if (!alive) co_return;
  _savingHelpImprove = false;
  if (failed) {
    // A consent that was not stored is not shown as given (or withdrawn).
    if (_sameUser(uid)) _helpImproveEnabled = previous;
    // Said even when the user has changed; only the value is tied to the user. Example: switching
    // consent from on to off fails, so it returns to on for the same user, but after a change of
    // user it keeps what the reset or the new load gave it.
    _snack(saveFailed);
  }
  _rebuild();
}

Task<void> SettingsPageState::changeSummaryLanguage(std::optional<QString> language) {
  QPointer<SettingsPageState> alive(this);
  const std::optional<QString> previous = _summaryLanguage;
  const std::optional<QString> uid = _valuesUid;
  const AppLocalizations& l10n = *AppLocalizations::of(_view);
  // Both texts are copied before the wait, so the catalogue reference is not used after it.
  const QString saved = l10n.settings_page_preferredLanguageSaved();
  const QString saveFailed = l10n.settings_page_saveFailed();
  _summaryLanguage = language;
  _rebuild();
  try {
    co_await _settings.setPreferredSummaryLanguage(language);
  } catch (...) {
    qCWarning(lcSettings).noquote() << QStringLiteral("Summary language save failed: ") +
                                           describeError(std::current_exception());
    if (!alive) co_return;
    // For another user the old choice is not put back, since it would overwrite a value that is
    // theirs; the message still appears.
    if (_sameUser(uid)) {
      _summaryLanguage = previous;
      _rebuild();
    }
    _snack(saveFailed);
    co_return;
  }
  if (alive) _snack(saved);
}

// Works in two steps: the signature is stored first, and only if that succeeds is it copied to the
// account's display name. A failure of the first step is shown to the user, one of the second is
// just logged, since the signature itself has been saved.
Task<void> SettingsPageState::commitSignatureName(QString name) {
  QPointer<SettingsPageState> alive(this);
  // Remembered before the first write, to be compared with the signed-in user after it.
  const std::optional<QString> uid = _usersRepo.currentUserUid();
  const QString saveFailed = AppLocalizations::of(_view)->settings_page_saveFailed();
  try {
    co_await _settings.setSignatureName(name);
  } catch (...) {
    // The typed name stays in its field, so that the user can try again.
    qCWarning(lcSettings).noquote() << QStringLiteral("Signature name save failed: ") +
                                           describeError(std::current_exception());
    if (alive) _snack(saveFailed);
    co_return;
  }
  // The name goes to the account it was typed for, never to one signed in meanwhile.
  if (!alive || _usersRepo.currentUserUid() != uid) co_return;
  const QString trimmed = name.trimmed();
  // The signature is passed on as typed, while the display name gets the trimmed text. With "Dr A"
  // as display name, " Dr A " trims to the same text and causes no second write; an all-blank name
  // leaves the display name as it is.
  if (trimmed.isEmpty() || trimmed == _usersRepo.currentUserDisplayName()) co_return;
  try {
    co_await _services.updateDisplayName(trimmed);
  } catch (...) {
    qCWarning(lcSettings).noquote() << QStringLiteral("displayName sync from signature failed: ") +
                                           describeError(std::current_exception());
  }
}

void SettingsPageState::setDeliveryForTesting(bool sendTranscripts, bool sendSummaries, const QString& email) {
  // The two switches live in the journal section but the address field lives here, so both are set
  // before a single redraw.
  _journal->setDelivery(sendTranscripts, sendSummaries);
  _deliveryEmailController.setText(email);
  _rebuild();
}

// ---- Hooks of the journal, health-form and audit sections ----

void SettingsPageState::_onIntegrationChanged(const QString& mode) {
  // A mode that was not stored shows the stored one again (the section puts it back) and says so.
  const std::function<void()> sayNotStored = _sayNotStored();
  // These void handlers give the page no task to await, so the work is detached. The wrapper turns
  // a failure into a log line and a message.
  detach(settingsReportFailure(_journal->changeIntegration(mode), QStringLiteral("Journal integration save failed"),
                               sayNotStored),
         "settings: journal integration");
}
void SettingsPageState::_onSendTranscriptsChanged(bool value) {
  detach(_journal->changeSendTranscripts(value), "settings: send transcripts");
}
void SettingsPageState::_onSendSummariesChanged(bool value) {
  detach(_journal->changeSendSummaries(value), "settings: send summaries");
}
void SettingsPageState::_onReadOnlyChanged(bool value) { detach(_journal->changeReadOnly(value), "settings: read-only"); }
void SettingsPageState::_onSaveTolbekSettings() { detach(_journal->saveTolbekSettings(), "settings: journal settings"); }
void SettingsPageState::_onFetchTolbekClinics() { detach(_journal->fetchTolbekClinics(), "settings: clinics"); }
void SettingsPageState::_onClinicChosen(const QString& id) { detach(_journal->saveSelectedClinic(id), "settings: clinic"); }
void SettingsPageState::_onFetchTolbekTemplates() { detach(_journal->fetchTolbekTemplates(), "settings: templates"); }
void SettingsPageState::_onTemplateChosen(const std::optional<QString>& id) {
  detach(_journal->applyTemplateSelection(id), "settings: default template");
}
// The three override controls are plain calls with no task to detach.
void SettingsPageState::_onOverrideTextChanged(const QString& text) { _journal->saveLocalOverride(text); }
void SettingsPageState::_onResetOverride() { _journal->resetOverride(); }
void SettingsPageState::_onSaveOverride() { _journal->saveOverride(); }
// The key is the one the section holds (the load has just put it there).
void SettingsPageState::_applyCachedTolbekLists(const QString&) { _journal->showCachedLists(); }
void SettingsPageState::_fetchMissingTolbekLists(const QString&) { _journal->fetchMissingLists(); }
Task<void> SettingsPageState::_restoreCustomForms(bool settingsRead) {
  _forms->loadCustomForms();
  // Without settings read from the user document, the cache does not tell what it holds: a default
  // is selected on this device and published over nothing.
  const std::optional<HealthFormTemplate> cachedTemplate =
      settingsRead ? _settings.cachedHealthDeclarationTemplate() : std::nullopt;
  // With `settingsRead` false the section gets no cached template and must not publish; with true
  // it gets what the cache holds and may publish. The two arguments have to change together.
  Task<void> restoring = _forms->restoreSelectedCustomForm(cachedTemplate, /*publish=*/settingsRead);
  co_await std::move(restoring);
}

bool SettingsPageState::hasSelectedForm() const { return _forms->hasSelection(); }
void SettingsPageState::loadQrOnce() { _forms->loadQrOnce(); }
void SettingsPageState::onOpenFormBuilder() { _forms->openBuilder(); }
void SettingsPageState::onPreviewSelectedTemplate() { _forms->previewSelectedTemplate(); }
void SettingsPageState::onSelectForm(const std::optional<QString>& formId) {
  detach(_forms->selectForm(formId), "settings: health form");
}
// The three actions from here on return the section's task instead of detaching it, so the caller
// can await the end and must handle a failure.
Task<void> SettingsPageState::onCreateSelectedFormAndQr() { return _forms->createSelectedFormAndQr(); }
Task<void> SettingsPageState::onPrintQr() { return _forms->printQr(); }
Task<void> SettingsPageState::onOpenFormUrl() { return _forms->openFormUrl(); }
bool SettingsPageState::canUseTolbekPilotTools() const { return _journal->canUseTolbekPilotTools(); }
void SettingsPageState::onInitializeProvision() { detach(_journal->initializeProvision(), "settings: provision"); }
void SettingsPageState::onRefreshPilotContext() { detach(_journal->refreshTolbekPilotContext(), "settings: pilot context"); }
// The first argument is true just for the dry run and the second just for the forced reseed, which
// also passes 2 instead of 1 as the last one. They are positional, so a swap of the two booleans
// would still compile.
void SettingsPageState::onPilotDryRun() { detach(_journal->seedTolbekPilotData(true, false, 1), "settings: pilot dry run"); }
void SettingsPageState::onPilotCreate() { detach(_journal->seedTolbekPilotData(false, false, 1), "settings: pilot seed"); }
void SettingsPageState::onPilotForceReseed() {
  detach(_journal->seedTolbekPilotData(false, true, 2), "settings: pilot reseed");
}
