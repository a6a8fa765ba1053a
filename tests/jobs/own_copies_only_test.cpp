// The app removes only files it named itself. Beside each file it keeps (the job store, a
// recording's draft, the voice profile's description and audio, a training sample's task), copies a
// user made, with suffixes of every kind, stay through a start, the take-up, writes and cleaning;
// every temporary copy a write killed before its rename left (the app's own mark) goes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include "base/files/data_folder_lock.h"
#include "base/files/owner_only_file.h"
#include "jobs/local_pipeline_service.h"
#include "jobs/training_outbox_repo.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_draft.h"
#include "recording/voice_profile_repo_local.h"
#include "support/async_test.h"
#include "support/damage_sweep.h"
#include "support/killed_at.h"
#include "support/local_pipeline_harness.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace own_copies_only_test {

namespace {

const char* const kFolderVariable = "DR_OWN_COPIES_FOLDER";
const char* const kKindVariable = "DR_OWN_COPIES_KIND";
const QString kAnna = QStringLiteral("uidAnna");
const QString kRecording = QStringLiteral("anon_00000000-0000-4000-8000-000000000041");
const QString kSample = QStringLiteral("sample-1");

// The suffixes of a user's copies: digits, dates, upper case, mixed, lower case, words.
const char* const kSuffixes[] = {"241217", "20241217", "2024-12-17", "BACKUP", "Backup", "2024v1", "aB3dE9",
                                 "Q1w2E3", "old123", "kopia1", "backup", "kopia", "copy", "bak", "orig", "writing"};

// The files of each kind, in `folder`.
enum class Kind { jobStore, draft, voiceProfile, outboxTask };
const Kind kKinds[] = {Kind::jobStore, Kind::draft, Kind::voiceProfile, Kind::outboxTask};

const char* nameOf(Kind kind) {
  switch (kind) {
    case Kind::jobStore: return "the job store";
    case Kind::draft: return "a recording's draft";
    case Kind::voiceProfile: return "the voice profile";
    case Kind::outboxTask: return "a training sample's task";
  }
  return "";
}

QString audioIn(const QString& folder) { return QDir(folder).filePath(kRecording + QStringLiteral(".wav")); }
QString profileFolderIn(const QString& folder) { return QDir(folder).filePath(QStringLiteral("voice_profile")); }
QString sampleFolderIn(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("outbox/") + kSample);
}

// The files of the kind that the app keeps, and of which the user makes copies.
QStringList keptFilesOf(Kind kind, const QString& folder) {
  switch (kind) {
    case Kind::jobStore: return {LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder)};
    case Kind::draft: return {RecordingDraft::pathForAudio(audioIn(folder))};
    case Kind::voiceProfile:
      return {QDir(profileFolderIn(folder)).filePath(QStringLiteral("profile.json")),
              QDir(profileFolderIn(folder)).filePath(QStringLiteral("enrollment.wav"))};
    case Kind::outboxTask:
      return {QDir(sampleFolderIn(folder)).filePath(QStringLiteral("task.json")),
              QDir(sampleFolderIn(folder)).filePath(QStringLiteral("envelope.json"))};
  }
  return {};
}

RecordingDraft draftWith(const QString& words) {
  RecordingDraft draft;
  draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
  draft.updatedAt = draft.startedAt.addSecs(words.size());
  draft.languageTag = QStringLiteral("sv");
  draft.patientName = QStringLiteral("Anna Berg");
  draft.ownerUid = kAnna;
  draft.transcript = words;
  return draft;
}

VoiceProfile profileOf(qint64 version) {
  VoiceProfile p;
  p.version = version;
  p.profileId = QStringLiteral("0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0");
  p.modelId = QStringLiteral("titanet_small");
  p.dim = 2;
  p.embedding = {0.5f, 0.25f};
  p.createdAt = PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22)), 0);
  p.consent = VoiceConsent{QStringLiteral("2024-05-01T14:03:22.512"), kAnna, true, VoiceConsent::kTextVersion};
  return p;
}

VoiceProfileRepoLocal profileRepoIn(const QString& folder) {
  return VoiceProfileRepoLocal{[folder]() -> Task<QString> { co_return folder; },
                               [folder]() -> Task<QString> { co_return folder; }};
}

OutboxTask taskIn(const QString& folder) {
  OutboxTask task;
  task.sampleId = kSample;
  task.lang = QStringLiteral("sv");
  task.ownerUid = kAnna;
  task.createdAt = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
  task.dir = sampleFolderIn(folder);
  return task;
}

