// The owners whose records this device keeps: nobody signed in ("local", and "noauth" in the chart's
// keys) and every account that signed in here or whose record the app stored here. A record is read
// by its owner only, so one under an owner that no account is (a damaged letter in the owner part
// of its key, in a task's owner) would be hidden from everybody for good: its readers keep it and
// name it instead.
//
// The list is kept in the preferences under "knownOwners": the app adds an account when it is
// signed in here and before a record is stored for it, never an owner it only read (a stored owner
// may be a damaged one). Without a list (a device used only signed out, the first start after an
// earlier version) nobody but the signed-out owners counts as known: the records of an account that
// has not signed in since are named until it does.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

class Preferences;

namespace known_owners {

// Whether records under `owner` have a reader on this device.
bool isKnown(const Preferences& preferences, const QString& owner);

// Adds the owner (signed in here, or whose record is about to be stored) to the list. False when
// the store refused the change (the record may still be stored: its owner is signed in and reads
// it).
bool note(Preferences& preferences, const QString& owner);

// The keys of the given prefixes (see PrefsKeys::ownerPrefixes) that no reader reads, in key order:
// those whose owner has no reader, and those that begin with no prefix of the store but with one of
// these with one letter changed, missing or added (a damaged key). It answers from the store's
// index of owned keys (base/prefs/owned_keys): once `indexed` has finished, in a time that does not
// grow with the store; before, it first indexes what is left.
QStringList unreadKeys(const Preferences& preferences, const QStringList& prefixes);

// Finished once the store's index of owned keys is whole; it is read a part per turn of the event
// loop meanwhile. Cancelled when the store goes first. Callers on the window's thread await it
// before they ask for unread keys.
QFuture<void> indexed(const Preferences& preferences);

}  // namespace known_owners
