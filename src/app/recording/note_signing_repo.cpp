/*
 * Computes note digests and writes the cloud records of signatures, amendments and deletions. Each
 * kind of record has a payload builder, a plain operation that picks the document path and waits
 * for the write, and a best-effort wrapper that catches what the plain one throws and hands it to
 * report. Where the caller supplies the document id, repeating a call replaces that document,
 * while logDeletion adds a new one each time.
 */
#include "recording/note_signing_repo.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include "base/async/stream.h"
#include "base/time/app_clock.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"
#include "recording/local_time_text.h"

// Logged with the on-device jobs, which sign the notes.
Q_LOGGING_CATEGORY(lcNoteSigning, "app.jobs")

namespace {

// Hands a failure to the caller's callback; a callback that throws itself is only logged.
void report(const NoteSigningRepo::ErrorCallback& onError, std::exception_ptr error, const char* what) {
  if (!onError) {
    qCWarning(lcNoteSigning).noquote() << QString::fromUtf8(what) + QStringLiteral(" failed: ") + describeError(error);
    return;
  }
  // An exception leaving this function would escape the wrapper's catch block and fail a task that
  // is meant to complete normally, so whatever the callback throws ends here.
  try {
    onError(error);
  } catch (...) {
    qCWarning(lcNoteSigning).noquote() << QString::fromUtf8(what) + QStringLiteral(" failure callback failed: ") +
                                       describeError(std::current_exception());
  }
}

}  // namespace

NoteSigningRepo::NoteSigningRepo() : NoteSigningRepo(Options{}) {}

NoteSigningRepo::NoteSigningRepo(Options options) : _options(options) {}

// Looked up at each use, so the shared instance is not needed before the first write. A database
// given in the options is not owned and must outlive the calls.
FsDatabase& NoteSigningRepo::_db() const { return _options.database ? *_options.database : FsDatabase::instance(); }

// The digest covers the exact text, so a trailing space or another line ending gives another
// value. For example, "abc" gives 64 digits that begin with ba7816bf.
QString NoteSigningRepo::sha256Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool NoteSigningRepo::verify(const std::optional<QString>& text, const std::optional<QString>& sha256) {
  // The comparison is case-sensitive: the same digest stored in uppercase digits does not match.
  return text && sha256 && sha256Hex(*text) == *sha256;
}

// ---- signed note ----

DocMap NoteSigningRepo::signedNotePayload(const ActorRef& actor, qint64 noteLength, const QString& sha256,
                                          const PreciseDateTime& signedAt) {
  // The client time is the caller's value formatted as text; serverTimestamp() is a placeholder
  // that the database replaces with its own time when it applies the write.
  return DocMap{
      {QStringLiteral("kind"), QStringLiteral("localJob")},
      {QStringLiteral("alg"), QStringLiteral("sha256")},
      {QStringLiteral("sha256"), sha256},
      {QStringLiteral("noteLength"), noteLength},
      {QStringLiteral("signedAtClient"), local_time_text::format(signedAt)},
      {QStringLiteral("signedAtServer"), FsFieldValue::serverTimestamp()},
      {QStringLiteral("actorUid"), actor.actorUid},
      {QStringLiteral("actorName"), actor.actorName},
  };
}

Task<void> NoteSigningRepo::mirrorSignedNote(ActorRef actor, qint64 noteLength, QString jobId, QString sha256,
                                             PreciseDateTime signedAt) const {
  DocMap payload = signedNotePayload(actor, noteLength, sha256, signedAt);
  // The acting user's uid serves as the clinic id here, and the job id names the document, so
  // signing the same job again replaces its record.
  const FsDocumentRef ref = FsPaths::signedNotes(actor.actorUid, _db()).doc(jobId);
  Task<void> writing = ref.set(std::move(payload));
  co_await std::move(writing);
}

Task<void> NoteSigningRepo::mirrorSignedNoteBestEffort(ActorRef actor, qint64 noteLength, ErrorCallback onError,
                                                       QString jobId, QString sha256, PreciseDateTime signedAt) const {
  try {
    Task<void> mirroring = mirrorSignedNote(std::move(actor), noteLength, std::move(jobId), std::move(sha256), signedAt);
    co_await std::move(mirroring);
  } catch (...) {
    report(onError, std::current_exception(), "signed-note mirror");
  }
}

