// The deletion of a visit with the real pipeline service, the real job store and real audio files:
// killed (SIGKILL, tests/kill_at) at each file operation on the store, the audio and their marks,
// and refused by a really full file system. Whatever happens, no visit says it keeps audio that is gone, a deletion
// that did not reach the store removes nothing and tells the cloud nothing, and a deletion that did
// leaves no audio once the next start is through.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "base/files/data_folder_lock.h"
#include "jobs/job_deletion.h"
#include "jobs/local_pipeline_service.h"
#include "jobs/recording_files.h"
#include "jobs/recording_removals.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_draft.h"
#include "support/async_test.h"
#include "support/full_file_system.h"
#include "support/killed_at.h"
#include "support/local_pipeline_harness.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace job_deletion_test {

namespace {

const char* const kDeleterFolder = "DR_JOB_DELETION_FOLDER";
const char* const kDeleterJob = "DR_JOB_DELETION_JOB";
const QString kAnna = QStringLiteral("uidAnna");

// The pipeline as the application starts it over `folder`: Anna signed in, the store read.
struct StartedOver {
  explicit StartedOver(const QString& folder) : service(optionsOver(harness, folder)) {
    runTask(service.ensureLoaded());
  }
  static LocalPipelineService::Options optionsOver(LocalPipelineHarness& h, const QString& folder) {
    h.signInAs(kAnna);
    LocalPipelineService::Options o = h.options();
    o.store = LocalPipelineHarness::storeIn(folder);
    return o;
  }
  LocalPipelineHarness harness;
  LocalPipelineService service;
};

QString audioIn(const QString& folder, const QString& id) {
  return QDir(folder).filePath(QStringLiteral("anon_%1.wav").arg(id));
}

// A visit without words as a stop leaves it: its audio is the visit's own record.
LocalRecordingJob wordless(const QString& folder, const QString& id) {
  LocalJobFields fields;
  fields.languageTag = QStringLiteral("sv");
  fields.durationSec = 2;
  fields.patientName = QStringLiteral("Anna Berg");
  fields.ownerUid = kAnna;
  fields.audioPath = audioIn(folder, id);
  LocalRecordingJob job = LocalPipeline::newJob(fields);
  job.id = id;
  job.recordingId = QStringLiteral("anon_") + id;
  return job;
}

// The store with two wordless visits of Anna's ("w1" to be deleted, "k1" beside it), and their audio.
void seed(const QString& folder) {
  ASSERT_TRUE(QDir().mkpath(folder));
  LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder, {wordless(folder, QStringLiteral("w1")),
                                                                   wordless(folder, QStringLiteral("k1"))});
  for (const QString& id : {QStringLiteral("w1"), QStringLiteral("k1")}) {
    QFile audio(audioIn(folder, id));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    const QByteArray pcm(64000, '\0');
    audio.write(PcmAudioFormatRepo::wavHeader(pcm.size()) + pcm);
  }
}

std::optional<LocalRecordingJob> listed(const LocalPipelineService& s, const QString& id) {
  for (const LocalRecordingJob& j : s.jobs.value())
    if (j.id == id) return j;
  return std::nullopt;
}

QStringList marksIn(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.deleted")}, QDir::Files | QDir::Hidden);
}

}  // namespace

