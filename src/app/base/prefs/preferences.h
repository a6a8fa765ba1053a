// The key-value preferences store of the device: texts, booleans, numbers and lists of texts,
// kept across runs. Each key has one owning repository; keys are flat (a "/" inside a key does
// not create a group). A write that does not reach the store (a full disk, a folder that cannot be
// written) is logged with its key, never its value, and reported: the setters give false, and
// `write` and `erase` raise PreferencesWriteError for callers that await the outcome.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

#include "base/async/value_notifier.h"
#include "base/errors/app_exception.h"

class PreferencesWriteError : public AppException {
 public:
  explicit PreferencesWriteError(const QString& key);
  const QString& key() const { return _key; }

 private:
  QString _key;
};

// A stored value whose reader could not read it whole, kept aside as it was stored.
struct KeptValue {
  QString key;                   // the key it was stored under
  QString keptIn;                // where its bytes are kept (a file beside the store)
  std::optional<QString> owner;  // the account whose value it was, when known
  friend bool operator==(const KeptValue&, const KeptValue&) = default;
};

// What the store has to tell the user about itself; none while it works as it should.
struct PreferencesProblem {
  enum class Kind {
    // The database cannot be used: changes last only until the app ends. The store tries again
    // on a bounded schedule.
    notInUse,
    // A change could not be saved (a full disk, another process holding the file past the wait).
    notSaved,
    // Damage that the start could not see was mended after it: values read before may have been
    // missing, and a restart reads them all.
    mended,
    // The database is damaged and could not be mended (no room for its replacement, say); it is
    // used as far as it reads.
    notMended,
  };
  Kind kind = Kind::notInUse;
  QString file;    // the database's file
  QString reason;  // what the library or the system said (never a value)
  friend bool operator==(const PreferencesProblem&, const PreferencesProblem&) = default;
};

class OwnedKeys;

class Preferences {
 public:
  Preferences();
  virtual ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // The store of the product (SqlitePreferences); tests build their own `MemoryPreferences`.
  static Preferences& instance();

  // Absent keys give std::nullopt, never a default of the store.
  virtual std::optional<QVariant> value(const QString& key) const = 0;
  // Each gives whether the change reached the store.
  virtual bool setValue(const QString& key, const QVariant& value) = 0;
  virtual bool remove(const QString& key) = 0;
  virtual bool contains(const QString& key) const { return value(key).has_value(); }
  // Every key the store holds, as given to setValue.
  virtual QStringList keys() const = 0;
  // At most `limit` keys that sort after `after` in the store's own order (from its first key when
  // `after` is empty): a walk through every key in parts. This base reads every key for each part;
  // a store with an ordered index of its keys reads only the part.
  virtual QStringList keysAfter(const QString& after, int limit) const;

  std::optional<QString> getString(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  bool setString(const QString& key, const QString& v) { return setValue(key, v); }
  bool setBool(const QString& key, bool v) { return setValue(key, v); }
  bool setDouble(const QString& key, double v) { return setValue(key, v); }
  bool setInt(const QString& key, qint64 v) { return setValue(key, v); }
  // An empty list reads back as an empty list.
  bool setStringList(const QString& key, const QStringList& v) { return setValue(key, v); }

  // As setValue and remove, but a change that does not reach the store raises PreferencesWriteError.
  void write(const QString& key, const QVariant& value);
  void erase(const QString& key);

  // ---- Values that a reader could not read whole ----
  // The value's exact bytes are kept aside, once per distinct content, before any write may
  // replace it; a write whose value could not be kept so does not happen (see kept_values).

  // The bytes the store holds for the key as they stand; none when the key is absent.
  virtual std::optional<QByteArray> storedBytes(const QString& key) const;
  // Keeps those bytes aside: where. AppException when they cannot be kept (this base keeps none);
  // none when the key is absent.
  virtual std::optional<QString> keepAside(const QString& key, const std::optional<QString>& owner);
  // Sets the key to `value`, or removes it when there is none, with the bytes it holds now kept
  // aside in the same change: both happen or neither. False when the change did not reach the
  // store (this base keeps the bytes first, then writes).
  virtual bool replaceKeeping(const QString& key, const std::optional<QVariant>& value,
                              const std::optional<QString>& owner);
  // The values kept aside that still exist, in the order they were kept.
  virtual QList<KeptValue> keptValues() const { return {}; }
  // Where the store keeps its values (the product's database), for the user; empty for none.
  virtual QString location() const { return {}; }

  // ---- The store's own state ----
  // Said once when it begins, on the window's thread; none again once the store works.
  ValueNotifier<std::optional<PreferencesProblem>> problem;
  // A full check of what the store holds, and the mending of what it finds, off the window's
  // thread: the app asks for it once its first frame is drawn. This base has nothing to check.
  virtual void checkInBackground() {}

  // The index of the keys that hold an owner's records (base/prefs/owned_keys), made on first use
  // and kept up to date by every change the store reports.
  OwnedKeys& ownedKeys() const;

 protected:
  // Each store reports every change that reached it, in the order they landed: `key` now holds a
  // value (`present`) or none. The index it feeds never calls the store back from it.
  void changed(const QString& key, bool present);

 private:
  mutable std::once_flag _ownedKeysMade;
  mutable std::unique_ptr<OwnedKeys> _ownedKeys;
};

// In-memory store for tests. Counts writes so that tests can see that nothing was written.
class MemoryPreferences : public Preferences {
 public:
  MemoryPreferences() = default;
  // Takes the other store's values and copies in place of its own, as a change of every key.
  MemoryPreferences& operator=(MemoryPreferences&& other);

  std::optional<QVariant> value(const QString& key) const override;
  bool setValue(const QString& key, const QVariant& value) override;
  bool remove(const QString& key) override;
  QStringList keys() const override { return _values.keys(); }
  std::optional<QString> keepAside(const QString& key, const std::optional<QString>& owner) override;
  QList<KeptValue> keptValues() const override { return _kept; }

  int writes() const { return _writes; }
  QVariantMap all() const { return _values; }
  // While failing, changes are refused as a full disk would refuse them (and still counted), and
  // no value can be kept aside.
  void setFailing(bool failing) { _failing = failing; }
  // The bytes of each value kept aside, by where they are kept ("memory:<n>").
  const QMap<QString, QByteArray>& keptBytes() const { return _keptBytes; }

 private:
  QVariantMap _values;
  QList<KeptValue> _kept;
  QMap<QString, QByteArray> _keptBytes;
  int _writes = 0;
  bool _failing = false;
};