// ---- amendment ----

DocMap NoteSigningRepo::amendmentPayload(const NoteAmendment& amendment) {
  // The length counts UTF-16 units while the digest is taken over UTF-8 bytes, so the two measure
  // different things: "é" as one character has length 1 but is hashed as two bytes. The digest is
  // copied from the amendment, not computed again.
  return DocMap{
      {QStringLiteral("type"), QStringLiteral("amendment")},
      {QStringLiteral("alg"), QStringLiteral("sha256")},
      {QStringLiteral("sha256"), amendment.sha256},
      {QStringLiteral("length"), amendment.text.size()},
      {QStringLiteral("createdAtClient"), local_time_text::format(amendment.createdAt)},
      {QStringLiteral("createdAtServer"), FsFieldValue::serverTimestamp()},
      {QStringLiteral("actorUid"), amendment.actorUid},
      {QStringLiteral("actorName"), amendment.actorName},
  };
}

Task<void> NoteSigningRepo::mirrorAmendment(NoteAmendment amendment, QString clinicId, QString jobId) const {
  DocMap payload = amendmentPayload(amendment);
  // The clinic comes from the caller and not from the amendment's actorUid. The amendment's own id
  // names the document, so sending it twice leaves one event.
  const FsDocumentRef ref = FsPaths::signedNoteEvents(clinicId, jobId, _db()).doc(amendment.id);
  Task<void> writing = ref.set(std::move(payload));
  co_await std::move(writing);
}

Task<void> NoteSigningRepo::mirrorAmendmentBestEffort(NoteAmendment amendment, QString clinicId, ErrorCallback onError,
                                                      QString jobId) const {
  try {
    Task<void> mirroring = mirrorAmendment(std::move(amendment), std::move(clinicId), std::move(jobId));
    co_await std::move(mirroring);
  } catch (...) {
    report(onError, std::current_exception(), "amendment mirror");
  }
}

// ---- deletion ----

DocMap NoteSigningRepo::deletionEventPayload(const ActorRef& actor, const QString& kind, const QString& refId) {
  // Reads the clock at the moment of the call, so a deletion that is reported later needs the
  // overload that takes its time.
  return deletionEventPayload(actor, kind, refId, AppClock::nowPrecise());
}

DocMap NoteSigningRepo::deletionEventPayload(const ActorRef& actor, const QString& kind, const QString& refId,
                                             const PreciseDateTime& at) {
  return DocMap{
      {QStringLiteral("kind"), kind},
      {QStringLiteral("refId"), refId},
      {QStringLiteral("atClient"), local_time_text::format(at)},
      {QStringLiteral("atServer"), FsFieldValue::serverTimestamp()},
      {QStringLiteral("actorUid"), actor.actorUid},
      {QStringLiteral("actorName"), actor.actorName},
  };
}

Task<void> NoteSigningRepo::logDeletion(ActorRef actor, QString kind, QString refId) const {
  DocMap payload = deletionEventPayload(actor, kind, refId);
  const FsCollectionRef events = FsPaths::deletionEvents(actor.actorUid, _db());
  // add() picks a new id on each call, so repeating a call whose write did land leaves two events;
  // logDeletionAs avoids this with a fixed id.
  Task<FsDocumentRef> adding = events.add(std::move(payload));
  co_await std::move(adding);
}

Task<void> NoteSigningRepo::logDeletionAs(QString eventId, ActorRef actor, QString kind, QString refId,
                                          PreciseDateTime at) const {
  DocMap payload = deletionEventPayload(actor, kind, refId, at);
  const FsDocumentRef ref = FsPaths::deletionEvents(actor.actorUid, _db()).doc(eventId);
  Task<void> writing = ref.set(std::move(payload));
  co_await std::move(writing);
}

Task<void> NoteSigningRepo::logDeletionBestEffort(ActorRef actor, QString kind, ErrorCallback onError,
                                                  QString refId) const {
  try {
    Task<void> logging = logDeletion(std::move(actor), std::move(kind), std::move(refId));
    co_await std::move(logging);
  } catch (...) {
    report(onError, std::current_exception(), "deletion event");
  }
}
