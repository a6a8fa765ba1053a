// The cloud events about an on-device visit's record: its deletion, its signed note and each
// amendment (NoteSigningRepo). Each is its owner's: its actor is the visit's owner, fixed when the
// step began, and it is written under that owner's clinic while that owner is signed in, never
// while another account is. An event whose owner is not signed in when it is due (an account change
// during the step), or who signs out while it is written, is kept on the device, in the preferences
// under "recordEvents:<owner>", and sent when that owner is signed in again (`sendKept`, at a
// start and at every sign-in). A kept event holds no patient text: a deletion's own fields, and for
// a signature or an amendment the visit's id (the visit, which cannot be deleted once signed,
// gives the rest).
//
// Sending stays best effort as it was: a failure while the owner is signed in (offline, refused) is
// logged and not retried.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "accounts/actor_ref.h"
#include "base/time/precise_date_time.h"
#include "jobs/pipeline_jobs.h"
#include "recording/note_signing_repo.h"

class Preferences;

class RecordEvents {
 public:
  RecordEvents(PipelineJobs& jobs, std::shared_ptr<NoteSigningRepo> signing, Preferences* preferences);
  RecordEvents(const RecordEvents&) = delete;
  RecordEvents& operator=(const RecordEvents&) = delete;

  // The preferences key of the events kept for `owner`.
  static QString keyFor(const QString& owner);

  // The visit `refId` of kind `kind` was deleted at `at` by `actor`, its owner.
  void deleted(const ActorRef& actor, const QString& kind, const QString& refId, const PreciseDateTime& at);
  // The note of the visit was signed (its signer is its owner).
  void signedNote(const QString& jobId);
  // An amendment was added to the visit's signed note (its actor is the visit's owner).
  void amended(const QString& jobId, const QString& amendmentId);

  // Sends the events kept for the signed-in account, if any.
  void sendKept();

 private:
  struct Life {};
  struct Event;

  void _due(Event event);
  void _keep(const Event& event);
  Task<void> _send(Event event);
  Task<void> _write(const Event& event);

  PipelineJobs& _jobs;
  std::shared_ptr<NoteSigningRepo> _signing;
  Preferences* _preferences;
  std::shared_ptr<Life> _life = std::make_shared<Life>();
};
