// The state of the Settings tab: every value the settings cards show, the operations their
// controls start, and the settings load of the signed-in user. It works without widgets; the
// page (SettingsPage) turns its values into the cards' inputs and draws them again whenever
// `changed` is emitted.
//
// Rules the state keeps:
// - A control first shows the new value, then awaits the write. When the write fails, the page
//   says "Could not save the setting."; the consent and the summary language go back to their
//   previous values (the transcription language is kept on the device before it is sent and
//   stays), a typed signature name stays in its field for another try.
// - The values belong to one user. When nobody or another user is signed in, every per-user
//   value returns to its first value at once (another user's key, address or signature is never
//   shown to, or saved by, the next one), and for a new user the settings load starts. A load
//   started for one user applies nothing once another (or nobody) is signed in.
// - Every operation checks after each wait that the state still exists; work that ends after the
//   tab has gone changes nothing and shows nothing.
// - The journal API key is never logged.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/organization_repo.h"
#include "accounts/tolbek_records.h"
#include "accounts/users_repo.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "forms/health_form_template_selection.h"
#include "settings/settings_audit_section.h"
#include "settings/settings_health_form_section.h"
#include "settings/settings_journal_section.h"
#include "ui/kv/kv_text_field.h"
#include "ui/settings_kit/settings_language_field.h"

class DeveloperModeService;
class LoginAuth;
class LoginPageDependencies;
class PlanModeService;
class UserSettingsService;

