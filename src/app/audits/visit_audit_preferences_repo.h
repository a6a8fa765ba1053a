// The audit settings of each owner on this device, in the preferences store:
//   "visitAudit:<owner>"            the settings JSON as one text
//   "visitAuditUnreadable:<owner>"  the last stored settings that could not be read, kept when a
//                                   write replaced them (never read back by the app)
// The owner is the signed-in user's id, or "local" while nobody is signed in.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "audits/visit_audit_records.h"

class Preferences;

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

  // Writes the settings JSON under the owner's key. Stored text that cannot be read as settings is
  // first copied to the owner's unreadable key. Raises PreferencesWriteError when the store refuses
  // either write (the settings are then not written).
  void saveConfig(const QString& ownerKey, const VisitAuditConfigData& config);
  // None when the key is absent; FormatError or TypeError when the text cannot be read.
  std::optional<VisitAuditConfigData> readConfig(const QString& ownerKey) const;

 private:
  UidSource _currentUid;
  Preferences* _preferences;
};
