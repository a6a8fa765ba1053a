#include "base/prefs/owned_keys.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "base/prefs/prefs_keys.h"

namespace {

// Whether the texts differ by at most one letter changed, missing or added.
bool withinOneEdit(QStringView a, QStringView b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  qsizetype i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) return a.sliced(std::min(i + 1, a.size())) == b.sliced(std::min(i + 1, b.size()));
  return a.sliced(i) == b.sliced(i + 1);
}

}  // namespace

bool OwnedKeys::beginsNearly(const QString& key, const QString& prefix) {
  for (qsizetype n = prefix.size() - 1; n <= prefix.size() + 1; ++n)
    if (n <= key.size() && withinOneEdit(QStringView(key).first(n), prefix)) return true;
  return false;
}

OwnedKeys::OwnedKeys(Reads reads) : _reads(std::move(reads)) { _promise.start(); }

// A walk not finished by now ends cancelled (QPromise), for whoever awaits it.
OwnedKeys::~OwnedKeys() = default;

void OwnedKeys::apply(const QString& key, bool present) {
  if (const std::optional<PrefsKeys::OwnedKey> owned = PrefsKeys::ownerOf(key)) {
    if (present) {
      _byOwner[owned->owner].insert(key, owned->prefix);
    } else if (const auto it = _byOwner.find(owned->owner); it != _byOwner.end()) {
      it->remove(key);
      if (it->isEmpty()) _byOwner.erase(it);
    }
    return;
  }
  static const QStringList prefixes = PrefsKeys::ownerPrefixes();
  if (!std::any_of(prefixes.cbegin(), prefixes.cend(), [&key](const QString& p) { return beginsNearly(key, p); })) return;
  if (present) _damaged.insert(key);
  else _damaged.remove(key);
}

void OwnedKeys::changed(const QString& key, bool present) {
  const QMutexLocker lock(&_mutex);
  if (key == PrefsKeys::knownOwners) {
    _known.reset();
    ++_knownChanges;
  }
  if (_reading) _changedMeanwhile.insert(key, present);
  apply(key, present);
}

std::optional<QStringList> OwnedKeys::knownOwners() const {
  quint64 changes = 0;
  {
    const QMutexLocker lock(&_mutex);
    if (_known) return *_known;
    changes = _knownChanges;
  }
  // Read outside the lock: the store reports its changes under its own.
  std::optional<QStringList> known = _reads.knownOwners();
  const QMutexLocker lock(&_mutex);
  if (_knownChanges == changes) _known = known;
  return known;
}

bool OwnedKeys::readSome(int limit) {
  QString after;
  {
    const QMutexLocker lock(&_mutex);
    // Another thread is reading the part after the same cursor: its part is waited for by asking again.
    if (_read || _reading) return _read;
    _reading = true;
    _changedMeanwhile.clear();
    after = _cursor;
  }
  const QStringList keys = _reads.keysAfter(after, limit);
  const QMutexLocker lock(&_mutex);
  for (const QString& key : keys)
    if (!_changedMeanwhile.contains(key)) apply(key, true);
  _changedMeanwhile.clear();
  _reading = false;
  // A part that does not lead past its cursor (the store's index of keys is damaged, which its
  // full check finds and mends) ends the walk rather than reading the same part for ever.
  if (keys.size() < limit || (!after.isEmpty() && !(after < keys.last()))) {
    _read = true;
    _cursor.clear();
    _promise.finish();
  } else {
    _cursor = keys.last();
  }
  return _read;
}

void OwnedKeys::readRest() {
  while (!readSome(std::numeric_limits<int>::max())) {
  }
}

void OwnedKeys::readOnLaterTurns() {
  QTimer::singleShot(0, _turns.get(), [this] {
    if (!readSome(kKeysPerTurn)) readOnLaterTurns();
  });
}

QFuture<void> OwnedKeys::built() {
  const QMutexLocker lock(&_mutex);
  if (!_read && !_turns) {
    _turns = std::make_unique<QObject>();
    readOnLaterTurns();
  }
  return _promise.future();
}

QStringList OwnedKeys::owners() {
  readRest();
  const QMutexLocker lock(&_mutex);
  return _byOwner.keys();
}

QMap<QString, QString> OwnedKeys::keysOf(const QString& owner) {
  readRest();
  const QMutexLocker lock(&_mutex);
  return _byOwner.value(owner);
}

QStringList OwnedKeys::damagedKeys() {
  readRest();
  const QMutexLocker lock(&_mutex);
  QStringList keys(_damaged.cbegin(), _damaged.cend());
  std::sort(keys.begin(), keys.end());
  return keys;
}
