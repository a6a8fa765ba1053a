// The audit settings of each owner on this device, in the preferences store:
//   "visitAudit:<owner>"            the settings JSON as one text
//   "visitAuditUnreadable:<owner>"  written by earlier versions: settings that could not be read,
//                                   kept when a write replaced them; still named, never written
// The owner is the signed-in user's id, or "local" while nobody is signed in.
//
// Settings are read whole only when the JSON library reads all of the text and the settings,
// written back, give every member and value the text held (a member the reader does not know, a
// checklist that does not read, a value of the wrong kind: not whole). The stored text of a read
// that is not whole is kept aside as it stood (kept_values) before any write may replace it; a
// write that cannot keep it raises PreferencesWriteError and does not happen.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "audits/visit_audit_records.h"
#include "base/prefs/kept_values.h"

class Preferences;

// What the stored settings gave their reader.
struct VisitAuditConfigRead {
  bool present = false;
  bool whole = true;
  // What read: the checklists that read, the switch and the active id where they read (their
  // defaults otherwise). Meaningful when present.
  VisitAuditConfigData config;
  bool autoAuditRead = true;  // "autoAudit" held a boolean
  QString failure;            // why it is not whole
};

class VisitAuditPreferencesRepo {
 public:
  // The signed-in user's id, none while nobody is signed in.
  using UidSource = std::function<std::optional<QString>()>;

  // Empty or null arguments take the sign-in facade's current user and the device's store.
  explicit VisitAuditPreferencesRepo(UidSource currentUid = {}, Preferences* preferences = nullptr);

  // The signed-in user's id, or "local".
  QString currentOwnerKey() const;
  // The owner key of an account's id: the id, or "local" for none.
  static QString ownerKeyOf(const std::optional<QString>& uid);
  static QString configKey(const QString& ownerKey);
  static QString unreadableConfigKey(const QString& ownerKey);

  // Writes the settings JSON under the owner's key, stored settings that do not read whole kept
  // aside first. Raises PreferencesWriteError when the store refuses the write or the stored text
  // cannot be kept (the settings are then not written).
  void saveConfig(const QString& ownerKey, const VisitAuditConfigData& config);
  // The stored settings; a read that is not whole has its text kept aside (or, when that cannot be
  // done now, before the next write).
  VisitAuditConfigRead read(const QString& ownerKey);
  static VisitAuditConfigRead readStored(const kept_values::Stored& stored);
  // None when the key is absent. Settings that do not read whole give what read, with "audit every
  // visit" off unless the switch itself read, and their text is kept aside.
  std::optional<VisitAuditConfigData> readConfig(const QString& ownerKey) const;

  // Where the owner's settings that did not read whole are kept (and what an earlier version kept
  // under "visitAuditUnreadable:<owner>"), and the settings stored under an owner that no account
  // of this device is. Empty when all read.
  kept_values::Places keptPlaces(const QString& ownerKey) const;

 private:
  UidSource _currentUid;
  Preferences* _preferences;
};
