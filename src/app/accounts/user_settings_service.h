// The signed-in user's settings kept in memory: loaded once per sign-in (concurrent callers share
// one load), overlaid with this device's recogniser preferences, written through to the user
// document and to the cache by the setters, and cleared at sign-out. Also keeps the two lists
// that the settings screen fetched from the outside journal system.
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "accounts/health_form_template.h"
#include "accounts/tolbek_records.h"
#include "accounts/user_settings_data.h"
#include "accounts/users_repo.h"
#include "accounts/whisper_preferences_repo.h"
#include "base/async/shared_operation.h"
#include "base/async/task.h"

class UserSettingsService {
 public:
  static UserSettingsService& instance();

  UserSettingsService();
  UserSettingsService(UsersRepo users, WhisperPreferencesRepo whisperPreferences);
  UserSettingsService(const UserSettingsService&) = delete;
  UserSettingsService& operator=(const UserSettingsService&) = delete;

  // The cached settings, else those of the load in flight (one is started when none runs). None
  // when signed out and the device has no recogniser preferences. A failed load fails every
  // waiting caller and caches nothing.
  Task<std::optional<UserSettingsData>> ensureLoaded();
  // Runs a new load (not joining one in flight) and waits for it; its result replaces the cache
  // unless a load started after it has ended first.
  Task<void> refresh();
  // Forgets the cached settings, the load in flight and both journal caches. A load or setter
  // still running for the previous user leaves nothing behind in the cache.
  void clear();

  // The cached record as it stands, without loading.
  const std::optional<UserSettingsData>& cached() const { return _cached; }
  // The template of the cached settings; none when nothing is cached or it has none. TypeError for
  // a stored template that cannot be read.
  std::optional<HealthFormTemplate> cachedHealthDeclarationTemplate() const;
  // Advanced by clear(): what a write started for one user may still put into the cache.
  quint64 cacheGeneration() const { return _epoch; }
  // The user document now holds this template (just published): a cached record takes it, unless
  // the cache was cleared since `generation`.
  void healthDeclarationTemplatePublished(quint64 generation, const HealthFormTemplate& tmpl);

  // Each writes first, then puts the new value into the cached record (made from the defaults
  // when nothing is cached). A failed write reaches the caller and leaves the cache unchanged.
  Task<void> setPlanMode(QString mode);
  Task<void> setSignatureName(QString name);
  Task<void> setPreferredSummaryLanguage(std::optional<QString> language);
  Task<void> setHelpImproveEnabled(bool enabled);
  // Device preference and document; the cache gets the language even when signed out.
  Task<void> setTranscriptionLanguage(std::optional<QString> language);
  // Device preference only; none clears it.
  Task<void> setLocalModelId(std::optional<QString> modelId, bool automatic);

  void setClinicsCache(const QString& key, QList<TolbekClinic> clinics);
  bool hasClinicsCacheFor(const QString& key) const;
  std::optional<QList<TolbekClinic>> getClinicsCache(const QString& key) const;
  void setTemplatesCache(const QString& key, QList<TolbekTemplate> templates);
  bool hasTemplatesCacheFor(const QString& key) const;
  std::optional<QList<TolbekTemplate>> getTemplatesCache(const QString& key) const;

 private:
  SharedOperation<void> _startLoad();
  Task<void> _runLoad(quint64 loadId, quint64 epoch);
  Task<std::optional<UserSettingsData>> _loadFromFirestore();
  // Replaces the cached record with a changed copy, unless the cache was cleared since `epoch`.
  void _updateCache(quint64 epoch, const UserSettingsData::Changes& changes);
  void _keepLocalWrite();

  UsersRepo _users;
  WhisperPreferencesRepo _whisperPreferences;
  std::optional<UserSettingsData> _cached;
  SharedOperation<void> _inFlight;
  quint64 _inFlightId = 0;
  quint64 _nextLoadId = 0;
  quint64 _filledByLoadId = 0;  // the newest load that has filled the cache
  quint64 _epoch = 0;  // advanced by clear()
  std::optional<std::pair<QString, QList<TolbekClinic>>> _clinicsCache;
  std::optional<std::pair<QString, QList<TolbekTemplate>>> _templatesCache;
};
