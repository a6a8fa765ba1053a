#include "settings/settings_page_state.h"

#include "accounts/developer_mode_service.h"
#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "base/async/stream.h"
#include "cloud/auth/cloud_auth.h"
#include "settings/settings_log.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_tags.h"
#include "ui/widgets/app_messenger.h"

namespace {

QList<SettingsLanguage> settingsPageLanguages() {
  QList<SettingsLanguage> languages;
  for (const auto& [tag, name] : {std::pair{"en", "English"}, {"sv", "Swedish"}, {"da", "Danish"}, {"fi", "Finnish"},
                                  {"de", "German"}, {"fr", "French"}, {"es", "Spanish"}, {"it", "Italian"},
                                  {"nl", "Dutch"}, {"pt", "Portuguese"}, {"pl", "Polish"}, {"uk", "Ukrainian"}}) {
    languages.append({QString::fromLatin1(tag), QString::fromLatin1(name)});
  }
  return languages;
}

template <typename T>
T& settingsOrInstance(T* given) {
  return given ? *given : T::instance();
}

}  // namespace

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
  if (!_services.updateDisplayName) _services.updateDisplayName = [](QString name) {
    return CloudAuth::updateDisplayNameForCurrentUser(std::move(name));
  };
  if (!_services.signOut) _services.signOut = [] { return CloudAuth::signOut(); };

  _developerModeListener = _developerModeService.enabled().listen([this](const bool& enabled) {
    if (enabled == _developerMode) return;
    _developerMode = enabled;
    _rebuild();
  });
  _planModeListener = _planModeService.mode().listen([this](const QString& mode) {
    if (mode == _planMode) return;
    _planMode = mode;
    _rebuild();
  });
  _systemLangTag = locale_tags::deviceLanguageCountryTag();

  _valuesUid = _usersRepo.currentUserUid();
  _userState = _usersRepo.currentSettingsUserState();
  _userStateListener = _usersRepo.watchCurrentSettingsUserState().listen(
      [this](const SettingsUserState& state) { _onUserState(state); },
      [](std::exception_ptr error) {
        qCWarning(lcSettings).noquote() << QStringLiteral("Settings user state watch failed: ") + describeError(error);
      });
  detach(loadSettings(), "settings load");
}

SettingsPageState::~SettingsPageState() {
  _developerModeListener.cancel();
  _planModeListener.cancel();
  _userStateListener.cancel();
}

bool SettingsPageState::showsPilotTools() const {
  return _journalIntegration == QLatin1String(kTolbekIntegration) && _developerMode;
}

void SettingsPageState::_rebuild() {
  ++_rebuilds;
  Q_EMIT changed();
}

void SettingsPageState::_snack(const QString& text) const {
  if (!_view) return;
  if (SnackMessenger* messenger = SnackMessenger::of(_view)) messenger->showSnackBar(text);
}

bool SettingsPageState::_sameUser(const std::optional<QString>& uid) const {
  return _usersRepo.currentUserUid() == uid && _valuesUid == uid;
}

void SettingsPageState::_onUserState(const SettingsUserState& state) {
  _userState = state;
  const std::optional<QString> uid = _usersRepo.currentUserUid();
  if (uid != _valuesUid) {
    // Another user, or nobody: nothing of the previous user's stays on screen.
    _valuesUid = uid;
    _resetUserValues();
    if (uid) detach(loadSettings(), "settings load for a new user");
  }
  _rebuild();
}

void SettingsPageState::_resetUserValues() {
  _summaryLanguage.reset();
  _openFieldId.reset();
  _journalIntegration = QString::fromLatin1(kOwnIntegration);
  _sendTranscriptsToEmail = false;
  _sendSummariesToEmail = false;
  _deliveryEmailController.clear();
  _savingDeliverySettings = false;
  _signatureNameController.clear();
  _formUrl.reset();
  _qrCodeUrl.reset();
  _generatingForm = false;
  _tolbekClinics.clear();
  _selectedClinicId.reset();
  _loadingClinics = false;
  _clinicsError.reset();
  _apiKeyController.clear();
  _readOnly = false;
  _savingJournalSettings = false;
  _tolbekTemplates.clear();
  _defaultTemplateId.reset();
  _loadingTemplates = false;
  _templatesError.reset();
  _overrideController.clear();
  _customForms.clear();
  _selectedFormId.reset();
  _pilotBusy = false;
  _pilotStatus.clear();
  _helpImproveEnabled = true;
  _savingHelpImprove = false;
  _reviewingRequests.clear();
  _transcriptionLanguage.reset();
}

// ---- The open-field rule ----

void SettingsPageState::toggleField(const QString& id) {
  if (_openFieldId == id) {
    _openFieldId.reset();
  } else {
    _openFieldId = id;
  }
  _rebuild();
}

void SettingsPageState::closeField() {
  if (!_openFieldId) return;
  _openFieldId.reset();
  _rebuild();
}

// ---- The plain setting callbacks ----

