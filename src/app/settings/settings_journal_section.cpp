/*
 * Runs the journal settings as coroutines over shared fields: show the new value, emit changed(),
 * await a service, then settle or undo. The section can be destroyed during a co_await, so
 * coroutines that use members afterwards hold a QPointer to it and test it first. The list fetches
 * and the template selection also compare a UserMark, which tells them that the user has changed
 * meanwhile. The lists are looked up by the key in the _apiKey field, so applyLoaded() has to run
 * before showCachedLists() and fetchMissingLists().
 */
#include "settings/settings_journal_section.h"

#include <QPointer>
#include <typeinfo>

#include "accounts/user_settings_service.h"
#include "accounts/users_repo.h"
#include "base/errors/app_exception.h"
#include "base/errors/repo_failure.h"
#include "settings/settings_log.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"

namespace {

// The text a list shows for a failed fetch: the callable's own message (a failure whose cause is
// a plain text), else the list's fixed text.
QString journalFetchFailureText(const std::exception_ptr& error, const QString& fallback) {
  // An exception_ptr can only be inspected by rethrowing it, so the outer try opens the failure
  // and the inner one its cause. Both end in a catch-all, so whatever else was thrown leads to the
  // fallback and nothing escapes.
  try {
    std::rethrow_exception(error);
  } catch (const RepoFailure& failure) {
    if (!failure.cause()) return fallback;
    try {
      std::rethrow_exception(failure.cause());
    } catch (const AppException& cause) {
      // A class derived from AppException is caught here too, but the exact type test sends it on
      // to the fallback.
      if (typeid(cause) == typeid(AppException)) return cause.message();
    } catch (...) {
    }
  } catch (...) {
  }
  return fallback;
}

// Without the empty test, replace() would put the marker around every character: with an empty key
// "ab" would become "[api key]a[api key]b[api key]".
QString journalWithoutKey(QString text, const QString& key) {
  if (!key.isEmpty()) text.replace(key, QStringLiteral("[api key]"));
  return text;
}

}  // namespace

