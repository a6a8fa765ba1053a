// A file the app means to remove stays named until it is gone. Each step that removes files of a
// recording (a stop that keeps nothing, a stop whose visit the store takes, the take-up of what a
// crash left, the discard of a visit's audio, the deletion of visits) runs in a child process in
// which one removal fails (the n-th, as a file another program holds), for every n. Afterwards the
// file that stayed is named (by a mark, or by a stored visit), said on Home, and never listed as a
// recording kept; the next start removes it, and nothing of a removed visit comes back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdio>

#include "base/files/data_folder_lock.h"
#include "jobs/local_pipeline_service.h"
#include "jobs/recording_removals.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_draft.h"
#include "support/async_test.h"
#include "support/damage_sweep.h"
#include "support/killed_at.h"
#include "support/local_pipeline_harness.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace removal_failure_sweep_test {

namespace {

const char* const kFolderVariable = "DR_REMOVAL_FOLDER";
const char* const kStepVariable = "DR_REMOVAL_STEP";
const QString kAnna = QStringLiteral("uidAnna");

enum class Step { stopEmpty, stopStored, takeUp, discard, deletion };
const Step kSteps[] = {Step::stopEmpty, Step::stopStored, Step::takeUp, Step::discard, Step::deletion};
const char* nameOf(Step step) {
  switch (step) {
    case Step::stopEmpty: return "a stop that keeps nothing";
    case Step::stopStored: return "a stop whose visit is stored";
    case Step::takeUp: return "the take-up";
    case Step::discard: return "the discard of a visit's audio";
    case Step::deletion: return "the deletion of visits";
  }
  return "";
}

QString audioIn(const QString& folder, int n) {
  return QDir(folder).filePath(QStringLiteral("anon_00000000-0000-4000-8000-00000000000%1.wav").arg(n));
}
QString recordingIdOf(int n) { return QStringLiteral("anon_00000000-0000-4000-8000-00000000000%1").arg(n); }

void layAudio(const QString& path, int seconds) {
  const QByteArray pcm(qsizetype(seconds) * PcmAudioFormatRepo::kBytesPerSecond, '\0');
  damage_sweep::lay(path, PcmAudioFormatRepo::wavHeader(pcm.size()) + pcm);
}
void layDraft(const QString& audio, const QString& words) { local_pipeline_harness::draftOf(words, kAnna).writeFor(audio); }

LocalRecordingJob visit(const QString& id) {
  LocalJobFields fields = local_pipeline_harness::visit(QStringLiteral("16 karies."));
  fields.durationSec = 2;
  fields.ownerUid = kAnna;
  LocalRecordingJob job = LocalPipeline::newJob(fields);
  job.id = id;
  return job;
}

// What a step starts from, in `folder`; and which files it means to remove.
QStringList layStep(Step step, const QString& folder) {
  EXPECT_TRUE(QDir().mkpath(folder));
  switch (step) {
    case Step::stopEmpty:  // the recording's files are made by the running app (layRecording)
      return {audioIn(folder, 1), RecordingDraft::pathForAudio(audioIn(folder, 1))};
    case Step::stopStored:
      return {audioIn(folder, 2), RecordingDraft::pathForAudio(audioIn(folder, 2))};
    case Step::takeUp:
      layAudio(audioIn(folder, 3), 2);
      layDraft(audioIn(folder, 3), QStringLiteral("16 karies."));
      layAudio(audioIn(folder, 4), 0);
      layDraft(audioIn(folder, 4), QString());
      return {RecordingDraft::pathForAudio(audioIn(folder, 3)), audioIn(folder, 4),
              RecordingDraft::pathForAudio(audioIn(folder, 4))};
    case Step::discard: {
      LocalRecordingJob failed = visit(QStringLiteral("f1"));
      failed.status = LocalJobStatus::failed;
      failed.audioPath = audioIn(folder, 5);
      failed.asrSegments = QList<TranscriptTurn>{{-1, QStringLiteral("16 karies."), 0.0, 2.0}};
      failed.recordingId = recordingIdOf(5);
      layAudio(audioIn(folder, 5), 2);
      LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder, {failed});
      return {audioIn(folder, 5)};
    }
    case Step::deletion: {
      LocalRecordingJob kept = visit(QStringLiteral("n1"));
      kept.status = LocalJobStatus::noWords;
      kept.rawTranscript.clear();
      kept.audioPath = audioIn(folder, 6);
      kept.recordingId = recordingIdOf(6);
      LocalRecordingJob noted = visit(QStringLiteral("v1"));
      noted.recordingId = recordingIdOf(7);
      layAudio(audioIn(folder, 6), 2);
      layDraft(audioIn(folder, 6), QString());
      // A draft whose removal failed before: the visit names it by its recording's id.
      layDraft(audioIn(folder, 7), QStringLiteral("16 karies."));
      LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder, {kept, noted});
      return {audioIn(folder, 6), RecordingDraft::pathForAudio(audioIn(folder, 6)),
              RecordingDraft::pathForAudio(audioIn(folder, 7))};
    }
  }
  return {};
}