// Not a test of its own: the process of the kill sweep below. It starts as the application does
// (the folder held, Anna signed in), deletes the visit named in its environment and ends.
TEST(JobDeletionKills, Deleter) {
  const QString folder = qEnvironmentVariable(kDeleterFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by the tests of this file";
  ASSERT_EQ(data_folder_lock::claim(folder), data_folder_lock::Claim::held);
  StartedOver started(folder);
  LocalPipelineService& s = started.service;
  const JobDeletionOutcome outcome = runTask(s.deleteJob(qEnvironmentVariable(kDeleterJob)));
  runTask(s.awaitPendingWrites());
  std::printf("OUTCOME %d\n", int(outcome));
  std::fflush(stdout);
  std::exit(0);
}

// A process killed at each file operation of a deletion in turn (the mark's copy linked in and
// renamed over it, the store's new copy linked in and renamed over it, the audio removed, the mark
// removed), then started again: no visit is listed with audio that is gone; the visit is either
// still there with its audio or gone with its audio; the visit beside it is untouched; nothing of
// the deletion is left or kept as a recording nobody owns.
TEST(JobDeletionKills, AKillAtAnyFileOperationOfADeletionLeavesTheVisitWholeOrGoneWithItsAudio) {
  struct Point {
    const char* what;
    killed_at::Operation at;  // "-nothing-": it runs to its end
  };
  // The mark and the store are each written whole: a temporary copy linked in under its marked
  // name, then renamed over the file.
  const Point points[] = {
      {"as the mark's copy is linked in", {QStringLiteral("link"), QStringLiteral("anon_w1.wav.deleted.writing-*"), 1}},
      {"as the mark is made", {QStringLiteral("rename"), QStringLiteral("anon_w1.wav.deleted"), 1}},
      {"as the store's new copy is linked in", {QStringLiteral("link"), QStringLiteral("local_pipeline_jobs.json.writing-*"), 1}},
      {"as the store's new copy is renamed over it", {QStringLiteral("rename"), QStringLiteral("local_pipeline_jobs.json"), 1}},
      {"as the audio is removed", {QStringLiteral("unlink"), QStringLiteral("anon_w1.wav"), 1}},
      {"as the mark is removed", {QStringLiteral("unlink"), QStringLiteral("anon_w1.wav.deleted"), 1}},
      {"never", {QStringLiteral("rename"), QStringLiteral("-nothing-"), 1}},
  };
  bool sawKept = false;
  bool sawDeletedBeforeItsAudio = false;
  for (const Point& point : points) {
    SCOPED_TRACE(point.what);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("documents"));
    seed(folder);
    const QString audio = audioIn(folder, QStringLiteral("w1"));
    const QString other = audioIn(folder, QStringLiteral("k1"));
    const bool killing = point.at.pattern != QStringLiteral("-nothing-");

    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kDeleterFolder), folder);
    env.insert(QString::fromLatin1(kDeleterJob), QStringLiteral("w1"));
    const killed_at::Outcome child = killed_at::run(QStringLiteral("JobDeletionKills.Deleter"), point.at, env);
    if (killing) {
      ASSERT_TRUE(child.killed) << "not killed as asked: " << child.output.toStdString();
      const QList<LocalRecordingJob> inStore =
          LocalPipelinePreferencesRepo::readJobsFromDirectory(folder).value_or(QList<LocalRecordingJob>());
      bool storeHoldsIt = false;
      for (const LocalRecordingJob& j : inStore) storeHoldsIt = storeHoldsIt || j.id == QStringLiteral("w1");
      sawDeletedBeforeItsAudio = sawDeletedBeforeItsAudio || (!storeHoldsIt && QFileInfo::exists(audio));
    } else {
      EXPECT_TRUE(child.output.contains(QByteArray(QByteArray("OUTCOME ") + QByteArray::number(int(JobDeletionOutcome::deleted)))))
          << child.output.toStdString();
    }

    // The next start.
    ASSERT_EQ(data_folder_lock::claim(folder), data_folder_lock::Claim::held);
    {
      StartedOver started(folder);
      LocalPipelineService& next = started.service;
      for (const LocalRecordingJob& j : next.jobs.value()) {
        if (j.audioPath) {
          EXPECT_TRUE(QFileInfo::exists(*j.audioPath)) << j.id.toStdString() << " says its audio is kept";
        }
      }
      ASSERT_TRUE(listed(next, QStringLiteral("k1")));
      EXPECT_TRUE(QFileInfo::exists(other));
      const bool kept = listed(next, QStringLiteral("w1")).has_value();
      EXPECT_EQ(QFileInfo::exists(audio), kept) << (kept ? "kept without its audio" : "deleted, its audio left");
      EXPECT_EQ(marksIn(folder), QStringList());
      EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.deleted*")}, QDir::AllEntries | QDir::Hidden), QStringList())
          << "a copy of a mark left";
      EXPECT_EQ(next.keptRecordings.value(), QStringList());
      if (!killing) {
        EXPECT_FALSE(kept);
      }
      sawKept = sawKept || kept;
      runTask(next.awaitPendingWrites());
    }
    data_folder_lock::release(folder);
  }
  EXPECT_TRUE(sawKept) << "some kill came before the store's write";
  EXPECT_TRUE(sawDeletedBeforeItsAudio) << "some kill came between the store's write and the audio's removal";
}

