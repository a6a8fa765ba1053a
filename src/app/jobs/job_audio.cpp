#include "jobs/job_audio.h"

#include <QFileInfo>

#include "base/async/stream.h"
#include "base/files/file_identity.h"
#include "jobs/job_owners.h"
#include "jobs/jobs_log.h"
#include "jobs/recording_files.h"
#include "jobs/recording_removals.h"
#include "jobs/training_upload_service.h"

JobAudio::JobAudio(PipelineJobs& jobs, TrainingDataService* training, std::shared_ptr<RecordingUploadsRepo> uploads)
    : _jobs(jobs), _training(training), _uploads(std::move(uploads)) {}

void JobAudio::captureDue() {
  QStringList due;
  for (const LocalRecordingJob& job : std::as_const(_jobs.all()))
    if (job.status == LocalJobStatus::done && job.audioAwaitsTrainingCapture() &&
        job_owners::belongsTo(job, _jobs.account()))
      due << job.id;
  for (const QString& id : std::as_const(due)) detach(captureForTraining(id), "pipeline training capture");
}

bool JobAudio::_mayRemove(const QString& id, const QString& path) {
  // Only the app's own recording file in the documents folder: a stored path that leads anywhere
  // else (another folder, a link, a file the app did not make) is kept, and named.
  const std::optional<QString> folder = _jobs.recordingsFolder();
  if (!file_identity::entryExists(path) || (folder && recording_files::isOwnFile(*folder, path))) return true;
  qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] audio of job %1 not removed: it is no recording file "
                                                "of the app's")
                                     .arg(id);
  _jobs.refuseRemovals({path});
  return false;
}

Task<void> JobAudio::captureForTraining(QString id) {
  LocalRecordingJob* job = _jobs.byId(id);
  if (!job || !job->audioAwaitsTrainingCapture() || job->trainingSampleId) co_return;
  // Its owner's consent decides: another account's job waits for its owner.
  if (!job_owners::belongsTo(*job, _jobs.account())) co_return;
  // The capture takes the file away: the app's own only.
  if (job->audioPath && !_mayRemove(id, *job->audioPath)) co_return;
  std::weak_ptr<Life> life = _life;
  Task<std::optional<QString>> capture = _training->captureFromJob(*job);
  std::optional<QString> sampleId;
  std::exception_ptr failure;
  try {
    sampleId = co_await std::move(capture);
  } catch (...) {
    failure = std::current_exception();
  }
  if (life.expired()) co_return;
  job = _jobs.byId(id);
  // Audio still there was not taken (the capture waits for its owner): the job keeps it.
  if (job && (sampleId || !job->audioPath || !QFileInfo::exists(*job->audioPath))) {
    if (sampleId) job->trainingSampleId = sampleId;
    job->audioPath.reset();
    _jobs.publish();
    _jobs.persist();
  }
  if (failure) std::rethrow_exception(failure);
}

Task<void> JobAudio::discardTrainingAudio(QString id) {
  const LocalRecordingJob* job = _jobs.byId(id);
  if (!job || !job->audioAwaitsTrainingCapture()) co_return;
  Task<void> removing = remove(id);
  co_await std::move(removing);
}

Task<void> JobAudio::remove(QString id) {
  LocalRecordingJob* job = _jobs.byId(id);
  if (!job || !job->audioPath) co_return;
  const QString path = *job->audioPath;
  if (!_mayRemove(id, path)) co_return;
  std::weak_ptr<Life> life = _life;
  std::shared_ptr<RecordingUploadsRepo> uploads = _uploads;
  bool gone = true;
  try {
    Task<void> removing = uploads->deleteLocalPath(path);
    co_await std::move(removing);
  } catch (...) {
    gone = false;
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] audio of job %1 not removed: ").arg(id) +
                                       describeError(std::current_exception());
  }
  if (life.expired()) co_return;
  job = _jobs.byId(id);
  if (!job || job->audioPath != path) co_return;
  // The file stays named until it is gone: by the job while no mark names it, else by its mark,
  // which every start reads to try again.
  const QStringList named(path);
  if (!gone && !recording_removals::writeMark(path, named)) co_return;
  job->audioPath.reset();
  _jobs.publish();
  _jobs.persist();
  if (!gone) _jobs.removalsChanged();
}