// The visits the store holds once the step is through (and after the next start).
int visitsAfter(Step step) {
  switch (step) {
    case Step::stopEmpty: return 0;
    case Step::stopStored: return 1;
    case Step::takeUp: return 1;
    case Step::discard: return 1;
    case Step::deletion: return 0;
  }
  return 0;
}

// The pipeline as the application starts it over `folder`, with Anna signed in.
struct Started {
  explicit Started(const QString& folder) {
    h.signInAs(kAnna);
    LocalPipelineService::Options o = h.options();
    o.store = LocalPipelineHarness::storeIn(folder);
    service = std::make_unique<LocalPipelineService>(o);
    runTask(service->ensureLoaded());
    runTask(service->awaitPendingWrites());
  }
  LocalPipelineHarness h;
  std::unique_ptr<LocalPipelineService> service;
};

// The step itself, on a started pipeline.
void runStep(Step step, const QString& folder, LocalPipelineService& s) {
  switch (step) {
    case Step::stopEmpty:
      // A recording of neither words nor a sample of audio: what its stop hands the pipeline.
      layAudio(audioIn(folder, 1), 0);
      layDraft(audioIn(folder, 1), QString());
      s.discardRecording(audioIn(folder, 1));
      break;
    case Step::stopStored: {
      layAudio(audioIn(folder, 2), 2);
      layDraft(audioIn(folder, 2), QStringLiteral("16 karies."));
      LocalJobFields fields;
      fields.rawTranscript = QStringLiteral("16 karies.");
      fields.languageTag = QStringLiteral("sv");
      fields.durationSec = 2;
      fields.ownerUid = kAnna;
      runTask(s.enqueue(fields, audioIn(folder, 2)));
      break;
    }
    case Step::takeUp:
    case Step::discard:
      break;  // done by the start
    case Step::deletion:
      EXPECT_EQ(runTask(s.deleteJob(QStringLiteral("n1"))), JobDeletionOutcome::deleted);
      EXPECT_EQ(runTask(s.deleteJob(QStringLiteral("v1"))), JobDeletionOutcome::deleted);
      break;
  }
  runTask(s.awaitPendingWrites());
  runTask(s.flush());
}

// Whether a stored visit names the file: as its audio, or as a file of its recording.
bool storedVisitNames(const QString& folder, const QString& file) {
  const QString name = QFileInfo(file).fileName();
  for (const LocalRecordingJob& job : LocalPipelinePreferencesRepo::readJobsFromDirectory(folder).value_or(QList<LocalRecordingJob>())) {
    if (job.audioPath && QFileInfo(*job.audioPath).fileName() == name) return true;
    if (job.recordingId && name.startsWith(*job.recordingId + QLatin1Char('.'))) return true;
  }
  return false;
}

QStringList linesAfter(const QByteArray& output, const QByteArray& prefix) {
  QStringList out;
  for (const QByteArray& line : output.split('\n'))
    if (line.startsWith(prefix)) out << QString::fromUtf8(line.mid(prefix.size()));
  return out;
}

}  // namespace

