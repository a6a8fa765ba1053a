/*
 * Puts a stored text that did not read whole aside before it can be overwritten. A reader fetches
 * the value with `textOf`, judges it and calls `afterRead` when it was not whole; `replace` reads
 * and judges the stored value again by itself, so it does not depend on what `afterRead` managed.
 * `placesOf` gathers where such values lie. The shared state is a mutex-guarded, process-wide map
 * of the texts that `replace` wrote.
 */
#include "base/prefs/kept_values.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

namespace kept_values {

Stored textOf(const Preferences& preferences, const QString& key) {
  Stored stored;
  const std::optional<QVariant> value = preferences.value(key);
  if (!value) return stored;
  stored.present = true;
  // The type is checked before the conversion: toString() on a list holding one text would return
  // that text, and the damage would pass for a stored text.
  if (value->typeId() == QMetaType::QString) stored.text = value->toString();
  return stored;
}

namespace {

// A copy names its account; nobody's ("local") is named as nobody's, so that every account sees it.
std::optional<QString> accountOf(const std::optional<QString>& owner) {
  if (!owner || *owner == QLatin1String("local") || *owner == QLatin1String("noauth")) return std::nullopt;
  return owner;
}

// The text this process last wrote under each key through `replace`: its own writer made it, so it
// reads whole, and the next write need not read it again to judge it (a long draft, at every key
// typed). A text another process wrote meanwhile differs, and is judged.
struct WrittenHere {
  QMutex mutex;
  QHash<QString, QString> texts;

  // Compares with the text just read from the store, so an outdated entry does no harm: it fails
  // to match and the caller's reader judges the text.
  bool holds(const QString& key, const Stored& stored) {
    if (!stored.text) return false;
    const QMutexLocker lock(&mutex);
    const auto it = texts.constFind(key);
    return it != texts.cend() && *it == *stored.text;
  }
  // Erasing a key, or writing a value that is no text, drops its entry, so nothing stale stays in
  // memory.
  void remember(const QString& key, const std::optional<QVariant>& value) {
    const QMutexLocker lock(&mutex);
    if (value && value->typeId() == QMetaType::QString) texts.insert(key, value->toString());
    else texts.remove(key);
  }
};

WrittenHere& writtenHere() {
  static auto* written = new WrittenHere();  // never destroyed: outlives Qt
  return *written;
}

}  // namespace

std::optional<QString> afterRead(Preferences& preferences, const QString& key, const std::optional<QString>& owner) {
  try {
    const std::optional<QString> kept = preferences.keepAside(key, accountOf(owner));
    if (kept)
      qCWarning(lcPreferences).noquote() << QStringLiteral("The stored value %1 could not be read in full; kept as it was "
                                                           "stored in %2")
                                                .arg(key, *kept);
    return kept;
  } catch (const std::exception& e) {
    // The failure stops here, so the reader can go on with the part it understood.
    qCWarning(lcPreferences).noquote() << QStringLiteral("The stored value %1 could not be read in full and could not be "
                                                         "kept aside yet (%2): it is not replaced until it is")
                                              .arg(key, QString::fromUtf8(e.what()));
  }
  return std::nullopt;
}

void replace(Preferences& preferences, const QString& key, const std::optional<QString>& owner,
             const std::function<bool(const Stored&)>& readsWhole, const std::optional<QVariant>& value) {
  const Stored stored = textOf(preferences, key);
  // The order runs from cheap to costly: `readsWhole` may parse the whole text, and is called only
  // when something is stored that this process did not write last.
  if (!stored.present || writtenHere().holds(key, stored) || readsWhole(stored)) {
    if (value) preferences.write(key, *value);
    else preferences.erase(key);
    // Comes after the write, so an exception from it leaves the map as it was.
    writtenHere().remember(key, value);
    return;
  }
  bool replaced = false;
  try {
    replaced = preferences.replaceKeeping(key, value, accountOf(owner));
  } catch (const std::exception& e) {
    qCWarning(lcPreferences).noquote() << QStringLiteral("The preference %1 is not written: the value it would replace "
                                                         "could not be read in full and could not be kept aside (%2)")
                                              .arg(key, QString::fromUtf8(e.what()));
  }
  // A refused change and an exception both end here, before `remember`, so the map does not take a
  // text that was not stored.
  if (!replaced) throw PreferencesWriteError(key);
  writtenHere().remember(key, value);
}

Places placesOf(const Preferences& preferences, const QStringList& keys, const QString& earlierCopyKey,
                const QStringList& prefixes) {
  Places places;
  for (const KeptValue& kept : preferences.keptValues())
    if (keys.contains(kept.key)) places.keptAside << kept.keptIn;
  const std::optional<QString> earlier = preferences.getString(earlierCopyKey);
  // An empty text under the earlier key holds nothing to show the user and is passed over.
  if (earlier && !earlier->isEmpty()) places.keptAside << placeOf(preferences, earlierCopyKey);
  for (const QString& key : known_owners::unreadKeys(preferences, prefixes))
    places.forNoAccount << placeOf(preferences, key);
  return places;
}

QString placeOf(const Preferences& preferences, const QString& key) {
  const QString store = preferences.location();
  // A store without a location gives the bare key.
  return store.isEmpty() ? key : QStringLiteral("%1 (%2)").arg(store, key);
}

}  // namespace kept_values