LocalRecordingJob storedVisit() {
  LocalJobFields fields;
  fields.rawTranscript = QStringLiteral("16 karies.");
  fields.languageTag = QStringLiteral("sv");
  fields.ownerUid = kAnna;
  LocalRecordingJob job = LocalPipeline::newJob(fields);
  job.id = QStringLiteral("v1");
  return job;
}

// Lays the kind's files as the app keeps them.
void layKept(Kind kind, const QString& folder) {
  ASSERT_TRUE(QDir().mkpath(folder));
  switch (kind) {
    case Kind::jobStore:
      LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder, {storedVisit()});
      break;
    case Kind::draft: {
      const QByteArray pcm(64000, '\0');
      damage_sweep::lay(audioIn(folder), PcmAudioFormatRepo::wavHeader(pcm.size()) + pcm);
      draftWith(QStringLiteral("16 karies.")).writeFor(audioIn(folder));
      break;
    }
    case Kind::voiceProfile: {
      VoiceProfileRepoLocal repo = profileRepoIn(folder);
      runTask(repo.saveLocalProfile(QByteArray("RIFF-7"), profileOf(7)));
      break;
    }
    case Kind::outboxTask: {
      TrainingOutbox outbox(QDir(folder).filePath(QStringLiteral("outbox")));
      outbox.stage("sealed-audio", "{}", nlohmann::ordered_json::object(), QStringLiteral("sv"), "sealed-meta", kAnna,
                   kSample);
      break;
    }
  }
}

// What the app does with the kind's files at a start and after: the pipeline loads the store,
// takes up what a crash left, and writes; the voice profile is read, cleaned and saved again; the
// outbox is listed, a task written again, and the sample removed once sent.
void runTheApp(Kind kind, const QString& folder) {
  switch (kind) {
    case Kind::jobStore:
    case Kind::draft: {
      LocalPipelineHarness h;
      LocalPipelineService::Options o = h.options();
      o.store = LocalPipelineHarness::storeIn(folder);
      ASSERT_EQ(data_folder_lock::claim(folder), data_folder_lock::Claim::held);
      h.signInAs(kAnna);
      {
        LocalPipelineService service(o);
        runTask(service.ensureLoaded());
        runTask(service.flush());
        runTask(service.awaitPendingWrites());
        if (kind == Kind::draft) {
          EXPECT_EQ(service.jobs.value().size(), 1) << "the recording was taken up";
        }
      }
      data_folder_lock::release(folder);
      break;
    }
    case Kind::voiceProfile: {
      const QString dir = profileFolderIn(folder);
      VoiceProfileRepoLocal::removeLeftoversIn(dir);
      VoiceProfileRepoLocal repo = profileRepoIn(folder);
      const VoiceProfile stored = runTask(repo.readLocalProfile()).value_or(profileOf(7));
      VoiceProfile next = profileOf(stored.version + 1);
      runTask(repo.saveLocalProfile(QByteArray("RIFF-next"), next));
      VoiceProfileRepoLocal::removeLeftoversIn(dir);
      break;
    }
    case Kind::outboxTask: {
      TrainingOutbox outbox(QDir(folder).filePath(QStringLiteral("outbox")));
      const QList<OutboxTask> pending = outbox.pending();
      ASSERT_EQ(pending.size(), 1);
      OutboxTask task = pending[0];
      ++task.attempts;
      outbox.persistTask(task);
      outbox.remove(kSample);
      break;
    }
  }
}

// The copies of the kind's kept files a user made, by path, with their bytes.
QMap<QString, QByteArray> layUsersCopies(Kind kind, const QString& folder) {
  QMap<QString, QByteArray> copies;
  for (const QString& kept : keptFilesOf(kind, folder)) {
    const QByteArray bytes = damage_sweep::bytesOf(kept);
    for (const char* suffix : kSuffixes) {
      const QString copy = kept + QLatin1Char('.') + QString::fromLatin1(suffix);
      damage_sweep::lay(copy, bytes);
      copies.insert(copy, bytes);
    }
  }
  return copies;
}

}  // namespace

