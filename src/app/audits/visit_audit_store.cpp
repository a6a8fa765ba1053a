/*
 * Keeps one user's audit settings in memory, stored in the preferences and mirrored to the cloud.
 * A load reads the preferences and turns to the cloud copy only when they hold nothing for the
 * owner. Each change waits for ensureLoaded, takes a snapshot with _config, edits the members and
 * calls _storeChange, which saves, mirrors and signals, or goes back to the snapshot when saving
 * fails. _mirrorBlocked stops the mirroring while the cloud may hold settings this store has not
 * seen.
 */
#include "audits/visit_audit_store.h"

#include <QRegularExpression>

#include "audits/audits_log.h"
#include "audits/builtin_fk_audit_profile.h"
#include "audits/visit_audit_import_repo.h"
#include "audits/visit_audit_markdown.h"
#include "audits/visit_audit_repo.h"
#include "base/async/stream.h"
#include "base/errors/argument_error.h"
#include "base/text/app_ids.h"
#include "base/time/app_clock.h"

namespace {

// Not owned: whoever installs a store must keep it alive until another, or null for the built-in
// one, is installed.
VisitAuditStore* installedStore = nullptr;

// At most kMaxMarkdownLength code units, never ending in the first half of a surrogate pair.
QString cutMarkdown(const QString& markdown) {
  if (markdown.size() <= VisitAuditStore::kMaxMarkdownLength) return markdown;
  qsizetype length = VisitAuditStore::kMaxMarkdownLength;
  if (markdown.at(length - 1).isHighSurrogate()) --length;
  return markdown.left(length);
}

QString defaultProfileName() { return QStringLiteral("Egen granskningslista"); }

// The cloud copy of one change; its failure is only logged.
Task<void> mirrorSettings(std::shared_ptr<VisitAuditRepo> repo, VisitAuditConfigData config) {
  try {
    Task<bool> writing = repo->mirrorConfigForCurrentFirebaseUser(std::move(config));
    co_await std::move(writing);
  } catch (...) {
    qCWarning(lcAudits).noquote() << QStringLiteral("⚠️ [visitAudit] mirror write: ") +
                                         describeError(std::current_exception());
  }
}

}  // namespace

VisitAuditStore& VisitAuditStore::instance() {
  static VisitAuditStore* builtIn = new VisitAuditStore();
  return installedStore ? *installedStore : *builtIn;
}

void VisitAuditStore::setInstance(VisitAuditStore* store) { installedStore = store; }

VisitAuditStore::VisitAuditStore() : VisitAuditStore(Options{}) {}

VisitAuditStore::VisitAuditStore(Options options)
    : _options(std::move(options)), _prefs(_options.currentUid, _options.preferences) {
  // Taken once: a repository installed after this store was built does not reach it.
  if (!_options.repo) _options.repo = VisitAuditRepo::instance();
  if (!_options.newId) _options.newId = [] { return AppIds::uuidV4(); };
}

VisitAuditStore::~VisitAuditStore() = default;

// ---- loading ----

Task<void> VisitAuditStore::ensureLoaded() {
  const QString owner = _prefs.currentOwnerKey();
  if (_loaded && _loadedOwnerKey == owner) co_return;
  if (_loaded) _forget();
  // Callers that arrive during a load join it. A finished one is started anew, which happens after
  // a partial read, since that leaves _loaded false.
  if (!_loading.isValid() || _loading.isFinished()) _loading = SharedOperation<void>::start(_load());
  const SharedOperation<void> loading = _loading;
  Task<void> waiting = loading.wait();
  co_await std::move(waiting);
}

void VisitAuditStore::_forget() {
  _refusedChange.reset();
  _loaded = false;
  _loadedOwnerKey.clear();
  _loading = {};
  _clearConfig();
}

void VisitAuditStore::_clearConfig() {
  _customProfiles.clear();
  _autoAudit = true;
  _activeProfileId = kBuiltinFkAuditProfileId;
  _mirrorBlocked = false;
}

Task<void> VisitAuditStore::_load() {
  // Taken once, before any wait: if the user changes during the cloud fetch, _loadedOwnerKey no
  // longer matches and the next ensureLoaded loads again.
  const QString owner = _prefs.currentOwnerKey();
  // Nothing of an earlier reading stays in memory: one that read in part (and left the store not
  // loaded) may have been another account's.
  _clearConfig();
  const VisitAuditConfigRead stored = _prefs.read(owner);
  if (stored.present && !stored.whole) {
    qCWarning(lcAudits).noquote() << QStringLiteral("⚠️ [visitAudit] load failed: ") + stored.failure;
    // What read is used in memory, and only there: visits are not audited automatically unless
    // the switch itself read, and the stored text (kept aside) is replaced only by a change. The
    // defaults in memory are no copy of this user's settings: they must not replace the cloud
    // copy, which may be the only readable one left. The next call reads again.
    _takeOver(stored.config);
    if (!stored.autoAuditRead) _autoAudit = false;
    _mirrorBlocked = true;
    Q_EMIT changed();
    co_return;
  }
  if (stored.present) {
    _takeOver(stored.config);
  } else {
    Task<void> restoring = _restoreFromMirror(owner);
    co_await std::move(restoring);
  }
  // Also set after a failed restore: the store then works on the defaults, without mirroring, and
  // does not ask the cloud again until the owner changes.
  _loaded = true;
  _loadedOwnerKey = owner;
  Q_EMIT changed();
}