// Not a test of its own: the child of the sweep below, in which one removal fails.
TEST(RemovalFailureSweep, Child) {
  const QString folder = qEnvironmentVariable(kFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by RemovalFailureSweep.AFileTheAppMeansToRemoveStaysNamedUntilItIsGone";
  const Step step = Step(qEnvironmentVariableIntValue(kStepVariable));
  ASSERT_EQ(data_folder_lock::claim(folder), data_folder_lock::Claim::held);
  {
    Started started(folder);
    runStep(step, folder, *started.service);
    for (const QString& path : started.service->filesNotRemoved.value()) std::printf("NOT REMOVED %s\n", qPrintable(path));
    for (const QString& path : started.service->keptRecordings.value()) std::printf("KEPT %s\n", qPrintable(path));
    std::fflush(stdout);
  }
  data_folder_lock::release(folder);
}

// At each removal of each step in turn, that removal fails once: the file stays named (a mark, or
// a stored visit), Home says it, it is no recording kept; the next start removes it and brings
// nothing of a removed visit back.
TEST(RemovalFailureSweep, AFileTheAppMeansToRemoveStaysNamedUntilItIsGone) {
  int failures = 0;
  for (const Step step : kSteps) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(nameOf(step)) + ", removal " + std::to_string(nth) + " fails");
      QTemporaryDir root;
      ASSERT_TRUE(root.isValid());
      const QString folder = root.filePath(QStringLiteral("documents"));
      const QStringList meant = layStep(step, folder);
      QProcessEnvironment env;
      env.insert(QString::fromLatin1(kFolderVariable), folder);
      env.insert(QString::fromLatin1(kStepVariable), QString::number(int(step)));
      env.insert(QStringLiteral("DR_FAIL_AT"), QStringLiteral("unlink:*:%1").arg(nth));
      // Killed at nothing: the child ends by itself.
      const killed_at::Outcome child = killed_at::run(QStringLiteral("RemovalFailureSweep.Child"),
                                                      {QStringLiteral("rename"), QStringLiteral("-nothing-"), 1}, env);
      ASSERT_FALSE(child.killed) << child.output.toStdString();
      ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
      const QStringList failed = linesAfter(child.output, "DR_FAIL_AT ");
      if (failed.isEmpty()) {
        EXPECT_GT(nth, 1) << "the step removes nothing";
        break;
      }
      ++failures;
      const QString file = failed.first();
      const QStringList said = linesAfter(child.output, "NOT REMOVED ");
      const QStringList kept = linesAfter(child.output, "KEPT ");
      for (const QString& path : meant) EXPECT_FALSE(kept.contains(path)) << "listed as kept: " << path.toStdString();
      // What stayed (the app may have removed it meanwhile) is named, and said.
      if (meant.contains(file) && QFileInfo::exists(file)) {
        const bool marked = QFileInfo::exists(recording_removals::markFor(
            QDir(folder).filePath(QFileInfo(file).fileName().section(QLatin1Char('.'), 0, 0) + QStringLiteral(".wav"))));
        EXPECT_TRUE(marked || storedVisitNames(folder, file)) << "named by nothing: " << file.toStdString();
        if (marked) {
          EXPECT_TRUE(said.contains(file)) << "not said on Home: " << file.toStdString();
        }
      }

      // The next start, where nothing fails.
      ASSERT_EQ(data_folder_lock::claim(folder), data_folder_lock::Claim::held);
      {
        Started next(folder);
        for (const QString& path : meant) EXPECT_FALSE(QFileInfo::exists(path)) << "still there: " << path.toStdString();
        EXPECT_TRUE(recording_removals::markedIn(folder).isEmpty());
        EXPECT_TRUE(next.service->filesNotRemoved.value().isEmpty());
        EXPECT_TRUE(next.service->keptRecordings.value().isEmpty());
        EXPECT_EQ(LocalPipelinePreferencesRepo::readJobsFromDirectory(folder).value_or(QList<LocalRecordingJob>()).size(),
                  visitsAfter(step))
            << "a removed visit came back, or a visit went";
      }
      data_folder_lock::release(folder);
    }
  }
  EXPECT_GT(failures, 6);
}

}  // namespace removal_failure_sweep_test
