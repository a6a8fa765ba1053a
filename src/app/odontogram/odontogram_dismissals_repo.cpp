/*
 * Keeps sets of mark keys as string lists in the preferences store. Reading and saving build the
 * key with the same function, so a list is found again only under the user and recording it was
 * saved with. The current-user variants ask the uid source anew on each call, then hand over to
 * the explicit ones.
 */
#include "odontogram/odontogram_dismissals_repo.h"

#include <QStringList>

#include "base/prefs/kept_values.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"
#include "cloud/auth/cloud_auth.h"

OdontogramDismissalsRepo::OdontogramDismissalsRepo(UidSource currentUid, Preferences* preferences)
    : _currentUid(std::move(currentUid)), _preferences(preferences ? preferences : &Preferences::instance()) {
  // An empty source is replaced here, so the other methods call _currentUid without testing it.
  if (!_currentUid)
    _currentUid = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      if (!user) return std::nullopt;
      return user->uid;
    };
}

QString OdontogramDismissalsRepo::dismissedMarksKey(const QString& recordingId, const std::optional<QString>& userId) {
  return PrefsKeys::odoDismissed(userId.value_or(QStringLiteral("noauth")), recordingId);
}

QSet<QString> OdontogramDismissalsRepo::readDismissedMarkKeys(const QString& recordingId,
                                                              const std::optional<QString>& userId) const {
  const QStringList keys = _preferences->getStringList(dismissedMarksKey(recordingId, userId)).value_or(QStringList());
  return QSet<QString>(keys.cbegin(), keys.cend());
}

QSet<QString> OdontogramDismissalsRepo::readDismissedMarkKeysForCurrentUser(const QString& recordingId) const {
  return readDismissedMarkKeys(recordingId, _currentUid());
}

void OdontogramDismissalsRepo::saveDismissedMarkKeys(const QSet<QString>& keys, const QString& recordingId,
                                                     const std::optional<QString>& userId) {
  if (userId) known_owners::note(*_preferences, *userId);
  // The order comes from the set's iteration and carries no meaning; reading turns the list back
  // into a set.
  _preferences->write(dismissedMarksKey(recordingId, userId), QStringList(keys.cbegin(), keys.cend()));
}

void OdontogramDismissalsRepo::saveDismissedMarkKeysForCurrentUser(const QSet<QString>& keys,
                                                                   const QString& recordingId) {
  saveDismissedMarkKeys(keys, recordingId, _currentUid());
}

QStringList OdontogramDismissalsRepo::keptForNoAccount(const QString& recordingId) const {
  QStringList places;
  // The colon belongs to the comparison: for recording "12" a key ending in ":12" matches, one
  // ending in ":112" does not.
  for (const QString& key : known_owners::unreadKeys(*_preferences, {QStringLiteral("odoDismissed:")}))
    if (key.endsWith(QLatin1Char(':') + recordingId)) places << kept_values::placeOf(*_preferences, key);
  return places;
}

QFuture<void> OdontogramDismissalsRepo::keptForNoAccountReady() const { return known_owners::indexed(*_preferences); }
