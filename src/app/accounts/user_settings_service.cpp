/*
 * Caches the signed-in user's settings, merged from the user document and this device's
 * preferences, and writes changes back. ensureLoaded answers from the cache or joins a running
 * load, while refresh forces a new one. Two counters keep late results out: the epoch, raised by
 * clear(), rejects whatever began before a sign-out, and the load ids decide which of several
 * loads may fill the cache. Setters therefore note the epoch before their first wait, save, and
 * only then update the cache. The clinic and template lists are separate caches, each tied to a
 * key.
 */
#include "accounts/user_settings_service.h"

#include "cloud/firestore/doc_value.h"

UserSettingsService& UserSettingsService::instance() {
  static auto* service = new UserSettingsService();  // never destroyed
  return *service;
}

UserSettingsService::UserSettingsService() : UserSettingsService(UsersRepo(), WhisperPreferencesRepo()) {}

UserSettingsService::UserSettingsService(UsersRepo users, WhisperPreferencesRepo whisperPreferences)
    : _users(std::move(users)), _whisperPreferences(std::move(whisperPreferences)) {}

// ---- Loading ----

// The cache is returned as a copy made first: GCC 12 moves from a member named in `co_return`.
Task<std::optional<UserSettingsData>> UserSettingsService::ensureLoaded() {
  // Only a filled cache counts as loaded: after a load that gave none, the next call loads again.
  if (_cached) {
    std::optional<UserSettingsData> copy = _cached;
    co_return copy;
  }
  // Must be read before the wait, since clear() may run while this coroutine is suspended.
  const quint64 epoch = _epoch;
  // Callers that arrive while a load runs share it, so several screens opening together cause one
  // read.
  const SharedOperation<void> load = _inFlight.isValid() ? _inFlight : _startLoad();
  co_await load.wait();
  if (epoch != _epoch) co_return std::nullopt;  // signed out meanwhile
  std::optional<UserSettingsData> copy = _cached;
  co_return copy;
}

Task<void> UserSettingsService::refresh() {
  // Dropping the running load does not stop it; it only makes later callers of ensureLoaded join
  // the new one.
  _inFlight = {};
  const SharedOperation<void> load = _startLoad();
  co_await load.wait();
}

void UserSettingsService::clear() {
  // Loads and saves still running compare their own epoch with this one when they end, so they
  // cannot put the former user's settings back.
  ++_epoch;
  _cached.reset();
  _inFlight = {};
  _clinicsCache.reset();
  _templatesCache.reset();
}

SharedOperation<void> UserSettingsService::_startLoad() {
  const quint64 id = ++_nextLoadId;
  SharedOperation<void> load = SharedOperation<void>::start(_runLoad(id, _epoch));
  // A load that finished without suspending has already passed its clean-up in _runLoad. Storing
  // it now would leave a finished load in _inFlight with nothing to remove it, and later callers
  // would join it instead of reading anew.
  if (!load.isFinished()) {
    _inFlight = load;
    _inFlightId = id;
  }
  return load;
}

Task<void> UserSettingsService::_runLoad(quint64 loadId, quint64 epoch) {
  std::optional<UserSettingsData> result;
  try {
    result = co_await _loadFromFirestore();
  } catch (...) {
    // After a refresh or a clear the slot may belong to a newer load, which an older one must not
    // remove. Clearing it on failure lets the next caller try again.
    if (_inFlightId == loadId) _inFlight = {};
    throw;
  }
  if (_inFlightId == loadId) _inFlight = {};
  // A load fills the cache unless a newer one has filled it already: an older load that ends later
  // must not put its older record back. A load that ends before a newer one (two screens of the
  // same sign-in each refreshing) still fills it, so that its caller reads what it loaded.
  if (epoch == _epoch && loadId > _filledByLoadId) {
    _cached = std::move(result);
    _filledByLoadId = loadId;
  }
}

Task<std::optional<UserSettingsData>> UserSettingsService::_loadFromFirestore() {
  const auto fromDocument = co_await _users.fetchUserSettingsForCurrentUser();
  const auto model = co_await _whisperPreferences.readModelPreference();
  const auto language = co_await _whisperPreferences.readTranscriptionLanguagePreference();
  // With nothing stored anywhere, a signed-in user still gets the defaults; none is kept for the
  // case where nobody is signed in.
  if (!fromDocument && !model && !language) {
    if (_users.hasCurrentUser()) co_return UserSettingsData::defaults();
    co_return std::nullopt;
  }
  UserSettingsData settings = fromDocument.value_or(UserSettingsData::defaults());
  // The device's preferences go on after the document's values and so win over them. The flags let
  // a preference of none replace a stored value too.
  if (model) settings = settings.copyWith({.localModelId = model->modelId, .localModelIdSet = true});
  if (language)
    settings = settings.copyWith({.transcriptionLanguage = language->language, .transcriptionLanguageSet = true});
  co_return settings;
}

std::optional<HealthFormTemplate> UserSettingsService::cachedHealthDeclarationTemplate() const {
  return UsersRepo::healthDeclarationTemplateFromSettings(_cached);
}

