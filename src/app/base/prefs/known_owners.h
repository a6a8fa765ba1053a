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

// The keys of the given prefixes (see PrefsKeys::ownerPrefixes) that no reader reads: those whose
// owner has no reader, and those that begin with no prefix of the store but with one of these
// with one letter changed, missing or added (a damaged key).
QStringList unreadKeys(const Preferences& preferences, const QStringList& prefixes);

}  // namespace known_owners