// Not a test of its own: the process killed by the test below, writing the kind's kept file again
// (named in its environment).
TEST(OwnCopiesOnly, Writer) {
  const QString folder = qEnvironmentVariable(kFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "run by OwnCopiesOnly.EveryCopyOfTheUsersStaysAndEveryCopyOfAKilledWriteGoes";
  switch (Kind(qEnvironmentVariableIntValue(kKindVariable))) {
    case Kind::jobStore: {
      LocalRecordingJob changed = storedVisit();
      changed.rawTranscript = QStringLiteral("16 karies. 17 fyllning.");
      LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder, {changed});
      break;
    }
    case Kind::draft:
      draftWith(QStringLiteral("16 karies. 17 fyllning.")).writeFor(audioIn(folder));
      break;
    case Kind::voiceProfile: {
      VoiceProfileRepoLocal repo = profileRepoIn(folder);
      runTask(repo.saveLocalProfile(QByteArray("RIFF-8"), profileOf(8)));
      break;
    }
    case Kind::outboxTask: {
      OutboxTask task = taskIn(folder);
      task.attempts = 2;
      TrainingOutbox(QDir(folder).filePath(QStringLiteral("outbox"))).persistTask(task);
      break;
    }
  }
}

// Beside each kept file, the user's copies of every kind of suffix stay, with their bytes, through
// everything the app does with that file; a write of it killed before its rename leaves a copy of
// the app's own mark, which the next of those steps removes, and nothing else goes with it.
TEST(OwnCopiesOnly, EveryCopyOfTheUsersStaysAndEveryCopyOfAKilledWriteGoes) {
  for (const Kind kind : kKinds) {
    for (const bool killed : {false, true}) {
      SCOPED_TRACE(std::string(nameOf(kind)) + (killed ? ", a write of it killed" : ""));
      QTemporaryDir root;
      ASSERT_TRUE(root.isValid());
      const QString folder = root.filePath(QStringLiteral("documents"));
      layKept(kind, folder);
      const QMap<QString, QByteArray> copies = layUsersCopies(kind, folder);
      QStringList leftovers;
      if (killed) {
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(kFolderVariable), folder);
        env.insert(QString::fromLatin1(kKindVariable), QString::number(int(kind)));
        const QString keptName = QFileInfo(keptFilesOf(kind, folder).first()).fileName();
        const killed_at::Outcome child = killed_at::run(QStringLiteral("OwnCopiesOnly.Writer"),
                                                        {QStringLiteral("rename"), keptName, 1}, env);
        ASSERT_TRUE(child.killed) << child.output.toStdString();
        leftovers = owner_only_file::cutShortCopies(keptFilesOf(kind, folder).first());
        ASSERT_EQ(leftovers.size(), 1) << "the killed write left its copy, with the mark";
      }

      runTheApp(kind, folder);

      for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
        EXPECT_EQ(damage_sweep::bytesOf(it.key()), it.value()) << QFileInfo(it.key()).fileName().toStdString();
      }
      for (const QString& leftover : leftovers)
        EXPECT_FALSE(QFile::exists(leftover)) << QFileInfo(leftover).fileName().toStdString();
      for (const QString& kept : keptFilesOf(kind, folder))
        EXPECT_TRUE(owner_only_file::cutShortCopies(kept).isEmpty()) << QFileInfo(kept).fileName().toStdString();
    }
  }
}

// The mark names the app's copies only: names a user may give a copy never read as one, and each
// name the app gives does.
TEST(OwnCopiesOnly, TheMarkTellsTheAppsCopiesFromEveryOtherName) {
  const QString file = QStringLiteral("local_pipeline_jobs.json");
  for (const char* suffix : kSuffixes)
    EXPECT_FALSE(owner_only_file::isCutShortCopy(file, file + QLatin1Char('.') + QString::fromLatin1(suffix))) << suffix;
  for (const char* name : {"local_pipeline_jobs.json.writing-", "local_pipeline_jobs.json.writing-aB3dE",
                           "local_pipeline_jobs.json.writing-aB3dE9x", "local_pipeline_jobs.json.writing-aB3d.9",
                           "other.json.writing-aB3dE9", "local_pipeline_jobs.jsonwriting-aB3dE9",
                           "local_pipeline_jobs.json.Writing-aB3dE9"})
    EXPECT_FALSE(owner_only_file::isCutShortCopy(file, QString::fromLatin1(name))) << name;

  QTemporaryDir dir;
  const QString path = dir.filePath(file);
  for (int i = 0; i < 20; ++i) owner_only_file::write(path, QByteArray::number(i));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file}) << "nothing left by whole writes";
  EXPECT_TRUE(owner_only_file::isCutShortCopy(file, file + QStringLiteral(".writing-aB3dE9")));
}

}  // namespace own_copies_only_test