SettingsJournalSection::SettingsJournalSection(Services services, Hooks hooks, QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _hooks(std::move(hooks)),
      _apiKey(new KvTextController(QString(), this)),
      _override(new KvTextController(QString(), this)) {
  // Services the caller left out get their defaults here, so later code uses these four without a
  // test. The users pointer stays as given; while it is null, userMark() records no uid.
  if (!_services.settings) _services.settings = &UserSettingsService::instance();
  if (!_services.tolbek) _services.tolbek.emplace();
  if (!_services.overrides) _services.overrides.emplace();
  if (!_services.pilot) _services.pilot.emplace();
}

SettingsJournalSection::~SettingsJournalSection() = default;

void SettingsJournalSection::snack(const QString& text) const {
  if (_hooks.showSnack) _hooks.showSnack(text);
}

QString SettingsJournalSection::safeText(const std::exception_ptr& error) const {
  return journalWithoutKey(exceptionText(error), _apiKey->text().trimmed());
}

void SettingsJournalSection::applyLoaded(const Loaded& loaded) {
  _journalIntegration = loaded.journalIntegration;
  _sendTranscriptsToEmail = loaded.sendTranscriptsToEmail;
  _sendSummariesToEmail = loaded.sendSummariesToEmail;
  _apiKey->setText(loaded.apiKey);
  _readOnly = loaded.readOnly;
  _selectedClinicId = loaded.clinicId;
  _defaultTemplateId = loaded.defaultTemplateId;
  // Emitted after the last assignment, so a listener reads the whole new set of values.
  Q_EMIT changed();
}

void SettingsJournalSection::setDelivery(bool sendTranscriptsToEmail, bool sendSummariesToEmail) {
  _sendTranscriptsToEmail = sendTranscriptsToEmail;
  _sendSummariesToEmail = sendSummariesToEmail;
  Q_EMIT changed();
}

// The uid alone would miss a user who signs out and in again. The generation catches that: an
// operation started at generation 3 no longer matches once resetUserValues() has moved it to 4,
// even with the same uid.
SettingsJournalSection::UserMark SettingsJournalSection::userMark() const {
  return UserMark{_services.users ? _services.users->currentUserUid() : std::nullopt, _userGeneration};
}

bool SettingsJournalSection::stillFor(const UserMark& mark) const {
  if (_userGeneration != mark.generation) return false;
  return (_services.users ? _services.users->currentUserUid() : std::nullopt) == mark.uid;
}

void SettingsJournalSection::resetUserValues() {
  // What is still on its way for the previous user is dropped on arrival.
  ++_userGeneration;
  // A default Loaded carries the first values of the stored settings. The lists, errors, override
  // text and pilot status are not part of it and are cleared below.
  applyLoaded(Loaded());
  _tolbekClinics.clear();
  // The loading flags are cleared here because an outdated fetch returns before it reaches its own
  // clearing.
  _loadingClinics = false;
  _clinicsError.reset();
  _tolbekTemplates.clear();
  _loadingTemplates = false;
  _templatesError.reset();
  _override->setText(QString());
  _pilotStatus.clear();
  Q_EMIT changed();
}

// ---- Lists ----

void SettingsJournalSection::showCachedLists() {
  const QString key = _apiKey->text().trimmed();
  if (key.isEmpty()) return;
  if (std::optional<QList<TolbekClinic>> clinics = _services.settings->getClinicsCache(key)) _tolbekClinics = *clinics;
  if (std::optional<QList<TolbekTemplate>> templates = _services.settings->getTemplatesCache(key)) {
    _tolbekTemplates = *templates;
    // Needs _tolbekTemplates to be filled already, since the text may come from the list.
    showTemplateText(_defaultTemplateId);
  }
  Q_EMIT changed();
}

void SettingsJournalSection::fetchMissingLists() {
  const QString key = _apiKey->text().trimmed();
  if (key.isEmpty()) return;
  // Two fetches of their own: each list arrives when it arrives.
  if (!_services.settings->hasClinicsCacheFor(key)) detach(fetchTolbekClinics(), "settings load: clinics");
  if (!_services.settings->hasTemplatesCacheFor(key)) detach(fetchTolbekTemplates(), "settings load: templates");
}

// A cached list ends the call early. Otherwise the path is: loading on, fetch, check the user,
// store the list in the cache, pick the default, loading off, and only then a possible write of a
// new default through applyTemplateSelection().
Task<void> SettingsJournalSection::fetchTolbekTemplates() {
  QPointer<SettingsJournalSection> self(this);
  const UserMark mark = userMark();
  // Taken once, before the wait: the cache entry and the cut in the error text use this key even
  // if the field is edited while the fetch runs.
  const QString key = _apiKey->text().trimmed();
  if (key.isEmpty()) co_return;
  if (std::optional<QList<TolbekTemplate>> cached = _services.settings->getTemplatesCache(key)) {
    // The stored default stays as it is: shown, not written again.
    _tolbekTemplates = *cached;
    showTemplateText(_defaultTemplateId);
    Q_EMIT changed();
    co_return;
  }
  _loadingTemplates = true;
  _templatesError.reset();
  Q_EMIT changed();
  // These outlive the try block so that success and failure share the steps after it.
  std::optional<QString> error;
  std::optional<QString> chosen;
  bool fetched = false;
  try {
    Task<QList<TolbekTemplate>> fetching = _services.tolbek->fetchTemplates();
    const QList<TolbekTemplate> templates = co_await std::move(fetching);
    // A list fetched for the previous user is neither shown to the next one nor written into
    // their user document.
    if (!self || !stillFor(mark)) co_return;
    _tolbekTemplates = templates;
    _services.settings->setTemplatesCache(key, templates);
    // The stored default is the only candidate; the result is compared with it further down to
    // decide whether a write is needed.
    const QList<std::optional<QString>> candidates{_defaultTemplateId};
    chosen = TolbekTemplateSelection::preferredId(candidates, templates, true);
    fetched = true;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self) {
      qCWarning(lcSettings).noquote() << "Fetch templates failed:" << safeText(failure);
      error = journalWithoutKey(journalFetchFailureText(failure, texts().settingsSections_templatesFetchFailed()), key);
    }
  }
  // Checked again because a failed fetch gets here without having passed the check inside the try
  // block.
  if (!self || !stillFor(mark)) co_return;
  _loadingTemplates = false;
  if (error) _templatesError = error;
  Q_EMIT changed();
  if (!fetched) co_return;
  // Only a default that the list does not hold is replaced (and written).
  if (chosen == _defaultTemplateId) {
    // The id is unchanged but the list is new, so the text is looked up again. No default before
    // and none chosen also counts as equal and just empties the box.
    showTemplateText(chosen);
    co_return;
  }
  Task<void> applying = applyTemplateSelection(chosen);
  co_await std::move(applying);
}

