// What becomes of an on-device job's audio (see LocalRecordingJob::audioPath): the training-data
// capture takes it once the note is written, a failed run discards it, and the job forgets it once
// it is gone. The capture asks for its owner's consent: a job of another account than the signed-in
// one keeps its audio until its owner signs in (`captureDue`). Failures are logged, never with
// patient text.
#pragma once

#include <QString>
#include <memory>

#include "jobs/pipeline_jobs.h"
#include "jobs/recording_uploads_repo.h"

class TrainingDataService;

class JobAudio {
 public:
  JobAudio(PipelineJobs& jobs, TrainingDataService* training, std::shared_ptr<RecordingUploadsRepo> uploads);
  JobAudio(const JobAudio&) = delete;
  JobAudio& operator=(const JobAudio&) = delete;

  // Hands a done job's audio to the training capture, while its owner is signed in; the job keeps
  // the sample's id when one was staged and forgets the audio once it is gone.
  Task<void> captureForTraining(QString id);
  // Starts the capture of every done job of the signed-in account whose audio waits for it.
  void captureDue();
  // Deletes the audio a job waits to hand to the training capture.
  Task<void> discardTrainingAudio(QString id);
  // Deletes the job's audio, whatever it is kept for, and the job forgets it. Audio that cannot be
  // removed now stays named: by a mark (recording_removals), which every start reads, else by the
  // job, which keeps it then. A path that is no recording file of the app's in the documents folder
  // (recording_files) is kept as it is and named on Home; the job keeps it.
  Task<void> remove(QString id);

 private:
  struct Life {};

  // Whether the job's audio at `path` may go: nothing is there, or it is the app's own recording
  // file; else it is named on Home and false.
  bool _mayRemove(const QString& id, const QString& path);

  PipelineJobs& _jobs;
  TrainingDataService* _training;
  std::shared_ptr<RecordingUploadsRepo> _uploads;
  std::shared_ptr<Life> _life = std::make_shared<Life>();
};