class SettingsPageState : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kOwnIntegration = "DizoduRorari";
  static constexpr const char* kTolbekIntegration = "Tolbek";

  // What the state reaches; an empty member takes the product's default.
  struct Services {
    UsersRepo::Options users;
    UserSettingsService* settings = nullptr;        // default: the process-wide one
    PlanModeService* planMode = nullptr;            // default: the process-wide one
    DeveloperModeService* developerMode = nullptr;  // default: the process-wide one
    // The callable functions of the join-request review; default: the module's own client.
    OrganizationRepo::Callable organizationCalls;
    std::function<Task<void>(QString name)> updateDisplayName;  // default: the cloud sign-in's
    std::function<Task<void>()> signOut;                        // default: the cloud sign-in's
    // A visit of the signed-in account being recorded on this computer, asked about before a
    // sign-out: whether one is, and its stop, which keeps the visit (JobNotStoredError while the
    // store cannot take it). Another account's visit goes on recording and stays that account's: no
    // question. Default: the process-wide recording service.
    std::function<bool()> recordingVisit;
    std::function<Task<void>()> stopRecording;
    // The optional sign-in dialog's collaborators; default: the product's.
    const LoginPageDependencies* loginDependencies = nullptr;
    LoginAuth* loginAuth = nullptr;
    // How long the settings load waits for a fresh copy before it goes on with the cached one.
    std::chrono::milliseconds refreshLimit{8000};
    // The journal integration, health-form and visit-audit sections' collaborators.
    SettingsJournalSection::Services journal;
    SettingsHealthFormSection::Services healthForms;
    SettingsAuditSection::Services audit;
    // Prints the form's QR code; default: the platform's print dialog.
    std::function<Task<bool>(QString title, QString address)> printQr;
  };

  // `view`: where snack bars and the sign-in dialog appear, and whose catalogue gives the texts.
  SettingsPageState(Services services, QWidget* view);
  ~SettingsPageState() override;

  // ---- Values (read by the page; the fields of the cards) ----
  const QList<SettingsLanguage>& languages() const { return _languages; }
  const SettingsUserState& userState() const { return _userState; }
  bool loading() const { return _loading; }
  const std::optional<QString>& openFieldId() const { return _openFieldId; }
  const std::optional<QString>& summaryLanguage() const { return _summaryLanguage; }
  const QString& systemLangTag() const { return _systemLangTag; }
  const QString& planMode() const { return _planMode; }
  bool developerMode() const { return _developerMode; }
  bool helpImproveEnabled() const { return _helpImproveEnabled; }
  bool savingHelpImprove() const { return _savingHelpImprove; }
  const std::optional<QString>& transcriptionLanguage() const { return _transcriptionLanguage; }
  const QSet<QString>& reviewingRequests() const { return _reviewingRequests; }
  const QString& journalIntegration() const { return _journal->journalIntegration(); }
  bool sendTranscriptsToEmail() const { return _journal->sendTranscriptsToEmail(); }
  bool sendSummariesToEmail() const { return _journal->sendSummariesToEmail(); }
  bool savingDeliverySettings() const { return _savingDeliverySettings; }
  bool readOnly() const { return _journal->readOnly(); }
  const std::optional<QString>& selectedClinicId() const { return _journal->selectedClinicId(); }
  const std::optional<QString>& defaultTemplateId() const { return _journal->defaultTemplateId(); }
  const QList<TolbekClinic>& tolbekClinics() const { return _journal->tolbekClinics(); }
  const QList<TolbekTemplate>& tolbekTemplates() const { return _journal->tolbekTemplates(); }
  KvTextController* signatureNameController() { return &_signatureNameController; }
  KvTextController* deliveryEmailController() { return &_deliveryEmailController; }
  KvTextController* apiKeyController() { return _journal->apiKeyController(); }
  KvTextController* overrideController() { return _journal->overrideController(); }
  const UsersRepo& usersRepo() const { return _usersRepo; }
  // The pilot tools card is shown only for the outside journal system in developer mode.
  bool showsPilotTools() const;
  // How many times the state asked for a new picture.
  int rebuilds() const { return _rebuilds; }

  // ---- The open-field rule: at most one dropdown of the screen is open ----
  void toggleField(const QString& id);
  void closeField();

  // ---- The plain setting callbacks ----
  Task<void> changePlanMode(QString mode);
  Task<void> changeTranscriptionLanguage(std::optional<QString> language);
  Task<void> changeHelpImprove(bool enabled);
  Task<void> changeSummaryLanguage(std::optional<QString> language);
  // Stores the signature name and, when it is a new name, copies it to the account's display name.
  Task<void> commitSignatureName(QString name);

  // ---- Account and organisation actions ----
  // Loads the signed-in user's settings into the values; the first pass ends `loading`.
  Task<void> loadSettings();
  // Saves the own register's e-mail delivery settings.
  Task<void> saveDizoduRorariSettings();
  Task<void> reviewOrganizationRequest(bool approve, QString organizationId, QString tenantUid);
  // Signs out, or opens the optional sign-in dialog; either way the settings are loaded again.
  Task<void> handleAuthButton(bool isSignedIn);

  // Tests: sets the delivery values directly, as the journal card's switches will.
  void setDeliveryForTesting(bool sendTranscripts, bool sendSummaries, const QString& email);

 Q_SIGNALS:
  // Something shown changed: the page draws the cards again.
  void changed();

 private:
  void _rebuild();
  void _snack(const QString& text) const;
  // Says that a setting was not stored, in the texts shown now, while the state is still there.
  std::function<void()> _sayNotStored();
  // The three sections, over the state's services and the page's view.
  void _createSections();
  void _onUserState(const SettingsUserState& state);
  // Every value that belongs to one user back to its first value.
  void _resetUserValues();
  // The user the values belong to is still the signed-in one.
  bool _sameUser(const std::optional<QString>& uid) const;
  // Waits for a fresh copy of the settings for at most the refresh limit; logs a time-out or a
  // failure and returns normally in both cases. True when the fresh copy was read.
  Task<bool> _refreshWithinLimit();

  // ---- Hooks of the journal, health-form and audit sections ----
  // The journal card's controls.
  void _onIntegrationChanged(const QString& mode);
  void _onSendTranscriptsChanged(bool value);
  void _onSendSummariesChanged(bool value);
  void _onReadOnlyChanged(bool value);
  void _onSaveTolbekSettings();
  void _onFetchTolbekClinics();
  void _onClinicChosen(const QString& clinicId);
  void _onFetchTolbekTemplates();
  void _onTemplateChosen(const std::optional<QString>& templateId);
  void _onOverrideTextChanged(const QString& text);
  void _onResetOverride();
  void _onSaveOverride();
  // The settings load: the journal lists cached for the key (before the first picture) and the
  // fetch of those not cached (after it).
  void _applyCachedTolbekLists(const QString& apiKey);
  void _fetchMissingTolbekLists(const QString& apiKey);
  // The settings load: the user's health-form templates and the selected one; a default selection
  // is published only when the settings were read.
  Task<void> _restoreCustomForms(bool settingsRead);
 public:
  // The sections that hold the journal integration and pilot tools, the health forms and the
  // visit audit.
  SettingsJournalSection& journal() const { return *_journal; }
  SettingsHealthFormSection& healthForms() const { return *_forms; }
  SettingsAuditSection& audit() const { return *_audit; }
  // The health-form card, the QR card and the audit card: their values and controls. Public so
  // that the page can hand them on.
  bool hasSelectedForm() const;
  void loadQrOnce();
  void onOpenFormBuilder();
  void onPreviewSelectedTemplate();
  void onSelectForm(const std::optional<QString>& formId);
  Task<void> onCreateSelectedFormAndQr();
  Task<void> onPrintQr();
  Task<void> onOpenFormUrl();
  const HealthFormTemplates& customForms() const { return _forms->customForms(); }
  const std::optional<QString>& selectedFormId() const { return _forms->selectedFormId(); }
  bool generatingForm() const { return _forms->generatingForm(); }
  const std::optional<QString>& qrCodeUrl() const { return _forms->qrCodeUrl(); }
  const std::optional<QString>& formUrl() const { return _forms->formUrl(); }
  // The pilot tools card.
  bool canUseTolbekPilotTools() const;
  bool pilotBusy() const { return _journal->pilotBusy(); }
  const QString& pilotStatus() const { return _journal->pilotStatus(); }
  void onInitializeProvision();
  void onRefreshPilotContext();
  void onPilotDryRun();
  void onPilotCreate();
  void onPilotForceReseed();
  // The journal card's controls, as the page hands them on.
  void onIntegrationChanged(const QString& mode) { _onIntegrationChanged(mode); }
  void onSendTranscriptsChanged(bool value) { _onSendTranscriptsChanged(value); }
  void onSendSummariesChanged(bool value) { _onSendSummariesChanged(value); }
  void onReadOnlyChanged(bool value) { _onReadOnlyChanged(value); }
  void onSaveTolbekSettings() { _onSaveTolbekSettings(); }
  void onFetchTolbekClinics() { _onFetchTolbekClinics(); }
  void onClinicChosen(const QString& id) { _onClinicChosen(id); }
  void onFetchTolbekTemplates() { _onFetchTolbekTemplates(); }
  void onTemplateChosen(const std::optional<QString>& id) { _onTemplateChosen(id); }
  void onOverrideTextChanged(const QString& text) { _onOverrideTextChanged(text); }
  void onResetOverride() { _onResetOverride(); }
  void onSaveOverride() { _onSaveOverride(); }
  bool loadingClinics() const { return _journal->loadingClinics(); }
  const std::optional<QString>& clinicsError() const { return _journal->clinicsError(); }
  bool loadingTemplates() const { return _journal->loadingTemplates(); }
  const std::optional<QString>& templatesError() const { return _journal->templatesError(); }
  bool savingJournalSettings() const { return _journal->savingJournalSettings(); }

 private:
  Services _services;
  QPointer<QWidget> _view;
  UserSettingsService& _settings;
  PlanModeService& _planModeService;
  DeveloperModeService& _developerModeService;
  OrganizationRepo _organizationRepo;
  UsersRepo _usersRepo;

  const QList<SettingsLanguage> _languages;
  SettingsUserState _userState;
  // The user whose values the state holds (none: nobody).
  std::optional<QString> _valuesUid;
  std::optional<QString> _summaryLanguage;
  QString _systemLangTag;
  std::optional<QString> _openFieldId;
  bool _loading = true;
  KvTextController _deliveryEmailController;
  bool _savingDeliverySettings = false;
  KvTextController _signatureNameController;
  bool _developerMode = false;
  QString _planMode;
  // Consent is never assumed: off until the user's own choice is read.
  bool _helpImproveEnabled = false;
  bool _savingHelpImprove = false;
  QSet<QString> _reviewingRequests;
  std::optional<QString> _transcriptionLanguage;

  SettingsJournalSection* _journal = nullptr;
  SettingsHealthFormSection* _forms = nullptr;
  SettingsAuditSection* _audit = nullptr;

  Subscription _developerModeListener;
  Subscription _planModeListener;
  Subscription _userStateListener;
  int _rebuilds = 0;
};