Task<void> VisitAuditStore::_restoreFromMirror(QString ownerKey) {
  std::optional<VisitAuditConfigData> fetched;
  try {
    Task<std::optional<VisitAuditConfigData>> fetching = _options.repo->fetchConfigDataForCurrentFirebaseUser();
    fetched = co_await std::move(fetching);
  } catch (...) {
    qCWarning(lcAudits).noquote() << QStringLiteral("⚠️ [visitAudit] mirror restore skipped: ") +
                                         describeError(std::current_exception());
    // A timeout or an unreadable document does not mean there is none, so later changes must not
    // be written over it.
    _mirrorBlocked = true;
    co_return;
  }
  _mirrorBlocked = false;
  // No user, no cloud or no document: the defaults stay in memory and are not saved, so a later
  // load that still finds nothing stored asks the cloud again.
  if (!fetched) co_return;
  _takeOver(*fetched);
  try {
    // Saves what _takeOver kept, not the fetched record. If the write fails, the restored settings
    // still hold in memory.
    _prefs.saveConfig(ownerKey, _config());
  } catch (...) {
    qCWarning(lcAudits).noquote() << QStringLiteral("⚠️ [visitAudit] prefs write failed: ") +
                                         describeError(std::current_exception());
  }
}

// An entry under the built-in id is left out because profiles() adds the built-in checklist
// itself. The active id is taken unchecked; one that names no entry resolves to the built-in
// checklist in activeProfileOf.
void VisitAuditStore::_takeOver(const VisitAuditConfigData& config) {
  _autoAudit = config.autoAudit;
  _activeProfileId = config.activeProfileId;
  _customProfiles.clear();
  for (const VisitAuditProfile& profile : config.profiles)
    if (profile.id != kBuiltinFkAuditProfileId) _customProfiles.append(profile);
}

// ---- reading ----

std::optional<QString> VisitAuditStore::refusedChange() const {
  // The user may have changed with no ensureLoaded since, so the owner is compared here and one
  // account is not shown another's refusal.
  if (_refusedOwnerKey != _prefs.currentOwnerKey()) return std::nullopt;
  return _refusedChange;
}

kept_values::Places VisitAuditStore::keptPlaces() const { return _prefs.keptPlaces(_prefs.currentOwnerKey()); }

QList<VisitAuditProfile> VisitAuditStore::profiles() const {
  QList<VisitAuditProfile> all;
  all.reserve(_customProfiles.size() + 1);
  all.append(builtinFkAuditProfile());
  all.append(_customProfiles);
  return all;
}

VisitAuditProfile VisitAuditStore::activeProfile() const { return activeProfileOf(_config()); }

// Takes a configuration whether or not _takeOver has filtered it, so an entry that claims the
// built-in id is passed over. With entries A and B and active id C, the loop finds nothing and the
// built-in checklist is the answer.
VisitAuditProfile VisitAuditStore::activeProfileOf(const VisitAuditConfigData& config) {
  for (const VisitAuditProfile& profile : config.profiles)
    if (profile.id == config.activeProfileId && profile.id != kBuiltinFkAuditProfileId) return profile;
  return builtinFkAuditProfile();
}

// ---- changing ----

VisitAuditConfigData VisitAuditStore::_config() const {
  VisitAuditConfigData config;
  config.autoAudit = _autoAudit;
  config.activeProfileId = _activeProfileId;
  config.profiles = _customProfiles;
  return config;
}

// Call it after editing the members, with the snapshot taken before. Saving comes first, so a
// change the preferences refused is not sent to the cloud.
void VisitAuditStore::_storeChange(const VisitAuditConfigData& before) {
  const VisitAuditConfigData config = _config();
  try {
    _prefs.saveConfig(_prefs.currentOwnerKey(), config);
  } catch (...) {
    // Not stored: not made. What shows is what is stored, and the caller learns of the failure.
    const std::exception_ptr failure = std::current_exception();
    const QString reason = describeError(failure);
    qCWarning(lcAudits).noquote() << QStringLiteral("⚠️ [visitAudit] prefs write failed: ") + reason;
    _takeOver(before);
    _refusedChange = reason;
    _refusedOwnerKey = _prefs.currentOwnerKey();
    Q_EMIT changed();
    std::rethrow_exception(failure);
  }
  _refusedChange.reset();
  // Not awaited, so a change is complete without the network. A block lasts until _clearConfig
  // lifts it in a later load.
  if (!_mirrorBlocked) detach(mirrorSettings(_options.repo, config), "visit audit settings mirror");
  Q_EMIT changed();
}

