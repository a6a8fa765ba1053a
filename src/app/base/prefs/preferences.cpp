/*
 * Turns a store's raw QVariant values into typed reads and throwing writes, and supplies the
 * in-memory store. A concrete store provides value, setValue, remove and keys; everything in the
 * base class is built on those. The typed getters give none both for an absent key and for a value
 * they cannot take as the asked type. Each change that lands goes through changed() to the index
 * of owned keys, which reads back through the same store.
 */
#include "base/prefs/preferences.h"

#include <QLoggingCategory>
#include <algorithm>
#include <utility>

#include "base/prefs/owned_keys.h"
#include "base/prefs/prefs_keys.h"

// The category is defined once, here; preferences_database.cpp only declares it and logs under the
// same name.
Q_LOGGING_CATEGORY(lcPreferences, "app.base.prefs")

PreferencesWriteError::PreferencesWriteError(const QString& key)
    : AppException(QStringLiteral("PreferencesWriteError: the preference %1 could not be stored").arg(key)), _key(key) {}

// Constructor and destructor are defined here because the header only forward-declares OwnedKeys,
// and the unique_ptr member needs the full type to delete it.
Preferences::Preferences() = default;

Preferences::~Preferences() = default;

// The search is strict, so passing the last key of one part gives the next without repeats, even
// if that key has since been removed. With keys a, b, c, `after` "b" and limit 5, it starts at c
// and min(5, 1) yields just that one.
QStringList Preferences::keysAfter(const QString& after, int limit) const {
  QStringList all = keys();
  std::sort(all.begin(), all.end());
  const auto from = after.isEmpty() ? all.cbegin() : std::upper_bound(all.cbegin(), all.cend(), after);
  return QStringList(from, from + std::min<qsizetype>(limit, all.cend() - from));
}

// call_once lets several threads ask first and still share one index. Its two readers capture
// `this`, so it must not read once the store is being destroyed.
OwnedKeys& Preferences::ownedKeys() const {
  std::call_once(_ownedKeysMade, [this] {
    _ownedKeys = std::make_unique<OwnedKeys>(OwnedKeys::Reads{
        [this](const QString& after, int limit) { return keysAfter(after, limit); },
        [this] { return getStringList(PrefsKeys::knownOwners); }});
  });
  return *_ownedKeys;
}

void Preferences::changed(const QString& key, bool present) {
  // The index follows every change from the first; it reads the keys stored before only when asked.
  ownedKeys().changed(key, present);
}

std::optional<QString> Preferences::getString(const QString& key) const {
  auto v = value(key);
  if (!v || !v->canConvert<QString>()) return std::nullopt;
  return v->toString();
}

// Stricter than the other getters: the number 1 or the text "True" gives none.
std::optional<bool> Preferences::getBool(const QString& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->typeId() == QMetaType::QString) {  // values of the earlier INI file are texts
    const QString s = v->toString();
    if (s == QLatin1String("true")) return true;
    if (s == QLatin1String("false")) return false;
    return std::nullopt;
  }
  if (v->typeId() != QMetaType::Bool) return std::nullopt;
  return v->toBool();
}

std::optional<double> Preferences::getDouble(const QString& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  bool ok = false;
  const double d = v->toDouble(&ok);
  return ok ? std::optional<double>(d) : std::nullopt;
}

// A text must be a whole number: "12" gives 12, "2.6" gives none.
std::optional<qint64> Preferences::getInt(const QString& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  bool ok = false;
  const qint64 i = v->toLongLong(&ok);
  return ok ? std::optional<qint64>(i) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->typeId() == QMetaType::QStringList) return v->toStringList();
  if (v->typeId() == QMetaType::QVariantList) return v->toStringList();
  if (v->typeId() == QMetaType::QString) return QStringList{v->toString()};  // the INI file wrote a one-item list so
  return std::nullopt;
}

void Preferences::write(const QString& key, const QVariant& value) {
  if (!setValue(key, value)) throw PreferencesWriteError(key);
}

void Preferences::erase(const QString& key) {
  if (!remove(key)) throw PreferencesWriteError(key);
}

// A stored empty text gives empty bytes, which differs from the none of an absent key.
std::optional<QByteArray> Preferences::storedBytes(const QString& key) const {
  const std::optional<QVariant> v = value(key);
  if (!v) return std::nullopt;
  if (v->typeId() == QMetaType::QStringList) return v->toStringList().join(QStringLiteral(", ")).toUtf8();
  return v->toString().toUtf8();
}

std::optional<QString> Preferences::keepAside(const QString& key, const std::optional<QString>&) {
  if (!contains(key)) return std::nullopt;
  throw AppException(QStringLiteral("Cannot keep the preference %1 aside: this store keeps no copies").arg(key));
}

bool Preferences::replaceKeeping(const QString& key, const std::optional<QVariant>& value,
                                 const std::optional<QString>& owner) {
  // Must come first: when it throws, the old value is still in place and nothing has been written.
  keepAside(key, owner);
  return value ? setValue(key, *value) : remove(key);
}

std::optional<QString> MemoryPreferences::keepAside(const QString& key, const std::optional<QString>& owner) {
  const std::optional<QByteArray> bytes = storedBytes(key);
  if (!bytes) return std::nullopt;
  // Looked up before the failing check, so content already kept for this key is found even while
  // failing; the owner first recorded stays.
  for (const KeptValue& kept : std::as_const(_kept))
    if (kept.key == key && _keptBytes.value(kept.keptIn) == *bytes) return kept.keptIn;
  if (_failing) throw AppException(QStringLiteral("Cannot keep the preference %1 aside").arg(key));
  const QString place = QStringLiteral("memory:%1").arg(_kept.size() + 1);
  _kept.append(KeptValue{key, place, owner});
  _keptBytes.insert(place, *bytes);
  return place;
}

MemoryPreferences& MemoryPreferences::operator=(MemoryPreferences&& other) {
  const QVariantMap before = std::exchange(_values, std::move(other._values));
  _kept = std::move(other._kept);
  _keptBytes = std::move(other._keptBytes);
  _writes = other._writes;
  _failing = other._failing;
  // The index stays with this store, so it is told the difference: replacing {a, b} by {b, c}
  // reports a as gone, then b and c as present.
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    if (!_values.contains(it.key())) changed(it.key(), false);
  for (auto it = _values.cbegin(); it != _values.cend(); ++it) changed(it.key(), true);
  return *this;
}

std::optional<QVariant> MemoryPreferences::value(const QString& key) const {
  auto it = _values.constFind(key);
  if (it == _values.constEnd()) return std::nullopt;
  return *it;
}
bool MemoryPreferences::setValue(const QString& key, const QVariant& value) {
  ++_writes;
  if (_failing) return false;
  _values.insert(key, value);
  changed(key, true);
  return true;
}
// Removing an absent key also succeeds, and is counted and reported like any other.
bool MemoryPreferences::remove(const QString& key) {
  ++_writes;
  if (_failing) return false;
  _values.remove(key);
  changed(key, false);
  return true;
}
