// Note signatures: the SHA-256 digest of a note, and the cloud copies of what was signed, amended
// and deleted on the device, under the acting user's clinic (clinics/{uid}):
//   signedNotes/{jobId}                   the signed note's digest and signer, written whole
//   signedNotes/{jobId}/events/{amendId}  one document per amendment, written whole
//   deletionEvents/{generated id}         one new document per deletion
// Each carries the device's local time as text and the database's server time of the write.
// The copies hold digests and lengths, never the note's text.
//
// The plain operations pass the database's failures on. The best-effort ones never fail: a failure
// (offline, refused, an id that is no valid path segment) goes to the caller's callback, the task
// completes normally, and nothing is retried or queued. The repository holds no state; a write
// started through it lands even when the repository is gone.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "accounts/actor_ref.h"
#include "base/async/task.h"
#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_value.h"
#include "recording/note_amendment.h"

class FsDatabase;

class NoteSigningRepo {
 public:
  using ErrorCallback = std::function<void(std::exception_ptr)>;

  struct Options {
    FsDatabase* database = nullptr;  // default: FsDatabase::instance()
  };

  NoteSigningRepo();
  explicit NoteSigningRepo(Options options);

  // SHA-256 of the text's UTF-8 bytes as 64 lowercase hexadecimal digits.
  static QString sha256Hex(const QString& text);
  // True when both are present and the digest of `text` is `sha256`.
  static bool verify(const std::optional<QString>& text, const std::optional<QString>& sha256);

  // kind "localJob", alg "sha256", sha256, noteLength (UTF-16 code units of the note),
  // signedAtClient, signedAtServer (server time), actorUid, actorName.
  static DocMap signedNotePayload(const ActorRef& actor, qint64 noteLength, const QString& sha256,
                                  const PreciseDateTime& signedAt);
  Task<void> mirrorSignedNote(ActorRef actor, qint64 noteLength, QString jobId, QString sha256,
                              PreciseDateTime signedAt) const;
  Task<void> mirrorSignedNoteBestEffort(ActorRef actor, qint64 noteLength, ErrorCallback onError, QString jobId,
                                        QString sha256, PreciseDateTime signedAt) const;

  // type "amendment", alg "sha256", sha256, length (UTF-16 code units of the text),
  // createdAtClient, createdAtServer (server time), actorUid, actorName.
  static DocMap amendmentPayload(const NoteAmendment& amendment);
  Task<void> mirrorAmendment(NoteAmendment amendment, QString clinicId, QString jobId) const;
  Task<void> mirrorAmendmentBestEffort(NoteAmendment amendment, QString clinicId, ErrorCallback onError,
                                       QString jobId) const;

  // kind ("localJob" or "voiceProfile"), refId, atClient (now), atServer (server time), actorUid,
  // actorName.
  static DocMap deletionEventPayload(const ActorRef& actor, const QString& kind, const QString& refId);
  // The same, for a deletion made at `at` (atClient).
  static DocMap deletionEventPayload(const ActorRef& actor, const QString& kind, const QString& refId,
                                     const PreciseDateTime& at);
  Task<void> logDeletion(ActorRef actor, QString kind, QString refId) const;
  // Writes the event of a deletion made at `at` as the document `eventId` (an id generated when the
  // deletion was made, so that sending it again writes no second event). Failures are passed on.
  Task<void> logDeletionAs(QString eventId, ActorRef actor, QString kind, QString refId, PreciseDateTime at) const;
  Task<void> logDeletionBestEffort(ActorRef actor, QString kind, ErrorCallback onError, QString refId) const;

 private:
  FsDatabase& _db() const;

  Options _options;
};