// Has the same shape as the template fetch, but chooses nothing: a list without the selected
// clinic leaves _selectedClinicId as it is.
Task<void> SettingsJournalSection::fetchTolbekClinics() {
  QPointer<SettingsJournalSection> self(this);
  const UserMark mark = userMark();
  const QString key = _apiKey->text().trimmed();
  if (key.isEmpty()) co_return;
  if (std::optional<QList<TolbekClinic>> cached = _services.settings->getClinicsCache(key)) {
    _tolbekClinics = *cached;
    Q_EMIT changed();
    co_return;
  }
  _loadingClinics = true;
  _clinicsError.reset();
  Q_EMIT changed();
  std::optional<QString> error;
  try {
    Task<QList<TolbekClinic>> fetching = _services.tolbek->fetchClinics();
    const QList<TolbekClinic> clinics = co_await std::move(fetching);
    if (!self || !stillFor(mark)) co_return;
    _tolbekClinics = clinics;
    Q_EMIT changed();
    _services.settings->setClinicsCache(key, clinics);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self) {
      qCWarning(lcSettings).noquote() << "Fetch clinics failed:" << safeText(failure);
      error = journalWithoutKey(journalFetchFailureText(failure, texts().settingsSections_clinicsFetchFailed()), key);
    }
  }
  // Covers the failure path, which has not yet compared the user; an error from the previous
  // user's fetch must not appear for the next one.
  if (!self || !stillFor(mark)) co_return;
  if (error) _clinicsError = error;
  _loadingClinics = false;
  Q_EMIT changed();
}

// ---- Default template and the device's text of it ----

Task<void> SettingsJournalSection::applyTemplateSelection(std::optional<QString> id) {
  QPointer<SettingsJournalSection> self(this);
  const UserMark mark = userMark();
  // Kept for the way back: the new id is shown before the write is known to have worked.
  const std::optional<QString> previous = _defaultTemplateId;
  _defaultTemplateId = id;
  Q_EMIT changed();
  bool failed = false;
  try {
    Task<void> saving = saveSelectedTemplateId(id);
    co_await std::move(saving);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self) qCWarning(lcSettings).noquote() << "Save default template failed:" << safeText(failure);
    failed = true;
  }
  if (!self || !stillFor(mark)) co_return;
  if (failed) {
    // The stored default is shown again, with its text still in the box: a later Save files the
    // text under the template it belongs to.
    _defaultTemplateId = previous;
    Q_EMIT changed();
    snack(texts().settingsSaveFaults_defaultTemplateSaveFailed());
    co_return;
  }
  // The box changes only after the write has succeeded. Doing it earlier could clear the device's
  // own text for a default that then comes back.
  showTemplateText(id);
}

// An override stored for this id is shown and kept. Otherwise the box gets the text from the list,
// or nothing if the list lacks the id, and the stored override is cleared. Call it with the
// current default's id, because any id without an override of its own clears the one that is
// stored.
void SettingsJournalSection::showTemplateText(const std::optional<QString>& id) {
  if (!id) {
    _override->setText(QString());
  } else {
    if (const std::optional<QString> own = loadLocalOverrideFor(*id)) {
      _override->setText(*own);
      // Leaves before the clearing at the end, which would delete the very text just shown.
      return;
    }
    const std::optional<TolbekTemplate> chosen = TolbekTemplateSelection::byId(_tolbekTemplates, *id);
    _override->setText(chosen ? chosen->text : QString());
  }
  clearLocalOverride();
}

Task<void> SettingsJournalSection::saveSelectedTemplateId(std::optional<QString> id) {
  Task<bool> saving = _services.users->saveTolbekDefaultTemplateIdForCurrentUser(std::move(id));
  co_await std::move(saving);
}

std::optional<QString> SettingsJournalSection::loadLocalOverrideFor(const QString& templateId) const {
  return _services.overrides->readOverrideFor(templateId);
}

void SettingsJournalSection::clearLocalOverride() { _services.overrides->clearOverride(); }

bool SettingsJournalSection::saveLocalOverride(const QString& text) {
  if (!_defaultTemplateId) return false;
  _services.overrides->saveOverride(TolbekTemplateOverride{*_defaultTemplateId, text});
  return true;
}

void SettingsJournalSection::saveOverride() {
  if (saveLocalOverride(_override->text())) snack(texts().settingsSections_formSaved());
}

// Puts the list's text of the default template back in the box, or an empty text if the list does
// not hold it. Without a default nothing changes and no message appears.
void SettingsJournalSection::resetOverride() {
  if (!_defaultTemplateId) return;
  const std::optional<TolbekTemplate> chosen = TolbekTemplateSelection::byId(_tolbekTemplates, *_defaultTemplateId);
  _override->setText(chosen ? chosen->text : QString());
  clearLocalOverride();
  snack(texts().settingsSections_overrideReset());
}

