#include "jobs/job_deletion.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "base/async/stream.h"
#include "base/files/file_identity.h"
#include "base/time/app_clock.h"
#include "jobs/jobs_log.h"
#include "jobs/recording_files.h"
#include "jobs/recording_removals.h"
#include "recording/recording_draft.h"

namespace {

// The recordings whose files go with the job: its audio, and the audio its recording's id names in
// the documents folder; each resolved there (recording_files::recordingIn), and only where some
// file of the app's own is there. A path of the job that leads anywhere else is no recording of the
// app's: what stands there is added to `refused`.
QStringList recordingsOf(const LocalRecordingJob& job, const QString& folder, QStringList* refused) {
  QStringList candidates;
  if (job.audioPath) candidates << *job.audioPath;
  if (job.recordingId && !job.recordingId->isEmpty())
    candidates << QDir(folder).filePath(*job.recordingId + QStringLiteral(".wav"));
  QStringList out;
  for (const QString& candidate : std::as_const(candidates)) {
    const std::optional<QString> audio = recording_files::recordingIn(folder, candidate);
    if (!audio) {
      for (const QString& path : {candidate, RecordingDraft::pathForAudio(candidate)})
        if (file_identity::entryExists(path) && !refused->contains(path)) *refused << path;
      continue;
    }
    if (out.contains(*audio)) continue;
    if (!recording_files::ownFilesOf(*audio, false, refused).isEmpty()) out << *audio;
  }
  refused->removeDuplicates();
  return out;
}

}  // namespace

JobDeletion::JobDeletion(PipelineJobs& jobs, std::shared_ptr<ActorRepo> actors, RecordEvents& events)
    : _jobs(jobs), _actors(std::move(actors)), _events(events) {}

QString JobDeletion::markFor(const QString& audioPath) { return recording_removals::markFor(audioPath); }

Task<JobDeletionOutcome> JobDeletion::run(QString id) {
  const LocalRecordingJob* job = _jobs.ownById(id);
  if (!job || PipelineJobs::isRunning(job->status) || job->isSigned()) co_return JobDeletionOutcome::refused;
  // Who deletes it, fixed now: its owner, signed in. Should the account change while the name is
  // looked up, nothing has changed yet and nothing does.
  const std::optional<QString> owner = _jobs.account();
  std::weak_ptr<Life> life = _life;
  std::optional<ActorRef> actor;
  if (owner) {
    std::shared_ptr<ActorRepo> actors = _actors;
    Task<std::optional<ActorRef>> who = actors->current();
    actor = co_await std::move(who);
    if (life.expired()) co_return JobDeletionOutcome::refused;
    if (_jobs.account() != owner || (actor && actor->actorUid != *owner)) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job %1 not deleted: the account changed").arg(id);
      co_return JobDeletionOutcome::refused;
    }
    job = _jobs.ownById(id);
    if (!job || PipelineJobs::isRunning(job->status) || job->isSigned()) co_return JobDeletionOutcome::refused;
  }

  // Every file that goes with it is named before the store forgets the visit: the app's own files
  // of its recordings, each with its identity. What else its paths lead to stays, and is named.
  QStringList refused;
  const std::optional<QString> folder = _jobs.recordingsFolder();
  QStringList recordings;
  if (folder) recordings = recordingsOf(*job, *folder, &refused);
  for (const QString& audio : std::as_const(recordings)) {
    const QStringList files = recording_files::ownFilesOf(audio, false);
    if (recording_removals::writeMark(audio, files)) continue;
    for (const QString& marked : recordings) {
      if (marked == audio) break;
      recording_removals::removeMark(marked);
    }
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job %1 not deleted: its files could not be named for "
                                                  "removal")
                                       .arg(id);
    co_return JobDeletionOutcome::notStored;
  }
  QList<LocalRecordingJob>& all = _jobs.all();
  const qsizetype place = std::distance(all.cbegin(), std::find_if(all.cbegin(), all.cend(), [&id](const LocalRecordingJob& j) {
                                          return j.id == id;
                                        }));
  // Shown as deleted once the store holds the deletion: a view of the job stays open meanwhile.
  LocalRecordingJob removed = all.takeAt(place);
  const PreciseDateTime deletedAt = AppClock::nowPrecise();
  // Not deleted on the disk: not deleted at all. Back in its place as soon as the write fails,
  // before the store takes a list asked for meanwhile (which lacks it): the list written again
  // holds it.
  std::function<void()> undo = [this, life, removed, place] {
    if (life.expired() || _jobs.byId(removed.id)) return;
    QList<LocalRecordingJob>& jobs = _jobs.all();
    jobs.insert(std::min(place, jobs.size()), removed);
    _jobs.publish();
    _jobs.persist();
  };
  Task<bool> writing = _jobs.write(std::move(undo));
  const bool landed = co_await std::move(writing);
  if (life.expired()) co_return landed ? JobDeletionOutcome::deleted : JobDeletionOutcome::notStored;
  if (!landed) {
    for (const QString& audio : recordings) recording_removals::removeMark(audio);
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job %1 not deleted: the store did not take it").arg(id);
    co_return JobDeletionOutcome::notStored;
  }
  _jobs.publish();
  // The store no longer holds the visit: the files its marks name go, then the marks. What stays
  // keeps its mark, for the next start, and is named on Home.
  for (const QString& audio : recordings) recording_removals::actOnMark(audio, false);
  if (!refused.isEmpty()) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job %1: %2 files it named are not the app's recordings "
                                                  "and were kept")
                                       .arg(id)
                                       .arg(refused.size());
    _jobs.refuseRemovals(refused);
  }
  _jobs.removalsChanged();
  if (actor) _events.deleted(*actor, QStringLiteral("localJob"), id, deletedAt);
  co_return JobDeletionOutcome::deleted;
}

void JobDeletion::finishLeftovers(const QString& folder, const QList<LocalRecordingJob>& jobs) {
  recording_removals::removeCutShortMarks(folder);
  QSet<QString> held;  // file names of audio a stored job keeps
  for (const LocalRecordingJob& job : jobs)
    if (job.audioPath) held.insert(QFileInfo(*job.audioPath).fileName());
  for (const QString& audio : recording_removals::markedIn(folder)) {
    // A visit that keeps the audio keeps it (its deletion never reached the store): its draft goes.
    const bool kept = held.contains(QFileInfo(audio).fileName());
    if (recording_removals::actOnMark(audio, kept) && !kept)
      qCInfo(lcJobs).noquote() << QStringLiteral("🧹 [pipeline] files of a deleted visit removed: ") +
                                      QFileInfo(audio).fileName();
  }
}
