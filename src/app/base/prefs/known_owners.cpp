/*
 * Decides which owners have a reader here and finds the keys left without one. `note` extends the
 * stored list that `isKnown` consults, and `unreadKeys` checks the owners in the store's key index
 * against it.
 */
#include "base/prefs/known_owners.h"

#include <QLoggingCategory>
#include <algorithm>

#include "base/prefs/owned_keys.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

namespace known_owners {

namespace {

bool nobody(const QString& owner) { return owner == QLatin1String("local") || owner == QLatin1String("noauth"); }

}  // namespace

bool isKnown(const Preferences& preferences, const QString& owner) {
  if (nobody(owner)) return true;
  // No stored list and a list without the owner both give false.
  const std::optional<QStringList> known = preferences.ownedKeys().knownOwners();
  return known && known->contains(owner);
}

bool note(Preferences& preferences, const QString& owner) {
  if (owner.isEmpty() || nobody(owner)) return true;
  const std::optional<QStringList> stored = preferences.ownedKeys().knownOwners();
  if (stored && stored->contains(owner)) return true;
  // Starts from an empty list when none is stored, so the first account creates it.
  QStringList known = stored.value_or(QStringList());
  known << owner;
  if (preferences.setValue(PrefsKeys::knownOwners, known)) return true;
  qCWarning(lcPreferences).noquote() << QStringLiteral("The list of the accounts with records here could not be stored");
  return false;
}

QStringList unreadKeys(const Preferences& preferences, const QStringList& prefixes) {
  OwnedKeys& index = preferences.ownedKeys();
  QStringList unread;
  // Without a list only the signed-out owners are known (see above).
  for (const QString& owner : index.owners()) {
    if (isKnown(preferences, owner)) continue;
    // A copy of the index's map, so the loop runs without holding its lock.
    const QMap<QString, QString> keys = index.keysOf(owner);
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
      if (prefixes.contains(it.value())) unread << it.key();
  }
  // The index holds keys close to any owner prefix, so they are narrowed to those asked for: with
  // "abc/", the key "ab/x" matches, one letter missing.
  for (const QString& key : index.damagedKeys())
    if (std::any_of(prefixes.begin(), prefixes.end(),
                    [&key](const QString& prefix) { return OwnedKeys::beginsNearly(key, prefix); }))
      unread << key;
  // Owners come in hash order and damaged keys follow them; sorting gives one stable order.
  std::sort(unread.begin(), unread.end());
  return unread;
}

QFuture<void> indexed(const Preferences& preferences) { return preferences.ownedKeys().built(); }

}  // namespace known_owners
