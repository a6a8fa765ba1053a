/*
 * Turns a signing or an amendment found on a stored visit into an event for the base class's _due,
 * and writes those two kinds to the cloud in _writeOther. The event carries ids and the owner but
 * no content, so the write looks the visit up again and sends what it holds then.
 */
#include "jobs/record_events.h"

// The base is initialized before _signing, so it must get a copy of `signing`; moving it there
// would leave _signing null.
RecordEvents::RecordEvents(PipelineJobs& jobs, std::shared_ptr<NoteSigningRepo> signing, Preferences* preferences,
                           std::shared_ptr<VoiceProfileRepoCloud> profiles)
    : OwnerEvents([&jobs] { return jobs.account(); }, signing, preferences, std::move(profiles)),
      _jobs(jobs),
      _signing(std::move(signing)) {}

void RecordEvents::signedNote(const QString& jobId) {
  const LocalRecordingJob* job = _jobs.byId(jobId);
  if (!job || !job->signedByUid) return;
  Event e;
  e.type = Event::Type::signedNote;
  e.owner = *job->signedByUid;
  e.jobId = jobId;
  _due(std::move(e));
}

void RecordEvents::amended(const QString& jobId, const QString& amendmentId) {
  const LocalRecordingJob* job = _jobs.byId(jobId);
  if (!job) return;
  for (const NoteAmendment& amendment : job->amendments) {
    if (amendment.id != amendmentId) continue;
    Event e;
    e.type = Event::Type::amendment;
    e.owner = amendment.actorUid;
    e.jobId = jobId;
    e.amendmentId = amendmentId;
    _due(std::move(e));
    return;
  }
}

Task<void> RecordEvents::_writeOther(const Event& event) {
  // The local copy keeps the repo alive while the coroutine is suspended, even if this object goes
  // meanwhile.
  std::shared_ptr<NoteSigningRepo> signing = _signing;
  if (event.type == Event::Type::signedNote) {
    const LocalRecordingJob* job = _jobs.byId(event.jobId);
    if (!job || !job->isSigned() || job->signedByUid != event.owner || !job->signedNoteText || !job->signedNoteSha256)
      co_return;
    const ActorRef actor{event.owner, job->signedByName.value_or(QString())};
    // Only the text's length and hash are passed. `job` is not touched after the co_await, when
    // the visit may have changed.
    Task<void> writing = signing->mirrorSignedNote(actor, job->signedNoteText->size(), event.jobId,
                                                   *job->signedNoteSha256, *job->signedAt);
    co_await std::move(writing);
    co_return;
  }
  const LocalRecordingJob* job = _jobs.byId(event.jobId);
  if (!job) co_return;
  for (const NoteAmendment& amendment : job->amendments) {
    if (amendment.id != event.amendmentId || amendment.actorUid != event.owner) continue;
    Task<void> writing = signing->mirrorAmendment(amendment, event.owner, event.jobId);
    co_await std::move(writing);
    co_return;
  }
}
