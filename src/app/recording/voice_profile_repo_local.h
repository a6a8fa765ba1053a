// The voice profile on this device: "<documents>/voice_profile/profile.json" beside the enrolment
// audio, and the temporary take files of an enrolment ("<temp>/enroll_take_<ms>.wav"). One
// profile per device, whoever is signed in. Both profile files are written whole (temporary file
// and rename) and are readable by the user only. profile.json names its audio file and is written
// last: replacing it switches from one pair to the next in one step.
//
// profile.json reads whole only when the JSON library reads all of it, the profile written back
// gives every member and value it held, the audio it names is there, and the consent names nobody
// or an account of this device. Only then does the folder's cleaning (after each save and at
// start-up) know which files are its own leftovers: audio the profile does not name, and the
// temporary copies of a save cut short. Files of any other kind stay, and so does everything while
// profile.json does not read whole: its bytes are kept aside beside it (set_aside) before a save
// may replace it, and a save that cannot keep them does not happen.
//
// A cloud deletion that failed is marked in "<documents>/voice_profile.cloud_deletion_pending"
// (beside the folder, which the revocation has deleted), owner-only, with the id of the dropped
// profile, so that it outlives a restart until the deletion succeeds.
//
// File failures reach the caller unchanged; only deleteEnrollmentTakeWavPath swallows them.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "recording/voice_profile.h"

class VoiceProfileRepoLocal {
 public:
  using Folder = std::function<Task<QString>()>;
  // Whether an account is one of this device (known_owners); empty: every account is.
  using OwnerKnown = std::function<bool(const QString&)>;

  static const QString kProfileFileName;  // "profile.json"

  // The documents and temporary folders; empty: those of AppDirs.
  explicit VoiceProfileRepoLocal(Folder documents = {}, Folder temporary = {});

  // "<documents>/voice_profile", not created.
  Task<QString> localProfileDir();
  // The same folder, created with its parents when missing.
  Task<QString> ensureLocalProfileDir();
  // None when there is no profile.json; FormatError / TypeError when it does not read as a profile.
  Task<std::optional<VoiceProfile>> readLocalProfile();
  // The same from the folder given by localProfileDir.
  static std::optional<VoiceProfile> readLocalProfileIn(const QString& dir);
  // Writes the audio, then profile.json naming it, then removes the previous audio. The audio goes
  // under the profile's "enrollmentWavFile" unless the stored profile already uses that name; then
  // under that name with "-1" before its extension ("enrollment-1.wav"), so that the stored pair
  // stays whole until the new profile.json replaces it. Gives the profile as stored (with the name
  // used). The name must be a plain file name other than profile.json (a restored profile comes
  // from outside the device): FormatError otherwise, before anything is written. A failure leaves
  // the stored pair as it was.
  Task<VoiceProfile> saveLocalProfile(QByteArray wavBytes, VoiceProfile profile);
  // What profile.json in the folder gave its reader.
  struct StoredRead {
    bool present = false;
    bool whole = true;
    bool opened = false;  // its bytes could be read
    QByteArray bytes;
    std::optional<VoiceProfile> profile;  // when it decodes at all
  };
  static StoredRead readStoredIn(const QString& dir, const OwnerKnown& ownerKnown = {});
  // Keeps profile.json's bytes aside when it does not read whole: where (none when it reads whole
  // or is absent). AppException when they cannot be kept.
  static std::optional<QString> keepUnreadableIn(const QString& dir, const OwnerKnown& ownerKnown = {});
  // Where profile.json's bytes that did not read whole are kept, the copies that exist.
  static QStringList keptCopiesIn(const QString& dir);
  // Removes the folder's own leftovers (see above): audio under a name a save gives that a
  // profile.json which reads whole does not name (any such audio when there is no profile.json),
  // and the temporary copies of a save (owner_only_file's mark). Nothing while profile.json does not
  // read whole, and never a file under another name. Gives how many files went.
  static int removeLeftoversIn(const QString& dir, const OwnerKnown& ownerKnown = {});
  void setOwnerKnown(OwnerKnown ownerKnown) { _ownerKnown = std::move(ownerKnown); }
  // Deletes the folder and everything in it, when it exists (links in it go as links). A link of
  // the folder's name is not the app's folder: it stays, with what it leads to, and the call fails.
  Task<void> deleteLocalProfile();

  // A pending cloud deletion as marked beside the folder given by localProfileDir: none when
  // there is no mark, else the dropped profile's id (empty when unknown). An unreadable mark still
  // counts as pending.
  static std::optional<QString> readCloudDeletionMarkIn(const QString& dir);
  // Marks a cloud deletion as pending, naming the dropped profile when known.
  Task<void> markCloudDeletionPending(std::optional<QString> profileId);
  // Removes the mark, when there is one.
  Task<void> clearCloudDeletionMark();

  // The path of a new take file at the current time (not created).
  Task<QString> enrollmentTakeWavPath();
  // Deletes the file when a path is given and it exists; failures are ignored.
  Task<void> deleteEnrollmentTakeWavPath(std::optional<QString> path);
  // "enroll_take_<milliseconds since the epoch>.wav".
  static QString enrollmentTakeFileName(const QDateTime& time);

 private:
  // The audio name of the profile stored in `dir`: none without profile.json, the default name when
  // it cannot be read.
  static std::optional<QString> storedWavName(const QString& dir);
  // `wanted`, or a name beside it when the stored profile uses it.
  static QString freeWavName(const QString& wanted, const std::optional<QString>& stored);

  Folder _documents;
  Folder _temporary;
  OwnerKnown _ownerKnown;
};
