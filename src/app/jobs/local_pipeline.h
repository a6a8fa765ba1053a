// What the recording side needs of the on-device language pipeline: make room before a recording,
// take a finished transcript as a new job, and decide whether to start processing right after a
// recording. `LocalPipeline::instance` is the process-wide pipeline service (LocalPipelineService);
// a test installs its own with `setInstance`.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "base/async/subscription.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "jobs/local_recording_job.h"
#include "odontogram/transcript_mark.h"
#include "recording/transcript_turn.h"

// The fields of a new job as the recorder hands them over; the pipeline adds id, creation time and
// status. Optional fields stay absent when the recording had nothing for them.
struct LocalJobFields {
  QString rawTranscript;
  QString languageTag;
  std::optional<QString> asrModelId;
  qint64 durationSec = 0;
  QString patientName;
  QString patientSsn;
  QList<TranscriptMark> odontogramMarks;
  std::optional<QList<TranscriptTurn>> turns;
  std::optional<QString> speakerModelId;
  std::optional<QList<TranscriptTurn>> asrSegments;
  std::optional<QString> audioPath;
  // The account signed in when the recording started (none while nobody was): the job's owner,
  // whoever is signed in by the stop (see job_owners).
  std::optional<QString> ownerUid;
};

// A new job that the store could not hold: it stays in the pipeline's list and is written again
// until a write lands; the recording's files stay on the disk meanwhile.
class JobNotStoredError : public AppException {
 public:
  JobNotStoredError(QString jobId, const QString& reason)
      : AppException(QStringLiteral("The visit could not be saved: ") + reason), _jobId(std::move(jobId)) {}
  const QString& jobId() const { return _jobId; }

 private:
  QString _jobId;
};

class LocalPipeline {
 public:
  // How long a recording start waits for a running job to stop.
  static constexpr std::chrono::seconds kInterruptTimeout{45};
  // Processing is deferred when the next booking starts at most this far ahead.
  static constexpr std::chrono::seconds kDeferWindow{900};

  virtual ~LocalPipeline() = default;

  static LocalPipeline& instance();
  // Installs the process-wide pipeline; none goes back to the pipeline service.
  static void setInstance(LocalPipeline* pipeline);

  // When processing, asks the running job to stop and waits for it, at most 45 s. Never fails.
  virtual Task<void> interruptForRecording() = 0;
  // Appends a queued job with the fields (in the no-words state when the transcript is empty),
  // owned by `fields.ownerUid`, and gives it once the store holds it. `recordedAudio` names the
  // recording's audio file: the job carries the recording's id, and its draft, then the audio itself
  // unless the job keeps it as `audioPath`, are removed once the store holds the job, never before.
  // Throws JobNotStoredError when the write failed: the job stays listed and the files stay until a
  // later write lands.
  virtual Task<LocalRecordingJob> enqueue(LocalJobFields fields, std::optional<QString> recordedAudio = std::nullopt) = 0;
  // The account a visit whose recording starts now belongs to: the signed-in one, none while nobody
  // is.
  virtual std::optional<QString> recordingAccount() const = 0;
  // Calls `changed` after each sign-in and sign-out, once `recordingAccount` gives the new account.
  virtual Subscription watchRecordingAccount(std::function<void()> changed) = 0;
  // Removes the files of a recording that holds nothing of a visit (its audio, its draft and the
  // copies of the draft); what cannot be removed now is named for removal at the next start
  // (recording_removals). Never fails.
  virtual void discardRecording(const QString& audioPath);
  // False (and logged) when the next booking lies after `now` and at most 900 s ahead; otherwise
  // starts draining the queue without waiting and gives true.
  virtual bool maybeStartAfterRecording(std::optional<QDateTime> nextBookingStart) = 0;

  // The deferral rule on its own: true when processing waits for the next booking.
  static bool defersFor(const std::optional<QDateTime>& nextBookingStart, const QDateTime& now);
  // The new job that `enqueue` appends: a new UUID v4 id, created now, queued (no words when the
  // transcript is empty), with the fields.
  static LocalRecordingJob newJob(LocalJobFields fields);
};
