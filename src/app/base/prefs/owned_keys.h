// The index of a preferences store's keys that hold one owner's records (PrefsKeys::ownerOf), by
// owner, and of the keys that begin with no prefix of the store but with one of its owners'
// prefixes with one letter changed, missing or added (a damaged key), beside the list of the owners
// whose records the store keeps (PrefsKeys::knownOwners). known_owners answers from it, so that a
// question costs what it finds, not a read of every key of the clinic's history.
//
// - Each store makes its index on first use and keeps it as long as it lives; the store reports
//   every change that reached it (Preferences::changed) and the index follows at once.
// - The keys the store held before are read once, in parts (Preferences::keysAfter), one part per
//   turn of the event loop of the thread that first awaits `built`, so that no turn pays for the
//   whole history. A question asked before then reads the rest at once.
// - A change written by another process over the same file is not seen: the app writes its
//   records from the one process that holds the user's data folder.
#pragma once

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QObject;

class OwnedKeys {
 public:
  // How many keys one turn reads.
  static constexpr int kKeysPerTurn = 2000;

  // What the index reads of its store: a part of its keys (Preferences::keysAfter) and the stored
  // list of known owners.
  struct Reads {
    std::function<QStringList(const QString& after, int limit)> keysAfter;
    std::function<std::optional<QStringList>()> knownOwners;
  };
  explicit OwnedKeys(Reads reads);
  ~OwnedKeys();
  OwnedKeys(const OwnedKeys&) = delete;
  OwnedKeys& operator=(const OwnedKeys&) = delete;

  // Follows a change that reached the store: `key` now holds a value (`present`) or none.
  void changed(const QString& key, bool present);

  // The stored list of the owners whose records the store keeps; none when it holds none. Read
  // from the store once, and again after each change of it.
  std::optional<QStringList> knownOwners() const;

  // Finished once every key the store held is indexed; the first call starts the reading on this
  // thread's event loop. Cancelled when the store goes first.
  QFuture<void> built();

  // The owners that the owned keys name, each once; the keys of one owner with their prefix, in
  // key order; the damaged keys, in key order. Each reads what is left to index first.
  QStringList owners();
  QMap<QString, QString> keysOf(const QString& owner);
  QStringList damagedKeys();

  // Whether `key` begins with `prefix` with one letter changed, missing or added.
  static bool beginsNearly(const QString& key, const QString& prefix);

 private:
  // Reads the next `limit` keys of the store into the index; true once every key is in.
  bool readSome(int limit);
  void readRest();
  void readOnLaterTurns();
  // Puts the key in, or takes it out (locked).
  void apply(const QString& key, bool present);

  const Reads _reads;
  mutable QMutex _mutex;
  QHash<QString, QMap<QString, QString>> _byOwner;  // owner -> key -> its prefix
  QSet<QString> _damaged;
  // The stored list of known owners, once read; a change of it counts up.
  mutable std::optional<std::optional<QStringList>> _known;
  mutable quint64 _knownChanges = 0;
  // The walk through the store's keys.
  QString _cursor;
  bool _read = false;
  bool _reading = false;                  // a part is being read outside the lock
  QHash<QString, bool> _changedMeanwhile;  // changes while it is: newer than what it reads
  QPromise<void> _promise;
  std::unique_ptr<QObject> _turns;  // the turns of the walk; none before it starts
};