// ---- Clinic and settings ----

Task<void> SettingsJournalSection::saveSelectedClinic(QString id) {
  QPointer<SettingsJournalSection> self(this);
  _selectedClinicId = id;
  Q_EMIT changed();
  bool failed = false;
  try {
    Task<bool> saving = _services.users->saveTolbekClinicIdForCurrentUser(id);
    const bool written = co_await std::move(saving);
    // A false result is not an exception: the call ends with neither the success nor the failure
    // message.
    if (!written || !self) co_return;
    snack(texts().settingsSections_clinicSaved());
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self) qCWarning(lcSettings).noquote() << "Save clinic failed:" << safeText(failure);
    failed = true;
  }
  if (failed && self) snack(texts().settingsSections_clinicSaveFailed());
}

// Writes key, mode and read-only switch together, then fetches clinics, templates and, in
// developer mode, provisions, one after the other. The saved message waits for all of them.
Task<void> SettingsJournalSection::saveTolbekSettings() {
  QPointer<SettingsJournalSection> self(this);
  _savingJournalSettings = true;
  Q_EMIT changed();
  bool failed = false;
  try {
    Task<bool> saving = _services.users->saveTolbekSettingsForCurrentUser(_apiKey->text().trimmed(),
                                                                          _journalIntegration, _readOnly);
    const bool written = co_await std::move(saving);
    if (written && self) {
      // A blank key is still saved, but there is nothing to fetch with it.
      if (!_apiKey->text().trimmed().isEmpty()) {
        Task<void> clinics = fetchTolbekClinics();
        co_await std::move(clinics);
        // Each await may outlive the section, so self is tested again before every further step.
        if (self) {
          Task<void> templates = fetchTolbekTemplates();
          co_await std::move(templates);
        }
        if (self && developerMode()) {
          Task<void> provisioning = initializeProvision();
          co_await std::move(provisioning);
        }
      }
      if (self) snack(texts().settingsSections_tolbekSaved());
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self) qCWarning(lcSettings).noquote() << "Save Tolbek settings failed:" << safeText(failure);
    failed = true;
  }
  if (!self) co_return;
  if (failed) snack(texts().settingsSections_tolbekSaveFailed());
  // Reached after a success, a failure and a write that returned false alike, so the saving state
  // always ends while the section exists.
  _savingJournalSettings = false;
  Q_EMIT changed();
}

// ---- The journal card's switches ----

Task<void> SettingsJournalSection::changeIntegration(QString mode) {
  QPointer<SettingsJournalSection> self(this);
  // The way back applies only while the failed mode is still the one shown. If the user picks
  // Tolbek and then the own register before the first write fails, that failure finds another mode
  // and leaves the later choice alone.
  const QString previous = _journalIntegration;
  _journalIntegration = mode;
  Q_EMIT changed();
  try {
    Task<bool> saving = _services.users->saveJournalIntegrationForCurrentUser(mode);
    co_await std::move(saving);
  } catch (...) {
    // The switch shows what is stored; the page reports the failure.
    if (self && _journalIntegration == mode) {
      _journalIntegration = previous;
      Q_EMIT changed();
    }
    // Outside the test of self, so the caller learns of the failure even when the section is gone.
    throw;
  }
}

Task<void> SettingsJournalSection::changeSendTranscripts(bool value) {
  Task<void> saving = saveDeliveryFlag(true, value);
  co_await std::move(saving);
}

Task<void> SettingsJournalSection::changeSendSummaries(bool value) {
  Task<void> saving = saveDeliveryFlag(false, value);
  co_await std::move(saving);
}

// Serves both delivery switches; transcripts selects which one. The save hook takes no arguments,
// so the new value has to be in the field before the hook is called.
Task<void> SettingsJournalSection::saveDeliveryFlag(bool transcripts, bool value) {
  QPointer<SettingsJournalSection> self(this);
  // This reference points into the section and must not be used after the await; the field is
  // therefore looked up again below, once self has been tested.
  bool& flag = transcripts ? _sendTranscriptsToEmail : _sendSummariesToEmail;
  const bool previous = flag;
  flag = value;
  Q_EMIT changed();
  // Without a hook this stays true and the switch keeps its new position.
  bool stored = true;
  if (_hooks.saveDeliverySettings) {
    Task<bool> saving = _hooks.saveDeliverySettings();
    stored = co_await std::move(saving);
  }
  if (!self || stored) co_return;
  // The save failed (the page has said so): the switch shows what is stored, unless the user has
  // moved it again meanwhile.
  bool& now = transcripts ? _sendTranscriptsToEmail : _sendSummariesToEmail;
  if (now == value) {
    now = previous;
    Q_EMIT changed();
  }
}