// Without an id this adds a checklist; with a known id it replaces that one in place, keeping its
// source whatever the source argument says; with an unknown id it adds one under that id, which is
// how a draft from draftDuplicateProfile can be stored.
Task<VisitAuditProfile> VisitAuditStore::saveProfile(QString markdown, QString name, VisitAuditProfileSource source,
                                                     std::optional<QString> id) {
  Task<void> loading = ensureLoaded();
  co_await std::move(loading);
  if (id && *id == kBuiltinFkAuditProfileId)
    throw ArgumentError(QStringLiteral("id"), QStringLiteral("builtin profile is read-only"), *id);
  // No co_await stands between this snapshot and _storeChange, so a roll-back cannot undo another
  // change made on the same thread.
  const VisitAuditConfigData before = _config();
  const QString text = cutMarkdown(markdown);
  const QString trimmed = name.trimmed();
  const PreciseDateTime now = AppClock::nowPrecise();

  qsizetype index = -1;
  if (id) {
    for (qsizetype i = 0; i < _customProfiles.size(); ++i) {
      if (_customProfiles[i].id == *id) {
        index = i;
        break;
      }
    }
  }
  VisitAuditProfile saved;
  if (index < 0) {
    saved.id = id ? *id : _options.newId();
    saved.name = trimmed.isEmpty() ? defaultProfileName() : trimmed;
    saved.source = source;
    saved.markdown = text;
    saved.updatedAt = now;
    _customProfiles.append(saved);
  } else {
    saved = _customProfiles[index].copyWith(text, trimmed, now);
    _customProfiles[index] = saved;
  }
  _storeChange(before);
  co_return saved;
}

Task<void> VisitAuditStore::deleteProfile(QString id) {
  Task<void> loading = ensureLoaded();
  co_await std::move(loading);
  if (id == kBuiltinFkAuditProfileId) co_return;
  const VisitAuditConfigData before = _config();
  _customProfiles.removeIf([&id](const VisitAuditProfile& profile) { return profile.id == id; });
  // Part of the same save as the removal, so the stored active id does not point at the deleted
  // checklist.
  if (_activeProfileId == id) _activeProfileId = kBuiltinFkAuditProfileId;
  _storeChange(before);
}

Task<void> VisitAuditStore::setActiveProfile(QString id) {
  Task<void> loading = ensureLoaded();
  co_await std::move(loading);
  if (_activeProfileId == id) co_return;
  const VisitAuditConfigData before = _config();
  _activeProfileId = id;
  _storeChange(before);
}

Task<void> VisitAuditStore::setAutoAudit(bool value) {
  Task<void> loading = ensureLoaded();
  co_await std::move(loading);
  if (_autoAudit == value) co_return;
  const VisitAuditConfigData before = _config();
  _autoAudit = value;
  _storeChange(before);
}

VisitAuditProfile VisitAuditStore::draftDuplicateProfile(const QString& name, const VisitAuditProfile& profile) const {
  VisitAuditProfile draft;
  draft.id = _options.newId();
  draft.name = name;
  draft.source = VisitAuditProfileSource::custom;
  draft.markdown = profile.markdown;
  draft.updatedAt = AppClock::nowPrecise();
  return draft;
}

// ---- importing ----

QString VisitAuditStore::importFallbackName(const QString& fileName) {
  // Anchored at the very end, so one extension goes: plan.txt.md becomes plan.txt. A file named
  // just .md leaves an empty name, which saveProfile replaces with its default.
  static const QRegularExpression extension(QStringLiteral("\\.(md|markdown|txt)\\z"),
                                            QRegularExpression::CaseInsensitiveOption);
  QString name = fileName;
  return name.remove(extension);
}

QString VisitAuditStore::importedProfileName(const QString& fileName, const QString& text) {
  const VisitAuditChecklist checklist = parseVisitAuditMarkdown(text);
  if (checklist.title) return *checklist.title;
  return importFallbackName(fileName);
}

Task<ImportedVisitAuditProfile> VisitAuditStore::importProfileBytes(QByteArray bytes, QString fileName) {
  Task<ImportedVisitAuditProfile> importing =
      importProfileMarkdown(std::move(fileName), VisitAuditImportRepo::markdownFromBytes(bytes));
  ImportedVisitAuditProfile imported = co_await std::move(importing);
  co_return imported;
}

// Makes two changes, each saved and signalled: if the second fails, the checklist stays stored but
// is not active. No id is passed, so importing one file twice adds two entries.
Task<ImportedVisitAuditProfile> VisitAuditStore::importProfileMarkdown(QString fileName, QString text) {
  const QString name = importedProfileName(fileName, text);
  Task<VisitAuditProfile> saving = saveProfile(text, name, VisitAuditProfileSource::imported);
  VisitAuditProfile saved = co_await std::move(saving);
  Task<void> activating = setActiveProfile(saved.id);
  co_await std::move(activating);
  // Measured on the text as given, since saved holds the cut one; a text of exactly the limit is
  // not cut.
  co_return ImportedVisitAuditProfile{std::move(saved), text.size() > kMaxMarkdownLength};
}
