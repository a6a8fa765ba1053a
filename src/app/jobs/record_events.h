// The cloud events about an on-device visit's record: its deletion, its signed note and each
// amendment (NoteSigningRepo). Each is its owner's, as every step's write is (OwnerEvents): its
// actor is the visit's owner, fixed when the step began, and it is written under that owner's
// clinic while that owner is signed in, else kept on the device under "recordEvents:<owner>" and
// sent when that owner is signed in again (`sendKept`, at a start and at every sign-in). The same
// kept list carries the events of the owner's other steps (a revoked voice profile), and sendKept
// sends them all.
#pragma once

#include <QString>
#include <memory>

#include "jobs/pipeline_jobs.h"
#include "recording/owner_events.h"

class RecordEvents final : public OwnerEvents {
 public:
  RecordEvents(PipelineJobs& jobs, std::shared_ptr<NoteSigningRepo> signing, Preferences* preferences,
               std::shared_ptr<VoiceProfileRepoCloud> profiles = {});

  // The note of the visit was signed (its signer is its owner).
  void signedNote(const QString& jobId);
  // An amendment was added to the visit's signed note (its actor is the visit's owner).
  void amended(const QString& jobId, const QString& amendmentId);

 private:
  Task<void> _writeOther(const Event& event) override;

  PipelineJobs& _jobs;
  std::shared_ptr<NoteSigningRepo> _signing;
};
