#include "audits/visit_audit_preferences_repo.h"

#include "audits/audits_log.h"
#include "base/async/stream.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"
#include "cloud/auth/cloud_auth.h"

VisitAuditPreferencesRepo::VisitAuditPreferencesRepo(UidSource currentUid, Preferences* preferences)
    : _currentUid(std::move(currentUid)), _preferences(preferences ? preferences : &Preferences::instance()) {
  if (!_currentUid) {
    _currentUid = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      if (!user) return std::nullopt;
      return user->uid;
    };
  }
}

QString VisitAuditPreferencesRepo::currentOwnerKey() const { return ownerKeyOf(_currentUid()); }

QString VisitAuditPreferencesRepo::ownerKeyOf(const std::optional<QString>& uid) {
  if (!uid || uid->isEmpty()) return QStringLiteral("local");
  return *uid;
}

QString VisitAuditPreferencesRepo::configKey(const QString& ownerKey) { return PrefsKeys::visitAudit(ownerKey); }

QString VisitAuditPreferencesRepo::unreadableConfigKey(const QString& ownerKey) {
  return PrefsKeys::visitAuditUnreadable(ownerKey);
}

void VisitAuditPreferencesRepo::saveConfig(const QString& ownerKey, const VisitAuditConfigData& config) {
  const QString key = configKey(ownerKey);
  if (const std::optional<QString> stored = _preferences->getString(key)) {
    bool readable = true;
    try {
      VisitAuditConfigData::fromJsonString(*stored);
    } catch (...) {
      readable = false;
      qCWarning(lcAudits).noquote() << QStringLiteral("⚠️ [visitAudit] replacing unreadable settings: ") +
                                           describeError(std::current_exception());
    }
    if (!readable) {
      const QString backup = unreadableConfigKey(ownerKey);
      _preferences->write(backup, *stored);
      qCWarning(lcAudits).noquote() << QStringLiteral("⚠️ [visitAudit] unreadable settings kept under ") + backup;
    }
  }
  _preferences->write(key, QString::fromStdString(config.toJson().dump()));
}

std::optional<VisitAuditConfigData> VisitAuditPreferencesRepo::readConfig(const QString& ownerKey) const {
  const std::optional<QString> stored = _preferences->getString(configKey(ownerKey));
  if (!stored) return std::nullopt;
  return VisitAuditConfigData::fromJsonString(*stored);
}