Task<void> SettingsJournalSection::changeReadOnly(bool value) {
  _readOnly = value;
  Q_EMIT changed();
  // This stores the key and the mode as they stand in the section too, not the switch alone, and
  // may fetch lists that are not cached.
  Task<void> saving = saveTolbekSettings();
  co_await std::move(saving);
}

// ---- Pilot tools ----

bool SettingsJournalSection::canUseTolbekPilotTools() const {
  // All conditions must hold, judged by the values now in the section. A key or clinic id of
  // spaces alone counts as missing, and the optional is tested before it is read.
  return _services.pilot->hasCurrentFirebaseClinic() &&
         _journalIntegration == QLatin1String(kTolbekIntegration) && !_apiKey->text().trimmed().isEmpty() &&
         _selectedClinicId && !_selectedClinicId->trimmed().isEmpty();
}

// The detail stays on the card as the status while the message is shown once. No outcome leaves
// the status as it was.
void SettingsJournalSection::applyTolbekPilotOutcome(const std::optional<TolbekPilotToolOutcome>& outcome) {
  if (!outcome) return;
  _pilotStatus = outcome->detail;
  Q_EMIT changed();
  snack(outcome->message);
}

Task<void> SettingsJournalSection::initializeProvision() {
  QPointer<SettingsJournalSection> self(this);
  if (!developerMode()) co_return;
  Task<std::optional<TolbekPilotToolOutcome>> running = _services.pilot->provisionAnalytics();
  const std::optional<TolbekPilotToolOutcome> outcome = co_await std::move(running);
  if (self) applyTolbekPilotOutcome(outcome);
}

Task<void> SettingsJournalSection::refreshTolbekPilotContext() {
  QPointer<SettingsJournalSection> self(this);
  if (!developerMode()) co_return;
  _pilotBusy = true;
  _pilotStatus = QStringLiteral("Refreshing Tolbek pilot context...");
  Q_EMIT changed();
  try {
    Task<std::optional<TolbekPilotToolOutcome>> running = _services.pilot->refreshTolbekContext();
    const std::optional<TolbekPilotToolOutcome> outcome = co_await std::move(running);
    if (self) {
      applyTolbekPilotOutcome(outcome);
      // The reload runs only after a success and inside the try block, so the busy state lasts
      // until it ends and is also cleared if it throws.
      if (outcome && outcome->success && _hooks.reloadSettings) {
        Task<void> reloading = _hooks.reloadSettings();
        co_await std::move(reloading);
      }
    }
  } catch (...) {
    if (self) {
      _pilotBusy = false;
      Q_EMIT changed();
    }
    // The busy state is cleared first, then the failure goes on to the caller, which gets it even
    // without a living section.
    throw;
  }
  if (!self) co_return;
  _pilotBusy = false;
  Q_EMIT changed();
}

Task<bool> SettingsJournalSection::confirmTolbekPilotSeed(bool force) {
  QPointer<SettingsJournalSection> self(this);
  // With nobody to ask, the answer is no, so a seed that changes data cannot start unconfirmed.
  if (!_hooks.confirmSeed) co_return false;
  Task<bool> asking = _hooks.confirmSeed(force);
  const bool confirmed = co_await std::move(asking);
  // Also false when the section went while the question was open.
  co_return confirmed && self;
}

Task<void> SettingsJournalSection::seedTolbekPilotData(bool dryRun, bool force, int seedVersion) {
  QPointer<SettingsJournalSection> self(this);
  if (!developerMode()) co_return;
  // A dry run skips the question. For a real seed the busy state is set only after a yes, so a
  // refusal leaves nothing to undo.
  if (!dryRun) {
    Task<bool> asking = confirmTolbekPilotSeed(force);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) co_return;
  }
  _pilotBusy = true;
  _pilotStatus = dryRun ? QStringLiteral("Running dry-run pilot seed...") : QStringLiteral("Creating Tolbek pilot data...");
  Q_EMIT changed();
  try {
    Task<std::optional<TolbekPilotToolOutcome>> running = _services.pilot->seedTolbekPilotData(dryRun, force, seedVersion);
    const std::optional<TolbekPilotToolOutcome> outcome = co_await std::move(running);
    if (self) applyTolbekPilotOutcome(outcome);
  } catch (...) {
    if (self) {
      _pilotBusy = false;
      Q_EMIT changed();
    }
    throw;
  }
  if (!self) co_return;
  _pilotBusy = false;
  Q_EMIT changed();
}
