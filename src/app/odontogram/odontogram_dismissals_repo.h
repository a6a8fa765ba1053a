// Which chart marks of a recording the user removed from its draft list, per user and recording,
// in the device's preferences store: "odoDismissed:" + user id + ":" + recording id, with "noauth"
// for the user part while nobody is signed in. The value is the list of mark keys; nothing deletes
// an entry. A failure of the store reaches the caller. The user is noted as an owner of records here
// (known_owners) before a list is stored, so that lists under a user part no account is (a damaged
// key) can be named.
#pragma once

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Preferences;

class OdontogramDismissalsRepo {
 public:
  // The signed-in user's id, none while nobody is signed in.
  using UidSource = std::function<std::optional<QString>()>;

  // Empty or null arguments take the sign-in facade's current user and the device's store.
  explicit OdontogramDismissalsRepo(UidSource currentUid = {}, Preferences* preferences = nullptr);

  static QString dismissedMarksKey(const QString& recordingId, const std::optional<QString>& userId);

  // An empty set when nothing was stored.
  QSet<QString> readDismissedMarkKeys(const QString& recordingId, const std::optional<QString>& userId) const;
  QSet<QString> readDismissedMarkKeysForCurrentUser(const QString& recordingId) const;

  // Replaces the stored list; throws PreferencesWriteError when the store refuses it.
  void saveDismissedMarkKeys(const QSet<QString>& keys, const QString& recordingId,
                             const std::optional<QString>& userId);
  void saveDismissedMarkKeysForCurrentUser(const QSet<QString>& keys, const QString& recordingId);

  // Where lists of the recording are stored under a key no account reads (an owner that no account
  // of this device is, a damaged prefix; see known_owners), for the user: they are kept as they are.
  QStringList keptForNoAccount(const QString& recordingId) const;
  // Finished once keptForNoAccount answers without reading every key of the store
  // (known_owners::indexed).
  QFuture<void> keptForNoAccountReady() const;

 private:
  UidSource _currentUid;
  Preferences* _preferences;
};
