// The on-device jobs as the parts of the pipeline service reach them: the list itself, a job by
// id, and what makes a change show and reach the store. The pipeline service is the one
// implementation; its parts (the store's writes, the audits, a job's audio, the deletion) are
// handed it at construction and live no longer than it does.
//
// Everything runs on the UI thread's event loop. A job found is valid until the next suspension:
// look it up again after each `co_await`.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "jobs/local_recording_job.h"

class PipelineJobs {
 public:
  virtual ~PipelineJobs() = default;

  // Every job, in the order they were added.
  virtual QList<LocalRecordingJob>& all() = 0;
  // The job whoever it belongs to; null when there is none.
  virtual LocalRecordingJob* byId(const QString& id) = 0;
  // The job if it belongs to the signed-in account (see job_owners); null otherwise.
  virtual LocalRecordingJob* ownById(const QString& id) = 0;
  // The signed-in account; none while nobody is signed in.
  virtual std::optional<QString> account() const = 0;
  // Shows the list as it stands now.
  virtual void publish() = 0;
  // Writes the list in the background (a failure is logged and written again later).
  virtual void persist() = 0;
  // Sets a job's status, shows and stores the list.
  virtual void setStatus(const QString& id, LocalJobStatus status) = 0;
  // Writes the list now; false when the write failed. `onRefused`: see LocalJobStore::save.
  virtual Task<bool> write(std::function<void()> onRefused = {}) = 0;
  // The folder the recordings are in (the store's documents folder); none until the load found it.
  virtual std::optional<QString> recordingsFolder() const = 0;
  // Says on Home again which files named for removal are still there (recording_removals).
  virtual void removalsChanged() = 0;
  // Names on Home the paths a removal met that are not the app's own files (recording_files), kept
  // as they are.
  virtual void refuseRemovals(const QStringList& paths) = 0;

  // Whether the language model works on a job in this status.
  static bool isRunning(LocalJobStatus status) {
    return status == LocalJobStatus::correcting || status == LocalJobStatus::summarizing ||
           status == LocalJobStatus::auditing;
  }
};