// A visit whose draft stayed on the disk (its removal after the store took it failed) is deleted
// with it, whether the deletion ends or the next start finishes it: it does not come back at the
// next start as a visit cut off by a crash.
TEST(JobDeletion, ADraftLeftBesideTheVisitGoesWithIt) {
  for (const bool finishedAtStart : {false, true}) {
    SCOPED_TRACE(finishedAtStart ? "finished at the next start" : "finished at once");
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("documents"));
    seed(folder);
    const QString audio = audioIn(folder, QStringLiteral("w1"));
    RecordingDraft draft;
    draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
    draft.updatedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 47));
    draft.languageTag = QStringLiteral("sv");
    draft.patientName = QStringLiteral("Anna Berg");
    draft.transcript = QStringLiteral("16 karies.");
    draft.ownerUid = kAnna;
    draft.writeFor(audio);
    ASSERT_TRUE(QFileInfo::exists(RecordingDraft::pathForAudio(audio)));
    ASSERT_EQ(data_folder_lock::claim(folder), data_folder_lock::Claim::held);
    if (finishedAtStart) {
      // The store took the deletion; the process ended before the files went.
      QList<LocalRecordingJob> jobs =
          LocalPipelinePreferencesRepo::readJobsFromDirectory(folder).value_or(QList<LocalRecordingJob>());
      jobs.removeIf([](const LocalRecordingJob& j) { return j.id == QStringLiteral("w1"); });
      LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder, jobs);
      ASSERT_TRUE(recording_removals::writeMark(audio, recording_files::ownFilesOf(audio, false)));
    } else {
      StartedOver started(folder);
      EXPECT_EQ(runTask(started.service.deleteJob(QStringLiteral("w1"))), JobDeletionOutcome::deleted);
      runTask(started.service.awaitPendingWrites());
    }
    {
      StartedOver next(folder);
      QStringList ids;
      for (const LocalRecordingJob& j : next.service.jobs.value()) ids << j.id;
      EXPECT_EQ(ids, QStringList{QStringLiteral("k1")}) << "the deleted visit is not made again of its draft";
      EXPECT_EQ(next.service.keptRecordings.value(), QStringList());
      runTask(next.service.awaitPendingWrites());
    }
    EXPECT_FALSE(QFileInfo::exists(audio));
    EXPECT_FALSE(QFileInfo::exists(RecordingDraft::pathForAudio(audio)));
    EXPECT_EQ(marksIn(folder), QStringList());
    data_folder_lock::release(folder);
  }
}

// A deletion that a full disk refuses changes nothing: the visit stays listed and stored with its
// audio, the cloud's audit trail hears nothing, and the caller is told; once there is room the same
// deletion goes through, the event with it. A visit without audio alike.
TEST(JobDeletionFullDisk, ADeletionTheStoreDoesNotTakeRemovesNothingAndSendsNoEvent) {
  FullFileSystem disk(1024 * 1024);
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString folder = disk.filePath(QStringLiteral("documents"));
  seed(folder);
  LocalRecordingJob silent = wordless(folder, QStringLiteral("s1"));
  silent.audioPath.reset();
  {
    QList<LocalRecordingJob> jobs =
        LocalPipelinePreferencesRepo::readJobsFromDirectory(folder).value_or(QList<LocalRecordingJob>());
    jobs << silent;
    LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder, jobs);
  }
  StartedOver started(folder);
  LocalPipelineService& s = started.service;
  const auto stored = [&](const QString& id) {
    const QList<LocalRecordingJob> inStore =
        LocalPipelinePreferencesRepo::readJobsFromDirectory(folder).value_or(QList<LocalRecordingJob>());
    for (const LocalRecordingJob& j : inStore)
      if (j.id == id) return true;
    return false;
  };
  // Each deletion event the cloud was sent (the harness's cloud refuses it, and the refusal is logged).
  LogCapture log;
  const auto events = [&] { return log.messages().filter(QStringLiteral("⚠️ [signing] deletion event failed for")).size(); };

  ASSERT_TRUE(disk.fill());
  for (const QString& id : {QStringLiteral("w1"), QStringLiteral("s1")}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(runTask(s.deleteJob(id)), JobDeletionOutcome::notStored);
    ASSERT_TRUE(listed(s, id)) << "back in the list";
    EXPECT_TRUE(stored(id));
  }
  EXPECT_EQ(listed(s, QStringLiteral("w1"))->audioPath, audioIn(folder, QStringLiteral("w1")));
  EXPECT_TRUE(QFileInfo::exists(audioIn(folder, QStringLiteral("w1"))));
  EXPECT_EQ(marksIn(folder), QStringList());
  EXPECT_TRUE(s.storeUnwritable.value());
  EXPECT_TRUE(holdsFor(100, [&] { return events() == 0; })) << "no deletion event for a visit still there";

  disk.release();
  for (const QString& id : {QStringLiteral("w1"), QStringLiteral("s1")}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(runTask(s.deleteJob(id)), JobDeletionOutcome::deleted);
    EXPECT_FALSE(listed(s, id));
    EXPECT_FALSE(stored(id));
  }
  EXPECT_FALSE(QFileInfo::exists(audioIn(folder, QStringLiteral("w1"))));
  EXPECT_TRUE(QFileInfo::exists(audioIn(folder, QStringLiteral("k1"))));
  EXPECT_EQ(marksIn(folder), QStringList());
  EXPECT_TRUE(spinUntil([&] { return events() == 2; })) << "one event for each visit deleted";
  runTask(s.awaitPendingWrites());
}

}  // namespace job_deletion_test
