// The process-wide owner of the signed-in user's audit settings: the user's own and imported
// checklists, which checklist is active, and whether every visit is audited automatically after
// its note is written. The settings are loaded once per owner (the signed-in user, or "local"
// while nobody is signed in) from the preferences, and, when the device has none, from the cloud
// copy. Every change is written to the preferences and then copied to the cloud in the background.
// `changed` is emitted after each load and each change.
//
// The built-in checklist is never stored: it is put in front whenever the checklists are listed,
// and a stored copy of its id is dropped on reading.
//
// When the cloud copy could not be read (no answer within 4 s, a refused read, a document that is
// not settings), or the stored settings could not be read whole, changes reach the preferences
// only until the store is loaded for another owner or the program starts again: the cloud copy
// keeps what it held. Stored settings that do not read whole are used as far as they read, with
// "audit every visit" off unless that switch itself read; their text is kept aside as it stood
// before a change replaces it, and a change that cannot keep it is not stored. Such a load counts
// as failed: the next call reads again. A change the preferences refuse is not made: the settings
// stay as stored, `refusedChange` says why, and the change fails its caller. Loads never fail the
// caller; failures are logged without any checklist text.
//
// Everything runs on the UI thread's event loop. Concurrent loads share one; a change that starts
// during a load waits for it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "audits/visit_audit_preferences_repo.h"
#include "audits/visit_audit_records.h"
#include "base/async/shared_operation.h"
#include "base/async/task.h"

class Preferences;
class VisitAuditRepo;

class VisitAuditStore : public QObject {
  Q_OBJECT

 public:
  // The longest checklist text kept, in UTF-16 code units.
  static constexpr qsizetype kMaxMarkdownLength = 20000;

  // Construction seams; an empty member takes its default.
  struct Options {
    VisitAuditPreferencesRepo::UidSource currentUid;  // default: the sign-in facade's current user id
    Preferences* preferences = nullptr;               // default: the device's store
    std::shared_ptr<VisitAuditRepo> repo;             // default: VisitAuditRepo::instance()
    std::function<QString()> newId;                   // default: AppIds::uuidV4
  };

  // Created on first use and kept for the whole process; a test installs its own, none goes back
  // to the default one.
  static VisitAuditStore& instance();
  static void setInstance(VisitAuditStore* store);

  VisitAuditStore();
  explicit VisitAuditStore(Options options);
  ~VisitAuditStore() override;

  // Completes when the current owner's settings are loaded; a failed load leaves the store
  // unloaded (the next call reads again). Never fails.
  Task<void> ensureLoaded();
  bool isLoaded() const { return _loaded; }
  // Whose settings are loaded (see VisitAuditPreferencesRepo::ownerKeyOf); empty while none are.
  QString loadedOwnerKey() const { return _loaded ? _loadedOwnerKey : QString(); }
  // The settings of another owner as this device keeps them, read through the preferences (never
  // the cloud copy, which only its owner may read); none when the device keeps none. Settings that
  // do not read whole give what read, with "audit every visit" off unless the switch read (see
  // VisitAuditPreferencesRepo::readConfig). The loaded settings stay as they are.
  std::optional<VisitAuditConfigData> storedConfigOf(const QString& ownerKey) const {
    return _prefs.readConfig(ownerKey);
  }
  // The checklist settings make active: the user's of the active id, else the built-in one.
  static VisitAuditProfile activeProfileOf(const VisitAuditConfigData& config);

  // The built-in checklist, then the user's in the order they were added.
  QList<VisitAuditProfile> profiles() const;
  // The checklist of the active id, else the built-in one.
  VisitAuditProfile activeProfile() const;
  // As stored; it may name no checklist.
  QString activeProfileId() const { return _activeProfileId; }
  bool autoAudit() const { return _autoAudit; }
  // Where the current owner's settings that could not be read whole are kept, and settings stored
  // for no account of this device ("<store> (<key>)"); empty when all read.
  kept_values::Places keptPlaces() const;

  // Why the last change of the current owner's settings was not stored (the preferences refused
  // it); none once a change is stored, and for another owner. A refused change is not made: the
  // settings stay as stored, and the call fails with the store's error.
  std::optional<QString> refusedChange() const;

  // Each completes once the change is in the preferences (the cloud copy may still be written), and
  // fails when the preferences refuse it (see refusedChange).

  // Without an id, or with an id no checklist has, adds a checklist (the given id or a new one, the
  // name trimmed or "Egen granskningslista", the source); otherwise replaces that checklist's
  // text and name (trimmed, even to empty) and keeps its id, source and place. The text is cut to
  // kMaxMarkdownLength. ArgumentError "builtin profile is read-only" for the built-in id.
  Task<VisitAuditProfile> saveProfile(QString markdown, QString name, VisitAuditProfileSource source,
                                      std::optional<QString> id = std::nullopt);
  // Removes the checklist; the built-in one becomes active when it was. The built-in id: nothing.
  Task<void> deleteProfile(QString id);
  // Nothing is written or emitted when the value is the current one.
  Task<void> setActiveProfile(QString id);
  Task<void> setAutoAudit(bool value);
  // A new, unsaved `custom` checklist with the given name and the profile's text.
  VisitAuditProfile draftDuplicateProfile(const QString& name, const VisitAuditProfile& profile) const;

  // Saves the file's text as a new `imported` checklist named after its top heading (else the
  // file name) and makes it active. Bytes are decoded as UTF-8 with malformed sequences replaced.
  Task<ImportedVisitAuditProfile> importProfileBytes(QByteArray bytes, QString fileName);
  Task<ImportedVisitAuditProfile> importProfileMarkdown(QString fileName, QString text);
  // The checklist's top heading, else importFallbackName.
  static QString importedProfileName(const QString& fileName, const QString& text);
  // The file name without one final ".md", ".markdown" or ".txt" (any letter case).
  static QString importFallbackName(const QString& fileName);

 Q_SIGNALS:
  void changed();

 private:
  Task<void> _load();
  Task<void> _restoreFromMirror(QString ownerKey);
  void _takeOver(const VisitAuditConfigData& config);
  void _forget();
  void _clearConfig();
  VisitAuditConfigData _config() const;
  // Stores the settings as they now stand; when that fails, takes `before` back (logged, see
  // refusedChange) and rethrows. Only what was stored is copied to the cloud.
  void _storeChange(const VisitAuditConfigData& before);

  Options _options;
  VisitAuditPreferencesRepo _prefs;
  bool _loaded = false;
  QString _loadedOwnerKey;
  SharedOperation<void> _loading;
  bool _autoAudit = true;
  QString _activeProfileId = kBuiltinFkAuditProfileId;
  QList<VisitAuditProfile> _customProfiles;
  bool _mirrorBlocked = false;
  std::optional<QString> _refusedChange;
  QString _refusedOwnerKey;
};
