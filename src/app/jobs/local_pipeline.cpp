/*
 * Holds the two pipeline rules that need no running queue: whether a booking is near enough to
 * defer processing, and how recorded fields become a job.
 */
#include "jobs/local_pipeline.h"

#include "base/text/app_ids.h"
#include "base/time/app_clock.h"

bool LocalPipeline::defersFor(const std::optional<QDateTime>& nextBookingStart, const QDateTime& now) {
  if (!nextBookingStart) return false;
  const qint64 aheadMs = now.msecsTo(*nextBookingStart);
  // A booking that starts now (0 ms) does not defer, one 900,000 ms ahead does, and one 900,001 ms
  // ahead does not.
  return aheadMs > 0 && aheadMs <= std::chrono::milliseconds(kDeferWindow).count();
}

LocalRecordingJob LocalPipeline::newJob(LocalJobFields fields) {
  LocalRecordingJob job;
  job.id = AppIds::uuidV4();
  job.createdAt = AppClock::nowPrecise();
  // A visit with no words has nothing for the language model; its job only keeps the audio.
  job.status = fields.rawTranscript.trimmed().isEmpty() ? LocalJobStatus::noWords : LocalJobStatus::queued;
  // Moved only after the status was taken from it: a moved-out transcript could read as empty and
  // turn the job into noWords.
  job.rawTranscript = std::move(fields.rawTranscript);
  job.languageTag = std::move(fields.languageTag);
  job.asrModelId = std::move(fields.asrModelId);
  job.durationSec = fields.durationSec;
  job.patientName = std::move(fields.patientName);
  job.patientSsn = std::move(fields.patientSsn);
  job.odontogramMarks = std::move(fields.odontogramMarks);
  job.turns = std::move(fields.turns);
  job.speakerModelId = std::move(fields.speakerModelId);
  job.asrSegments = std::move(fields.asrSegments);
  job.audioPath = std::move(fields.audioPath);
  job.ownerUid = std::move(fields.ownerUid);
  return job;
}
