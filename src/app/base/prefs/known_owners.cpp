#include "base/prefs/known_owners.h"

#include <QLoggingCategory>
#include <algorithm>

#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

namespace known_owners {

namespace {

bool nobody(const QString& owner) { return owner == QLatin1String("local") || owner == QLatin1String("noauth"); }

// Whether the texts differ by at most one letter changed, missing or added.
bool withinOneEdit(QStringView a, QStringView b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  qsizetype i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) return a.sliced(std::min(i + 1, a.size())) == b.sliced(std::min(i + 1, b.size()));
  return a.sliced(i) == b.sliced(i + 1);
}

// Whether the key begins with the prefix damaged by one letter.
bool beginsNearly(const QString& key, const QString& prefix) {
  for (qsizetype n = prefix.size() - 1; n <= prefix.size() + 1; ++n)
    if (n <= key.size() && withinOneEdit(QStringView(key).first(n), prefix)) return true;
  return false;
}

}  // namespace

bool isKnown(const Preferences& preferences, const QString& owner) {
  if (nobody(owner)) return true;
  const std::optional<QStringList> known = preferences.getStringList(PrefsKeys::knownOwners);
  return known && known->contains(owner);
}

bool note(Preferences& preferences, const QString& owner) {
  if (owner.isEmpty() || nobody(owner)) return true;
  const std::optional<QStringList> stored = preferences.getStringList(PrefsKeys::knownOwners);
  if (stored && stored->contains(owner)) return true;
  QStringList known = stored.value_or(QStringList());
  known << owner;
  if (preferences.setValue(PrefsKeys::knownOwners, known)) return true;
  qCWarning(lcPreferences).noquote() << QStringLiteral("The list of the accounts with records here could not be stored");
  return false;
}

QStringList unreadKeys(const Preferences& preferences, const QStringList& prefixes) {
  QStringList unread;
  for (const QString& key : preferences.keys()) {
    const std::optional<PrefsKeys::OwnedKey> owned = PrefsKeys::ownerOf(key);
    if (owned) {
      if (prefixes.contains(owned->prefix) && !isKnown(preferences, owned->owner)) unread << key;
    } else if (std::any_of(prefixes.begin(), prefixes.end(),
                           [&key](const QString& prefix) { return beginsNearly(key, prefix); })) {
      unread << key;
    }
  }
  return unread;
}

}  // namespace known_owners
