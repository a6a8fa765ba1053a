/*
 * Keeps one settings text per owner in the preferences and judges, when reading it back, whether
 * all of it was understood. Both read methods fetch the text and leave the judging to readStored,
 * then report a text that is not whole to kept_values. saveConfig passes the same judgement along
 * as a callback, so reading and overwriting agree on which stored text has to be kept.
 */
#include "audits/visit_audit_preferences_repo.h"

#include "audits/audits_log.h"
#include "base/async/stream.h"
#include "base/json/json_whole.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"
#include "cloud/auth/cloud_auth.h"

using Json = nlohmann::ordered_json;

VisitAuditPreferencesRepo::VisitAuditPreferencesRepo(UidSource currentUid, Preferences* preferences)
    : _currentUid(std::move(currentUid)), _preferences(preferences ? preferences : &Preferences::instance()) {
  if (!_currentUid) {
    // Asks for the user on each call, so a later sign-in or sign-out changes the owner key without
    // a new repo.
    _currentUid = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      if (!user) return std::nullopt;
      return user->uid;
    };
  }
}

QString VisitAuditPreferencesRepo::currentOwnerKey() const { return ownerKeyOf(_currentUid()); }

QString VisitAuditPreferencesRepo::ownerKeyOf(const std::optional<QString>& uid) {
  // An empty id counts as nobody signed in, so it shares the "local" settings.
  if (!uid || uid->isEmpty()) return QStringLiteral("local");
  return *uid;
}

QString VisitAuditPreferencesRepo::configKey(const QString& ownerKey) { return PrefsKeys::visitAudit(ownerKey); }

QString VisitAuditPreferencesRepo::unreadableConfigKey(const QString& ownerKey) {
  return PrefsKeys::visitAuditUnreadable(ownerKey);
}

VisitAuditConfigRead VisitAuditPreferencesRepo::readStored(const kept_values::Stored& stored) {
  VisitAuditConfigRead read;
  read.present = stored.present;
  if (!stored.present) return read;
  // The struct starts out as whole, which suits an absent key. From here on the early returns must
  // report the opposite, so both flags drop until the end proves them.
  read.whole = false;
  read.autoAuditRead = false;
  if (!stored.isText()) {
    read.failure = QStringLiteral("FormatError: audit settings are not stored as a text");
    return read;
  }
  const std::optional<Json> json = json_whole::parse(stored.text->toStdString());
  if (!json) {
    read.failure = QStringLiteral("FormatError: audit settings are not JSON");
    return read;
  }
  if (!json->is_object()) {
    read.failure = QStringLiteral("TypeError: audit settings must be a JSON object");
    return read;
  }
  // The members one by one, so that a checklist that does not read leaves the others.
  Json members = *json;
  Json profiles = Json::array();
  if (const auto it = json->find("profiles"); it != json->end() && it->is_array()) {
    for (const Json& element : *it) {
      try {
        if (element.is_object()) read.config.profiles.append(VisitAuditProfile::fromJson(element));
      } catch (const std::exception& e) {
        // The first failure is the one reported; later ones do not replace it.
        if (read.failure.isEmpty()) read.failure = QString::fromUtf8(e.what());
      }
    }
    // fromMap would read the checklists again and throw at the first bad one, losing the switch
    // and the active id with it.
    members.erase("profiles");
  }
  try {
    const VisitAuditConfigData rest = VisitAuditConfigData::fromMap(members);
    read.config.autoAudit = rest.autoAudit;
    read.config.activeProfileId = rest.activeProfileId;
  } catch (const std::exception& e) {
    if (read.failure.isEmpty()) read.failure = QString::fromUtf8(e.what());
  }
  // fromMap passes over a switch of the wrong kind in silence, so its kind is checked here to tell
  // a stored value from the default.
  const auto autoAudit = json->find("autoAudit");
  read.autoAuditRead = autoAudit != json->end() && autoAudit->is_boolean();
  // Writing the settings back shows what was passed over without an exception. With "autoAudit":
  // "yes", for example, the config keeps its default, toJson writes a boolean, and the stored text
  // is not covered.
  read.whole = read.failure.isEmpty() && json_whole::covers(read.config.toJson(), *json);
  if (!read.whole && read.failure.isEmpty()) read.failure = QStringLiteral("FormatError: audit settings could not be read in full");
  return read;
}

VisitAuditConfigRead VisitAuditPreferencesRepo::read(const QString& ownerKey) {
  const QString key = configKey(ownerKey);
  const VisitAuditConfigRead found = readStored(kept_values::textOf(*_preferences, key));
  if (found.present && !found.whole) kept_values::afterRead(*_preferences, key, ownerKey);
  return found;
}

void VisitAuditPreferencesRepo::saveConfig(const QString& ownerKey, const VisitAuditConfigData& config) {
  const QString key = configKey(ownerKey);
  known_owners::note(*_preferences, ownerKey);
  kept_values::replace(
      *_preferences, key, ownerKey, [](const kept_values::Stored& stored) { return readStored(stored).whole; },
      QString::fromStdString(config.toJson().dump()));
}

std::optional<VisitAuditConfigData> VisitAuditPreferencesRepo::readConfig(const QString& ownerKey) const {
  const QString key = configKey(ownerKey);
  VisitAuditConfigRead found = readStored(kept_values::textOf(*_preferences, key));
  if (!found.present) return std::nullopt;
  if (found.whole) return found.config;
  kept_values::afterRead(*_preferences, key, ownerKey);
  // read() leaves the default in place and reports autoAuditRead instead.
  if (!found.autoAuditRead) found.config.autoAudit = false;
  return found.config;
}

kept_values::Places VisitAuditPreferencesRepo::keptPlaces(const QString& ownerKey) const {
  return kept_values::placesOf(*_preferences, {configKey(ownerKey)}, unreadableConfigKey(ownerKey),
                               {QStringLiteral("visitAudit:"), QStringLiteral("visitAuditUnreadable:")});
}