Task<void> SettingsPageState::changePlanMode(QString mode) {
  QPointer<SettingsPageState> alive(this);
  _planMode = mode;
  _rebuild();
  const QString saveFailed = AppLocalizations::of(_view)->settings_page_saveFailed();
  try {
    co_await _planModeService.setPlanMode(mode);
  } catch (...) {
    // The mode service keeps the chosen mode; the user learns that it was not stored.
    qCWarning(lcSettings).noquote() << QStringLiteral("Plan mode save failed: ") +
                                           describeError(std::current_exception());
    if (alive) _snack(saveFailed);
  }
}

Task<void> SettingsPageState::changeTranscriptionLanguage(std::optional<QString> language) {
  QPointer<SettingsPageState> alive(this);
  _transcriptionLanguage = language;
  _rebuild();
  const QString saveFailed = AppLocalizations::of(_view)->settings_page_saveFailed();
  try {
    co_await _settings.setTranscriptionLanguage(language);
  } catch (...) {
    // The device keeps the language before the account is written: it stays chosen here.
    qCWarning(lcSettings).noquote() << QStringLiteral("Transcription language save failed: ") +
                                           describeError(std::current_exception());
    if (alive) _snack(saveFailed);
  }
}

Task<void> SettingsPageState::changeHelpImprove(bool enabled) {
  QPointer<SettingsPageState> alive(this);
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
    failed = true;
  }
  if (!alive) co_return;
  _savingHelpImprove = false;
  if (failed) {
    // A consent that was not stored is not shown as given (or withdrawn).
    if (_sameUser(uid)) _helpImproveEnabled = previous;
    _snack(saveFailed);
  }
  _rebuild();
}

Task<void> SettingsPageState::changeSummaryLanguage(std::optional<QString> language) {
  QPointer<SettingsPageState> alive(this);
  const std::optional<QString> previous = _summaryLanguage;
  const std::optional<QString> uid = _valuesUid;
  const AppLocalizations& l10n = *AppLocalizations::of(_view);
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
    if (_sameUser(uid)) {
      _summaryLanguage = previous;
      _rebuild();
    }
    _snack(saveFailed);
    co_return;
  }
  if (alive) _snack(saved);
}

Task<void> SettingsPageState::commitSignatureName(QString name) {
  QPointer<SettingsPageState> alive(this);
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
  if (!alive) co_return;
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || trimmed == _usersRepo.currentUserDisplayName()) co_return;
  try {
    co_await _services.updateDisplayName(trimmed);
  } catch (...) {
    qCWarning(lcSettings).noquote() << QStringLiteral("displayName sync from signature failed: ") +
                                           describeError(std::current_exception());
  }
}

void SettingsPageState::setDeliveryForTesting(bool sendTranscripts, bool sendSummaries, const QString& email) {
  _sendTranscriptsToEmail = sendTranscripts;
  _sendSummariesToEmail = sendSummaries;
  _deliveryEmailController.setText(email);
  _rebuild();
}

// ---- Hooks of the journal, health-form and audit sections ----

void SettingsPageState::_onIntegrationChanged(const QString&) {}
void SettingsPageState::_onSendTranscriptsChanged(bool) {}
void SettingsPageState::_onSendSummariesChanged(bool) {}
void SettingsPageState::_onReadOnlyChanged(bool) {}
void SettingsPageState::_onSaveTolbekSettings() {}
void SettingsPageState::_onFetchTolbekClinics() {}
void SettingsPageState::_onClinicChosen(const QString&) {}
void SettingsPageState::_onFetchTolbekTemplates() {}
void SettingsPageState::_onTemplateChosen(const std::optional<QString>&) {}
void SettingsPageState::_onOverrideTextChanged(const QString&) {}
void SettingsPageState::_onResetOverride() {}
void SettingsPageState::_onSaveOverride() {}
void SettingsPageState::_applyCachedTolbekLists(const QString&) {}
void SettingsPageState::_fetchMissingTolbekLists(const QString&) {}
Task<void> SettingsPageState::_restoreCustomForms() { co_return; }

bool SettingsPageState::hasSelectedForm() const { return !_customForms.empty() && _selectedFormId.has_value(); }
void SettingsPageState::loadQrOnce() {
  if (_qrLoaded) return;
  _qrLoaded = true;
}
void SettingsPageState::onOpenFormBuilder() {}
void SettingsPageState::onPreviewSelectedTemplate() {}
void SettingsPageState::onSelectForm(const std::optional<QString>&) {}
Task<void> SettingsPageState::onCreateSelectedFormAndQr() { co_return; }
Task<void> SettingsPageState::onPrintQr() { co_return; }
Task<void> SettingsPageState::onOpenFormUrl() { co_return; }
bool SettingsPageState::canUseTolbekPilotTools() const { return false; }
void SettingsPageState::onInitializeProvision() {}
void SettingsPageState::onRefreshPilotContext() {}
void SettingsPageState::onPilotDryRun() {}
void SettingsPageState::onPilotCreate() {}
void SettingsPageState::onPilotForceReseed() {}