void UserSettingsService::healthDeclarationTemplatePublished(quint64 generation, const HealthFormTemplate& tmpl) {
  // The caller hands back the epoch it started under, so a template published before a sign-out is
  // ignored. With an empty cache there is nothing to update.
  if (generation != _epoch || !_cached) return;
  _cached->healthDeclarationTemplateJson = DocValue::fromJson(tmpl.toJson()).toMap();
  _keepLocalWrite();
}

// A write made here is newer than what a load already running read: such a load no longer fills a
// cache that holds the write (an empty cache still takes it, with everything else it read).
void UserSettingsService::_keepLocalWrite() { _filledByLoadId = _nextLoadId; }

// ---- Setters ----

void UserSettingsService::_updateCache(quint64 epoch, const UserSettingsData::Changes& changes) {
  // The user changed or signed out during the save, so the change does not belong to the present
  // cache.
  if (epoch != _epoch) return;
  const bool filled = _cached.has_value();
  _cached = _cached.value_or(UserSettingsData::defaults()).copyWith(changes);
  // With a filled cache and load 3 running, the mark becomes 3 and that load is dropped, since 3 >
  // 3 is false. A cache that was empty holds only defaults plus this change, so the mark stays and
  // load 3 may still replace it.
  if (filled) _keepLocalWrite();
}

Task<void> UserSettingsService::setPlanMode(QString mode) {
  const quint64 epoch = _epoch;
  const QString normalized = _users.normalizeSupportedPlanMode(mode);
  // The cache follows the save: an answer of false or an exception leaves the old mode in place.
  if (co_await _users.savePlanModeForCurrentUser(normalized)) _updateCache(epoch, {.planMode = normalized});
}

Task<void> UserSettingsService::setSignatureName(QString name) {
  const quint64 epoch = _epoch;
  const QString trimmed = name.trimmed();
  // A blank name is saved as none, which clears the stored signature.
  const std::optional<QString> value = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
  if (co_await _users.saveSignatureNameForCurrentUser(value))
    _updateCache(epoch, {.signatureName = value, .signatureNameSet = true});
}

Task<void> UserSettingsService::setPreferredSummaryLanguage(std::optional<QString> language) {
  const quint64 epoch = _epoch;
  if (co_await _users.savePreferredSummaryLanguageForCurrentUser(language))
    _updateCache(epoch, {.preferredSummaryLanguage = language});
}

Task<void> UserSettingsService::setHelpImproveEnabled(bool enabled) {
  const quint64 epoch = _epoch;
  if (co_await _users.saveHelpImproveEnabledForCurrentUser(enabled)) _updateCache(epoch, {.helpImproveEnabled = enabled});
}

Task<void> UserSettingsService::setTranscriptionLanguage(std::optional<QString> language) {
  const quint64 epoch = _epoch;
  const QString trimmed = language.value_or(QString()).trimmed();
  const std::optional<QString> value = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
  // The device's preference is written first; if that throws, neither the document nor the cache
  // changes.
  co_await _whisperPreferences.saveTranscriptionLanguagePreference(value);
  // The answer is not consulted, because the device now holds the choice and a load puts that over
  // the document's value.
  co_await _users.saveTranscriptionLanguageForCurrentUser(value);
  _updateCache(epoch, {.transcriptionLanguage = value, .transcriptionLanguageSet = true});
}

Task<void> UserSettingsService::setLocalModelId(std::optional<QString> modelId, bool automatic) {
  const quint64 epoch = _epoch;
  // The model is kept on this device only and not in the user document. Without an id the
  // preference is removed and the automatic flag plays no part.
  if (modelId)
    co_await _whisperPreferences.saveModelPreference(automatic, *modelId);
  else
    co_await _whisperPreferences.clearModelPreference();
  _updateCache(epoch, {.localModelId = modelId, .localModelIdSet = true});
}

// ---- Journal caches ----

void UserSettingsService::setClinicsCache(const QString& key, QList<TolbekClinic> clinics) {
  // One list is held at a time, so storing under another key drops the former one.
  _clinicsCache.emplace(key, std::move(clinics));
}

bool UserSettingsService::hasClinicsCacheFor(const QString& key) const {
  return _clinicsCache && _clinicsCache->first == key;
}

std::optional<QList<TolbekClinic>> UserSettingsService::getClinicsCache(const QString& key) const {
  // None means not cached under this key, whereas a cached empty list comes back as an empty list.
  if (!hasClinicsCacheFor(key)) return std::nullopt;
  return _clinicsCache->second;
}

void UserSettingsService::setTemplatesCache(const QString& key, QList<TolbekTemplate> templates) {
  _templatesCache.emplace(key, std::move(templates));
}

bool UserSettingsService::hasTemplatesCacheFor(const QString& key) const {
  return _templatesCache && _templatesCache->first == key;
}

std::optional<QList<TolbekTemplate>> UserSettingsService::getTemplatesCache(const QString& key) const {
  // Checking the key first keeps templates fetched under another key from being returned, and
  // makes the access below valid.
  if (!hasTemplatesCacheFor(key)) return std::nullopt;
  return _templatesCache->second;
}
