// The rule for a record the preferences keep as one stored text (a JSON value): its reader says
// whether it read the text whole, and a value that did not read whole is kept aside, as it stood,
// before anything may replace it.
//
// - The settings library gives back a value of another kind where a text was written when the
//   file's line no longer reads as one quoted text (a stray quote): that is damage, never "nothing
//   stored"; `textOf` tells the two apart.
// - `afterRead` keeps the bytes of a read that was not whole at once, where it can; what it could
//   not keep then is kept by `replace`, through which every write of the key goes: the bytes are
//   kept in the same change as the write, and when they cannot be, the write does not happen.
// - What a reader could not read is used, as far as it goes, in memory only: no read writes its
//   defaults over the stored value.
#pragma once

#include <QString>
#include <QVariant>
#include <QStringList>
#include <functional>
#include <optional>

class Preferences;

namespace kept_values {

// What the store holds under a key whose value is written as one text.
struct Stored {
  bool present = false;         // something is stored under the key
  std::optional<QString> text;  // the text, when what is stored is one
  bool isText() const { return text.has_value(); }
};
Stored textOf(const Preferences& preferences, const QString& key);

// After a read of `key` that was not whole: keeps its bytes aside now; gives where, or none when
// they could not be kept yet (logged; the next write of the key tries again).
std::optional<QString> afterRead(Preferences& preferences, const QString& key, const std::optional<QString>& owner);

// Writes `value` under `key`, or removes the key when there is none. When the stored value does
// not read whole (`readsWhole` says so), its bytes are kept aside in the same change, so that the
// new value never stands without them. PreferencesWriteError when the change does not reach the
// store; nothing has changed then.
void replace(Preferences& preferences, const QString& key, const std::optional<QString>& owner,
             const std::function<bool(const Stored&)>& readsWhole, const std::optional<QVariant>& value);

// Where an area's stored values that a reader could not read are, for the user.
struct Places {
  // Copies of values that did not read whole, and values an earlier version kept under a key of
  // their own ("<store> (<key>)").
  QStringList keptAside;
  // Values stored for an owner that no account of this device is ("<store> (<key>)").
  QStringList forNoAccount;
  bool isEmpty() const { return keptAside.isEmpty() && forNoAccount.isEmpty(); }
  friend bool operator==(const Places&, const Places&) = default;
};

// The places of the values under `keys`, of the non-empty value under `earlierCopyKey`, and of the
// values under `prefixes` (see known_owners) whose owner no account is.
Places placesOf(const Preferences& preferences, const QStringList& keys, const QString& earlierCopyKey,
                const QStringList& prefixes);

// Where the value under `key` is, for the user: "<store> (<key>)".
QString placeOf(const Preferences& preferences, const QString& key);

}  // namespace kept_values
