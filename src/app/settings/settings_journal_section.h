// The settings screen's journal integration and its pilot tools: the choice between the clinic's
// own register and the outside journal system, that system's API key, read-only switch, clinic and
// default note template with this device's own text for it, and the administrator's pilot actions
// against the system's test tenant. The settings page owns one section, hands its values and
// operations to the journal card and the pilot tools card, and rebuilds them at `changed`.
//
// Every operation first changes what the page shows and then awaits the service. A section that
// goes while an operation waits drops the result: nothing is changed, shown or navigated to.
// The API key is never logged nor shown in a message: error texts that carry it are cut.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "accounts/tolbek_records.h"
#include "base/async/task.h"
#include "schedule/tolbek_pilot_tools_service.h"
#include "schedule/tolbek_repo.h"
#include "schedule/tolbek_template_overrides_repo.h"

class AppLocalizations;
class KvTextController;
class UserSettingsService;
class UsersRepo;

class SettingsJournalSection : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kOwnIntegration = "DizoduRorari";
  static constexpr const char* kTolbekIntegration = "Tolbek";

  struct Services {
    UsersRepo* users = nullptr;                     // the settings writes; the page's own repository
    UserSettingsService* settings = nullptr;        // the two list caches; default: the process-wide one
    std::optional<TolbekRepo> tolbek;               // default: a new repository
    std::optional<TolbekTemplateOverridesRepo> overrides;  // default: the device's preferences
    std::optional<TolbekPilotToolsService> pilot;   // default: a new service
  };

  // What the section asks of the page.
  struct Hooks {
    std::function<const AppLocalizations&()> texts;
    std::function<void(const QString&)> showSnack;
    std::function<bool()> developerMode;
    // The page's settings load, run again after the backend changed the pilot context.
    std::function<Task<void>()> reloadSettings;
    // Asks before a seed that changes data (force: a reseed); true to go on.
    std::function<Task<bool>(bool force)> confirmSeed;
    // The page's save of the own register's delivery settings (it shows its own messages); false
    // only when the write failed.
    std::function<Task<bool>()> saveDeliverySettings;
  };

  SettingsJournalSection(Services services, Hooks hooks, QObject* parent = nullptr);
  ~SettingsJournalSection() override;

  // ---- What the cards show ----
  const QString& journalIntegration() const { return _journalIntegration; }
  bool sendTranscriptsToEmail() const { return _sendTranscriptsToEmail; }
  bool sendSummariesToEmail() const { return _sendSummariesToEmail; }
  KvTextController* apiKeyController() const { return _apiKey; }
  bool readOnly() const { return _readOnly; }
  bool savingJournalSettings() const { return _savingJournalSettings; }
  const QList<TolbekClinic>& tolbekClinics() const { return _tolbekClinics; }
  const std::optional<QString>& selectedClinicId() const { return _selectedClinicId; }
  bool loadingClinics() const { return _loadingClinics; }
  const std::optional<QString>& clinicsError() const { return _clinicsError; }
  const QList<TolbekTemplate>& tolbekTemplates() const { return _tolbekTemplates; }
  const std::optional<QString>& defaultTemplateId() const { return _defaultTemplateId; }
  bool loadingTemplates() const { return _loadingTemplates; }
  const std::optional<QString>& templatesError() const { return _templatesError; }
  KvTextController* overrideController() const { return _override; }
  bool pilotBusy() const { return _pilotBusy; }
  const QString& pilotStatus() const { return _pilotStatus; }

  // The stored settings as the page's load read them (no write, one `changed`).
  struct Loaded {
    QString journalIntegration = QString::fromLatin1(kOwnIntegration);
    bool sendTranscriptsToEmail = false;
    bool sendSummariesToEmail = false;
    QString apiKey;
    bool readOnly = false;
    std::optional<QString> clinicId;
    std::optional<QString> defaultTemplateId;
  };
  void applyLoaded(const Loaded& loaded);
  // The two delivery switches as stored (no write).
  void setDelivery(bool sendTranscriptsToEmail, bool sendSummariesToEmail);
  // Every value of the signed-in user back to its first value (at a change of user), so that one
  // user's key, lists or texts are never shown to the next.
  void resetUserValues();

  // ---- Journal integration ----
  // Both do nothing for a blank key; with the lists cached for exactly this key no call is made.
  // A fetched template list replaces (and writes) only a default that it does not hold; a cached
  // one writes nothing. An answer that arrives for another user than the signed-in one, or after
  // resetUserValues(), is dropped: nothing shown, nothing written.
  Task<void> fetchTolbekTemplates();
  Task<void> fetchTolbekClinics();
  // The settings load: the lists cached for the key shown at once (no call, no write), then a
  // fetch of each list that is not cached.
  void showCachedLists();
  void fetchMissingLists();
  // The default template: stored, and the device's text of it shown (the one override kept on the
  // device always belongs to the current default template). A failed write says so and shows the
  // stored default again, the box keeping that template's text.
  Task<void> applyTemplateSelection(std::optional<QString> id);
  Task<void> saveSelectedTemplateId(std::optional<QString> id);
  std::optional<QString> loadLocalOverrideFor(const QString& templateId) const;
  void clearLocalOverride();
  // Stores the text for the current default template; false (nothing stored) without one.
  bool saveLocalOverride(const QString& text);
  Task<void> saveSelectedClinic(QString id);
  Task<void> saveTolbekSettings();

  // The journal card's callbacks.
  // Stores the mode alone; a failed write puts the previous mode back and fails the call.
  Task<void> changeIntegration(QString mode);
  // Each stores the delivery settings; a failed save puts the switch back.
  Task<void> changeSendTranscripts(bool value);
  Task<void> changeSendSummaries(bool value);
  Task<void> changeReadOnly(bool value);
  // "Form saved" only when something was stored.
  void saveOverride();
  void resetOverride();

  // ---- Pilot tools (English only) ----
  bool canUseTolbekPilotTools() const;
  Task<void> initializeProvision();
  Task<void> refreshTolbekPilotContext();
  Task<void> seedTolbekPilotData(bool dryRun, bool force, int seedVersion);
  void applyTolbekPilotOutcome(const std::optional<TolbekPilotToolOutcome>& outcome);
  Task<bool> confirmTolbekPilotSeed(bool force);

 Q_SIGNALS:
  // Something the cards show has changed.
  void changed();

 private:
  Task<void> saveDeliveryFlag(bool transcripts, bool value);
  // The device's text of the template (its override, else the template's own text) in the box.
  void showTemplateText(const std::optional<QString>& id);
  // The user an operation started for (see fetchTolbekTemplates).
  struct UserMark {
    std::optional<QString> uid;
    quint64 generation = 0;
  };
  UserMark userMark() const;
  bool stillFor(const UserMark& mark) const;
  // An error's text with the API key cut out.
  QString safeText(const std::exception_ptr& error) const;
  const AppLocalizations& texts() const { return _hooks.texts(); }
  void snack(const QString& text) const;
  bool developerMode() const { return _hooks.developerMode && _hooks.developerMode(); }

  Services _services;
  Hooks _hooks;

  QString _journalIntegration = QString::fromLatin1(kOwnIntegration);
  bool _sendTranscriptsToEmail = false;
  bool _sendSummariesToEmail = false;
  KvTextController* _apiKey;
  bool _readOnly = false;
  bool _savingJournalSettings = false;
  QList<TolbekClinic> _tolbekClinics;
  std::optional<QString> _selectedClinicId;
  bool _loadingClinics = false;
  std::optional<QString> _clinicsError;
  QList<TolbekTemplate> _tolbekTemplates;
  std::optional<QString> _defaultTemplateId;
  bool _loadingTemplates = false;
  std::optional<QString> _templatesError;
  KvTextController* _override;
  bool _pilotBusy = false;
  QString _pilotStatus;
  quint64 _userGeneration = 0;  // advanced by resetUserValues()
};
