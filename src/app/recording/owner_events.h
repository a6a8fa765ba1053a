// The cloud writes that an account's step owes that account: the event of a deletion, a revoked
// voice profile (its "revoked, not enrolled" flags in the user document, then its deletion event),
// and, through the on-device pipeline's RecordEvents, a visit's signed note and its amendments.
// Each is its owner's: its actor is fixed when the step began, and it is written under that owner
// while that owner is signed in, never while another account is. One whose owner is not signed in
// when it is due (an account change during the step), or who signs out while it is written, is
// kept on the device, in the preferences under "recordEvents:<owner>", and written when that owner
// is signed in again (`sendKept`, which the pipeline calls at a start and at every sign-in). A kept
// event holds no patient text: a deletion's own fields, the revoked profile's id, and for a
// signature or an amendment the visit's id (the visit, which cannot be deleted once signed, gives
// the rest).
//
// Sending stays best effort: a failure while the owner is signed in (offline, refused) is logged
// and not retried.
#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/actor_ref.h"
#include "base/async/task.h"
#include "base/time/precise_date_time.h"
#include "recording/note_signing_repo.h"

class Preferences;
class VoiceProfileRepoCloud;

class OwnerEvents {
 public:
  // The signed-in account; none while nobody is signed in.
  using AccountSource = std::function<std::optional<QString>()>;

  // `profiles` writes a revoked profile's flags; null takes the process-wide cloud.
  OwnerEvents(AccountSource account, std::shared_ptr<NoteSigningRepo> signing, Preferences* preferences,
              std::shared_ptr<VoiceProfileRepoCloud> profiles = {});
  virtual ~OwnerEvents() = default;
  OwnerEvents(const OwnerEvents&) = delete;
  OwnerEvents& operator=(const OwnerEvents&) = delete;

  // The preferences key of the events kept for `owner`.
  static QString keyFor(const QString& owner);

  // The record `refId` of kind `kind` was deleted at `at` by `actor`, its owner.
  void deleted(const ActorRef& actor, const QString& kind, const QString& refId, const PreciseDateTime& at);
  // The voice profile `refId` was revoked at `at` by `actor`: its flags and its deletion event,
  // written now when `actor` is signed in (completes once they are written, or kept), else kept.
  Task<void> voiceProfileRevoked(ActorRef actor, QString refId, PreciseDateTime at);

  // Sends the events kept for the signed-in account, if any.
  void sendKept();

 protected:
  struct Event {
    enum class Type { deletion, signedNote, amendment, voiceProfileRevoked };
    Type type = Type::deletion;
    QString owner;
    QString jobId;  // the deletion's reference id, the revoked profile's id
    // A deletion's own fields (and a revocation's).
    QString eventId;
    QString kind;
    PreciseDateTime at;
    QString actorName;
    // An amendment's id.
    QString amendmentId;

    // A deletion (or a revocation) made by `actor` at `at`, under a new event id.
    static Event deletionBy(Type type, const ActorRef& actor, const QString& kind, const QString& refId,
                            const PreciseDateTime& at);
    QJsonObject toJson() const;
    // None for an object that is no event of this form.
    static std::optional<Event> fromJson(const QJsonValue& value, const QString& owner);
    // The line that says a write of it failed.
    QString failureLine() const;
  };

  std::optional<QString> _account() const { return _accountSource(); }
  // Sends the event now when its owner is signed in, else keeps it.
  void _due(Event event);
  // Writes an event of a kind this class does not know (a visit's: RecordEvents); none by default.
  virtual Task<void> _writeOther(const Event& event);

 private:
  struct Life {};

  void _keep(const Event& event);
  Task<void> _send(Event event);
  Task<void> _write(const Event& event);

  AccountSource _accountSource;
  std::shared_ptr<NoteSigningRepo> _signing;
  Preferences* _preferences;
  std::shared_ptr<VoiceProfileRepoCloud> _profiles;
  std::shared_ptr<Life> _life = std::make_shared<Life>();
};
