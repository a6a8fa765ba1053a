#include "jobs/local_pipeline.h"

#include "base/async/stream.h"
#include "base/text/app_ids.h"
#include "base/time/app_clock.h"
#include "jobs/jobs_log.h"
#include "jobs/local_job_store.h"

namespace {

// Until the language pipeline is wired in: nothing ever processes, so there is nothing to
// interrupt; jobs go straight into the job store.
class QueueOnlyPipeline final : public LocalPipeline {
 public:
  Task<void> interruptForRecording() override { co_return; }

  Task<LocalRecordingJob> enqueue(LocalJobFields fields) override {
    LocalRecordingJob job = newJob(std::move(fields));
    QList<LocalRecordingJob> jobs;
    try {
      jobs = co_await _store.load();
    } catch (...) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job store read failed: ") +
                                         describeError(std::current_exception());
    }
    jobs.append(job);
    try {
      co_await _store.save(jobs);
    } catch (...) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job store write failed: ") +
                                         describeError(std::current_exception());
    }
    co_return job;
  }

  bool maybeStartAfterRecording(std::optional<QDateTime> nextBookingStart) override {
    if (defersFor(nextBookingStart, AppClock::now())) {
      qCInfo(lcJobs).noquote() << QStringLiteral("⏸️ [pipeline] next booking at ") +
                                      nextBookingStart->toString(Qt::ISODate) +
                                      QStringLiteral(" — summary queued for later");
      return false;
    }
    return true;
  }

 private:
  LocalJobStore _store;
};

LocalPipeline* installed = nullptr;

}  // namespace

LocalPipeline& LocalPipeline::instance() {
  static QueueOnlyPipeline* builtIn = new QueueOnlyPipeline();
  return installed ? *installed : *builtIn;
}

void LocalPipeline::setInstance(LocalPipeline* pipeline) { installed = pipeline; }

bool LocalPipeline::defersFor(const std::optional<QDateTime>& nextBookingStart, const QDateTime& now) {
  if (!nextBookingStart) return false;
  const qint64 aheadMs = now.msecsTo(*nextBookingStart);
  return aheadMs > 0 && aheadMs <= std::chrono::milliseconds(kDeferWindow).count();
}

LocalRecordingJob LocalPipeline::newJob(LocalJobFields fields) {
  LocalRecordingJob job;
  job.id = AppIds::uuidV4();
  job.createdAt = AppClock::nowPrecise();
  job.status = LocalJobStatus::queued;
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
  return job;
}
