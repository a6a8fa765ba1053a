#include "jobs/job_deletion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "base/async/stream.h"
#include "base/files/owner_only_file.h"
#include "jobs/jobs_log.h"
#include "recording/recording_draft.h"

namespace {

const QString& deletionMarkSuffix() {
  static const QString suffix = QStringLiteral(".deleted");
  return suffix;
}

// Removes a file that may be gone already; false (logged) when it stays.
bool removeDeletedFile(const QString& path, const char* what) {
  if (!QFileInfo::exists(path) || QFile::remove(path)) return true;
  qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] %1 of a deleted visit not removed: ").arg(QLatin1String(what)) +
                                     QFileInfo(path).fileName();
  return false;
}

// Removes the files of a deleted visit: its audio, its draft (left where its removal after the store
// took the visit failed) and the copies a kill left of the draft's rewrites. Whether the audio and
// the draft are gone: a draft left beside no audio and no stored visit would be taken up again as a
// visit cut off by a crash.
bool removeFilesOfDeleted(const QString& audio) {
  const QString draft = RecordingDraft::pathForAudio(audio);
  const bool audioGone = removeDeletedFile(audio, "audio");
  const bool draftGone = removeDeletedFile(draft, "draft");
  owner_only_file::removeLeftoverCopies(draft);
  return audioGone && draftGone;
}

}  // namespace

JobDeletion::JobDeletion(PipelineJobs& jobs, std::shared_ptr<ActorRepo> actors, std::shared_ptr<NoteSigningRepo> signing)
    : _jobs(jobs), _actors(std::move(actors)), _signing(std::move(signing)) {}

QString JobDeletion::markFor(const QString& audioPath) { return audioPath + deletionMarkSuffix(); }

Task<JobDeletionOutcome> JobDeletion::run(QString id) {
  const LocalRecordingJob* job = _jobs.ownById(id);
  if (!job || PipelineJobs::isRunning(job->status) || job->isSigned()) co_return JobDeletionOutcome::refused;
  const std::optional<QString> audio = job->audioPath;
  if (audio) {
    // Without its mark, audio left by a process ended after the store's write is kept at the next
    // start (as audio nobody claims) rather than removed: the deletion goes on.
    QFile mark(markFor(*audio));
    if (!mark.open(QIODevice::WriteOnly)) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] deletion mark of job %1 not written: ").arg(id) +
                                         mark.errorString();
    }
  }
  QList<LocalRecordingJob>& all = _jobs.all();
  const qsizetype place = std::distance(all.cbegin(), std::find_if(all.cbegin(), all.cend(), [&id](const LocalRecordingJob& j) {
                                          return j.id == id;
                                        }));
  // Shown as deleted once the store holds the deletion: a view of the job stays open meanwhile.
  LocalRecordingJob removed = all.takeAt(place);
  // Not deleted on the disk: not deleted at all. Back in its place as soon as the write fails,
  // before the store takes a list asked for meanwhile (which lacks it): the list written again
  // holds it.
  std::weak_ptr<Life> life = _life;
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
    if (audio) removeDeletedFile(markFor(*audio), "deletion mark");
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job %1 not deleted: the store did not take it").arg(id);
    co_return JobDeletionOutcome::notStored;
  }
  _jobs.publish();
  // The store no longer holds the visit: its files go, then the mark that says whose they were.
  if (audio && removeFilesOfDeleted(*audio)) removeDeletedFile(markFor(*audio), "deletion mark");

  std::shared_ptr<ActorRepo> actors = _actors;
  std::shared_ptr<NoteSigningRepo> signing = _signing;
  Task<std::optional<ActorRef>> who = actors->current();
  const std::optional<ActorRef> actor = co_await std::move(who);
  if (!actor) co_return JobDeletionOutcome::deleted;
  NoteSigningRepo::ErrorCallback onError = [id](std::exception_ptr error) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [signing] deletion event failed for %1: ").arg(id) +
                                       describeError(error);
  };
  detach(signing->logDeletionBestEffort(*actor, QStringLiteral("localJob"), onError, id), "pipeline deletion event");
  co_return JobDeletionOutcome::deleted;
}

void JobDeletion::finishLeftovers(const QString& folder, const QList<LocalRecordingJob>& jobs) {
  QSet<QString> held;  // file names of audio a stored job keeps
  for (const LocalRecordingJob& job : jobs)
    if (job.audioPath) held.insert(QFileInfo(*job.audioPath).fileName());
  const QDir dir(folder);
  const QStringList marks =
      dir.entryList({QStringLiteral("*") + deletionMarkSuffix()}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QString& mark : marks) {
    const QString audioName = mark.chopped(deletionMarkSuffix().size());
    if (held.contains(audioName)) {
      // The deletion never reached the store: the visit and its audio stay.
      removeDeletedFile(dir.filePath(mark), "deletion mark");
      continue;
    }
    const QString audio = dir.filePath(audioName);
    if (QFileInfo::exists(audio))
      qCInfo(lcJobs).noquote() << QStringLiteral("🧹 [pipeline] audio of a deleted visit removed: ") + audioName;
    if (removeFilesOfDeleted(audio)) removeDeletedFile(dir.filePath(mark), "deletion mark");
  }
}
