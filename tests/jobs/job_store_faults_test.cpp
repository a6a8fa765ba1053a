// The pipeline service when its store cannot be written and after a crash cut a recording off: the
// real job store on disk, real WAV files as the recorder leaves them, and the retry pauses on a fake
// clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/files/data_folder_lock.h"
#include "base/time/app_clock.h"
#include "jobs/local_pipeline_service.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_draft.h"
#include "support/async_test.h"
#include "support/local_pipeline_harness.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace job_store_faults_test {

using namespace std::chrono_literals;

namespace {

// A folder nothing can be written in: its mode says so and, for root, whom modes do not bind, a
// plain file stands in its place while the folder waits beside it.
class Unwritable {
 public:
  explicit Unwritable(QString folder) : _folder(std::move(folder)) {
    QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) return;
    QDir().rename(_folder, aside());
    QFile stand(_folder);
    stand.open(QIODevice::WriteOnly);
  }
  ~Unwritable() { lift(); }
  void lift() {
    if (_lifted) return;
    _lifted = true;
    if (::geteuid() == 0) {
      QFile::remove(_folder);
      QDir().rename(aside(), _folder);
    }
    QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

 private:
  QString aside() const { return _folder + QStringLiteral(".aside"); }
  QString _folder;
  bool _lifted = false;
};

// A recording's audio as the recorder leaves it: the header patched to `seconds` of silence.
void writeWav(const QString& path, int seconds) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QByteArray pcm(qsizetype(seconds) * 32000, '\0');
  file.write(PcmAudioFormatRepo::wavHeader(pcm.size()) + pcm);
}

class JobStoreFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.documents.isValid());
    ASSERT_TRUE(QDir(h.documents.path()).mkdir(QStringLiteral("documents")));
    // The product's process holds its documents folder before its pipeline looks into it.
    ASSERT_EQ(data_folder_lock::claim(folder()), data_folder_lock::Claim::held);
    AppClock::setNowForTesting([] { return QDateTime(QDate(2026, 3, 2), QTime(9, 0)); });
  }
  void TearDown() override {
    if (service) runTask(service->awaitPendingWrites());
    service.reset();
    data_folder_lock::release(folder());
    AppClock::setNowForTesting({});
  }

  // The store and the recordings share the documents folder, as in the product.
  LocalPipelineService& make() {
    LocalPipelineService::Options o = h.options();
    o.store = LocalPipelineHarness::storeIn(folder());
    service = std::make_unique<LocalPipelineService>(o);
    runTask(service->ensureLoaded());
    return *service;
  }
  QString folder() const { return QDir(h.documents.path()).filePath(QStringLiteral("documents")); }
  QString file(const QString& name) const { return QDir(folder()).filePath(name); }
  QList<LocalRecordingJob> stored() const {
    return LocalPipelinePreferencesRepo::readJobsFromDirectory(folder()).value_or(QList<LocalRecordingJob>{});
  }

  LocalPipelineHarness h;
  std::unique_ptr<LocalPipelineService> service;
};

LocalJobFields visit(const QString& text) {
  LocalJobFields f;
  f.rawTranscript = text;
  f.languageTag = QStringLiteral("sv");
  return f;
}

}  // namespace

// New visits stay in the list while the store cannot be written; the state says so, the list is
// written again after 2, 4, 8 … s, and the first write that lands clears the state.
TEST_F(JobStoreFaultsTest, AStoreThatCannotBeWrittenIsShownAndWrittenAgainWithBackOffUntilItLands) {
  auto& s = make();
  LogCapture log;
  const auto failures = [&] { return log.startingWith(QStringLiteral("⚠️ [pipeline] job store write failed")).size(); };
  Unwritable blocked(folder());

  EXPECT_THROW(runTask(s.enqueue(visit(QStringLiteral("16 karies.")))), JobNotStoredError);
  ASSERT_TRUE(s.storeUnwritable.value());
  EXPECT_FALSE(s.storeUnwritable.value()->isEmpty());
  EXPECT_EQ(failures(), 1);
  ASSERT_EQ(s.jobs.value().size(), 1);

  h.limits.advance(2s);
  ASSERT_TRUE(spinUntil([&] { return failures() == 2; }));
  h.limits.advance(3s);
  EXPECT_TRUE(holdsFor(50, [&] { return failures() == 2; })) << "the second pause is 4 s";
  h.limits.advance(1s);
  ASSERT_TRUE(spinUntil([&] { return failures() == 3; }));
  EXPECT_THROW(runTask(s.enqueue(visit(QStringLiteral("24 karies.")))), JobNotStoredError);
  EXPECT_EQ(failures(), 4);
  EXPECT_TRUE(s.storeUnwritable.value());

  blocked.lift();
  h.limits.advance(8s);
  ASSERT_TRUE(spinUntil([&] { return !s.storeUnwritable.value(); }));
  QStringList ids;
  for (const LocalRecordingJob& j : stored()) ids << j.id;
  EXPECT_EQ(ids.size(), 2) << "the jobs the store did not take stay listed and are written with the retry";
  for (const LocalRecordingJob& listed : s.jobs.value()) EXPECT_TRUE(ids.contains(listed.id));
  EXPECT_EQ(int(QFileInfo(file(LocalPipelinePreferencesRepo::kFileName)).permissions() & 0x0777), 0x0600);

  const int landed = failures();
  h.limits.advance(120s);
  EXPECT_TRUE(holdsFor(50, [&] { return failures() == landed && !s.storeUnwritable.value(); }));

  // A later failure starts again from the first pause.
  Unwritable again(folder());
  EXPECT_THROW(runTask(s.enqueue(visit(QStringLiteral("36 karies.")))), JobNotStoredError);
  ASSERT_TRUE(s.storeUnwritable.value());
  again.lift();
  h.limits.advance(2s);
  ASSERT_TRUE(spinUntil([&] { return !s.storeUnwritable.value(); }));
  EXPECT_EQ(stored().size(), 3);
}

// Recordings a crash left beside the store (which holds an earlier visit): one whose draft holds
// text becomes a queued job with the draft's patient, language and time and the audio's length;
// one whose draft holds none a job with no words; both keep their audio and lose their drafts.
// Audio without a draft is kept, listed and logged, at every start; other files are not touched.
TEST_F(JobStoreFaultsTest, RecordingsLeftByACrashBecomeJobsWithTheirAudioAndAudioWithoutADraftIsKept) {
  LocalRecordingJob earlier = LocalPipeline::newJob(visit(QStringLiteral("11 karies.")));
  earlier.status = LocalJobStatus::done;
  earlier.summary = QStringLiteral("Karies 11.");
  LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder(), {earlier});

  const QString withText = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000001.wav"));
  const QString noDraft = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000002.wav"));
  const QString emptyDraft = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000003.wav"));
  const QString pending = file(QStringLiteral("recording_20260302_083000.aac"));
  writeWav(withText, 7);
  writeWav(noDraft, 3);
  writeWav(emptyDraft, 2);
  writeWav(pending, 1);
  RecordingDraft draft;
  draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
  draft.updatedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 47, 30));
  draft.languageTag = QStringLiteral("sv");
  draft.asrModelId = QStringLiteral("kb-whisper-small-int8");
  draft.patientName = QStringLiteral("Anna Berg");
  draft.patientSsn = QStringLiteral("19800101-1234");
  draft.transcript = QStringLiteral(" 16 karies. ");
  draft.writeFor(withText);
  RecordingDraft silent = draft;
  silent.transcript.clear();
  silent.updatedAt = silent.startedAt;  // a draft without words is written at the start only
  silent.writeFor(emptyDraft);

  LogCapture log;
  auto& s = make();

  const QList<LocalRecordingJob> jobs = s.jobs.value();
  ASSERT_EQ(jobs.size(), 3);
  const auto madeOf = [&](const QString& wav) {
    for (const LocalRecordingJob& j : jobs)
      if (j.recordingId == QFileInfo(wav).completeBaseName()) return j;
    return LocalRecordingJob{};
  };
  const LocalRecordingJob taken = madeOf(withText);
  EXPECT_EQ(taken.status, LocalJobStatus::queued);
  EXPECT_EQ(taken.rawTranscript, QStringLiteral("16 karies."));
  EXPECT_EQ(taken.patientName, QStringLiteral("Anna Berg"));
  EXPECT_EQ(taken.patientSsn, QStringLiteral("19800101-1234"));
  EXPECT_EQ(taken.languageTag, QStringLiteral("sv"));
  EXPECT_EQ(taken.asrModelId, QStringLiteral("kb-whisper-small-int8"));
  EXPECT_EQ(taken.durationSec, 7);
  EXPECT_EQ(taken.createdAt.dateTime(), draft.updatedAt);
  EXPECT_EQ(taken.audioPath, withText);
  const LocalRecordingJob wordless = madeOf(emptyDraft);
  EXPECT_EQ(wordless.status, LocalJobStatus::noWords);
  EXPECT_EQ(wordless.patientName, QStringLiteral("Anna Berg"));
  EXPECT_EQ(wordless.durationSec, 2);
  EXPECT_EQ(wordless.createdAt.dateTime(), draft.startedAt.addSecs(2)) << "the start and the audio's length";
  EXPECT_EQ(wordless.audioPath, emptyDraft);
  ASSERT_TRUE(spinUntil([&] { return stored().size() == 3; }));
  for (const QString& wav : {withText, emptyDraft}) {
    EXPECT_TRUE(spinUntil([&] { return !QFile::exists(RecordingDraft::pathForAudio(wav)); }));
    EXPECT_TRUE(QFile::exists(wav));
  }

  EXPECT_EQ(s.keptRecordings.value(), (QStringList{noDraft}));
  EXPECT_TRUE(QFile::exists(noDraft));
  EXPECT_EQ(log.startingWith(QStringLiteral("⚠️ [pipeline] a recording cut off by a crash is kept")).filter(noDraft).size(),
            1);
  EXPECT_TRUE(QFile::exists(pending));
  EXPECT_EQ(log.messages().filter(QStringLiteral("Anna")).size(), 0) << "no patient in the log";

  // The next start makes no second job and reports the kept one again.
  runTask(s.flush());
  service.reset();
  auto& next = make();
  EXPECT_EQ(next.jobs.value().size(), 3);
  EXPECT_EQ(next.keptRecordings.value(), (QStringList{noDraft}));
}

// What a kill leaves of recordings that are nothing of a visit goes: a draft without words beside
// audio without a sample, or beside no audio (a kill before the recorder made its file). A draft
// with words and no audio becomes a job without audio.
TEST_F(JobStoreFaultsTest, LeftoversWithNeitherWordsNorAudioGoAndWordsWithoutAudioBecomeAJob) {
  const QString headerOnly = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000021.wav"));
  const QString draftOnly = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000022.wav"));
  const QString wordsOnly = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000023.wav"));
  writeWav(headerOnly, 0);
  RecordingDraft draft;
  draft.startedAt = draft.updatedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
  draft.patientName = QStringLiteral("Anna Berg");
  draft.ownerUid = QStringLiteral("uidAnna");
  draft.writeFor(headerOnly);
  draft.writeFor(draftOnly);
  draft.transcript = QStringLiteral("16 karies.");
  draft.writeFor(wordsOnly);
  h.signInAs(QStringLiteral("uidAnna"));

  auto& s = make();
  ASSERT_EQ(s.jobs.value().size(), 1);
  EXPECT_EQ(s.jobs.value()[0].rawTranscript, QStringLiteral("16 karies."));
  EXPECT_FALSE(s.jobs.value()[0].audioPath);
  EXPECT_TRUE(s.keptRecordings.value().isEmpty());
  ASSERT_TRUE(spinUntil([&] { return stored().size() == 1; }));
  const auto leftovers = [&] { return QDir(folder()).entryList(QDir::Files).filter(QStringLiteral("anon_")); };
  EXPECT_TRUE(spinUntil([&] { return leftovers().isEmpty(); })) << leftovers().join(u' ').toStdString();
}

// The leftovers of a recording belong to the account that was recording, whoever signs in at the
// next start; a draft that names no account (written before drafts did) goes to the first one.
TEST_F(JobStoreFaultsTest, ARecordingCutOffByACrashStaysWithTheAccountThatRecordedIt) {
  const QString annas = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000011.wav"));
  const QString unnamed = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000012.wav"));
  writeWav(annas, 2);
  writeWav(unnamed, 2);
  RecordingDraft draft;
  draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
  draft.languageTag = QStringLiteral("sv");
  draft.patientName = QStringLiteral("Anna Berg");
  draft.transcript = QStringLiteral("16 karies.");
  draft.ownerUid = QStringLiteral("uidAnna");
  draft.writeFor(annas);
  ASSERT_EQ(RecordingDraft::readFor(annas)->ownerUid, QStringLiteral("uidAnna"));
  RecordingDraft old = draft;
  old.ownerUid.reset();
  old.writeFor(unnamed);

  h.signInAs(QStringLiteral("uidBo"));
  auto& s = make();
  ASSERT_TRUE(spinUntil([&] { return stored().size() == 2; }));
  ASSERT_EQ(s.jobs.value().size(), 1) << "only the draft without an account is Bo's";
  const QString bosId = s.jobs.value()[0].id;
  for (const LocalRecordingJob& j : stored())
    EXPECT_EQ(j.ownerUid, j.id == bosId ? QStringLiteral("uidBo") : QStringLiteral("uidAnna"));
  h.signInAs(QStringLiteral("uidAnna"));
  ASSERT_TRUE(spinUntil([&] { return s.jobs.value().size() == 1 && s.jobs.value()[0].id != bosId; }));
  EXPECT_EQ(s.jobs.value()[0].patientName, QStringLiteral("Anna Berg"));
}

// Signing and amending answer after the store's write: while it fails they answer false, the job
// stays as it was (unsigned, without the amendment) in the list and on the disk, and nothing is
// said to the cloud; once the store takes writes again they succeed.
TEST_F(JobStoreFaultsTest, SigningAndAmendingFailWithTheStoreAndLeaveTheJobAsItWas) {
  LocalRecordingJob done = LocalPipeline::newJob(visit(QStringLiteral("16 karies.")));
  done.status = LocalJobStatus::done;
  done.summary = QStringLiteral("Karies 16.");
  LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder(), {done});
  h.signInAs(QStringLiteral("uidAnna"));  // the account the signer is
  auto& s = make();
  const auto listed = [&] { return s.jobs.value().value(0); };

  {
    Unwritable blocked(folder());
    EXPECT_FALSE(runTask(s.signJob(done.id)));
    EXPECT_FALSE(listed().isSigned());
    EXPECT_TRUE(s.storeUnwritable.value());
  }
  ASSERT_EQ(stored().size(), 1);
  EXPECT_FALSE(stored()[0].isSigned()) << "not signed on the disk";
  h.limits.advance(2s);
  ASSERT_TRUE(spinUntil([&] { return !s.storeUnwritable.value(); }));
  EXPECT_FALSE(stored()[0].isSigned()) << "the retry writes the job unsigned";

  ASSERT_TRUE(runTask(s.signJob(done.id)));
  EXPECT_TRUE(stored()[0].isSigned());

  {
    Unwritable blocked(folder());
    EXPECT_FALSE(runTask(s.amendJob(done.id, QStringLiteral("Tillägg."))));
    EXPECT_TRUE(listed().amendments.isEmpty());
  }
  h.limits.advance(4s);
  ASSERT_TRUE(spinUntil([&] { return !s.storeUnwritable.value(); }));
  EXPECT_TRUE(stored()[0].amendments.isEmpty());
  ASSERT_TRUE(runTask(s.amendJob(done.id, QStringLiteral("Tillägg."))));
  ASSERT_EQ(stored()[0].amendments.size(), 1);
  EXPECT_EQ(stored()[0].amendments[0].text, QStringLiteral("Tillägg."));
}

// A recorder killed before its first header patch leaves a header that says 0 samples: the take-up
// sets the lengths from the file's size (whole samples only), for the recording it keeps and for
// the one it makes a job of; a correct header and a file of another format are left alone.
TEST_F(JobStoreFaultsTest, TheTakeUpRepairsTheWavHeaderOfARecordingKilledBeforeItsFirstPatch) {
  struct Case {
    const char* name;
    QByteArray header;
    qint64 dataBytes;
    bool draftText;
    qint64 expectedData;  // -1: the file is left as it was
  };
  const QByteArray foreign = QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16) + QByteArray(28, '\x01');
  const std::vector<Case> cases = {
      {"0 samples, kept", PcmAudioFormatRepo::wavHeader(0), 3 * 32000, false, 3 * 32000},
      {"0 samples and half a sample, kept", PcmAudioFormatRepo::wavHeader(0), 2 * 32000 + 1, false, 2 * 32000},
      {"0 samples, taken up", PcmAudioFormatRepo::wavHeader(0), 5 * 32000, true, 5 * 32000},
      {"patched 3 s ago, kept", PcmAudioFormatRepo::wavHeader(32000), 4 * 32000, false, 4 * 32000},
      {"correct, kept", PcmAudioFormatRepo::wavHeader(32000), 32000, false, 32000},
      {"another format", foreign, 32000, false, -1},
  };
  int index = 0;
  std::vector<QString> paths;
  for (const Case& c : cases) {
    const QString path = file(QStringLiteral("anon_00000000-0000-4000-8000-%1.wav").arg(++index, 12, 10, QLatin1Char('0')));
    QFile wav(path);
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(c.header + QByteArray(c.dataBytes, '\x02'));
    wav.close();
    if (c.draftText) {
      RecordingDraft draft;
      draft.startedAt = draft.updatedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
      draft.transcript = QStringLiteral("16 karies.");
      draft.writeFor(path);
    }
    paths.push_back(path);
  }
  auto& s = make();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.draftText) {
      ASSERT_EQ(s.jobs.value().size(), 1);
      EXPECT_EQ(s.jobs.value()[0].durationSec, 5);
      continue;
    }
    QFile wav(paths[i]);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    if (c.expectedData < 0) {
      EXPECT_EQ(header, c.header.left(44));
    } else {
      EXPECT_EQ(header, PcmAudioFormatRepo::wavHeader(c.expectedData));
    }
    EXPECT_EQ(wav.size(), 44 + c.dataBytes) << "no audio is cut off";
  }
}

// Without the folder's lock the take-up does not run: another process may be recording into it.
TEST_F(JobStoreFaultsTest, WithoutTheFoldersLockNothingIsTakenUp) {
  const QString running = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000001.wav"));
  writeWav(running, 2);
  RecordingDraft draft;
  draft.startedAt = draft.updatedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
  draft.transcript = QStringLiteral("16 karies.");
  draft.writeFor(running);
  data_folder_lock::release(folder());
  auto& s = make();
  EXPECT_TRUE(s.jobs.value().isEmpty());
  EXPECT_TRUE(s.keptRecordings.value().isEmpty());
  EXPECT_TRUE(QFile::exists(running));
  EXPECT_TRUE(QFile::exists(RecordingDraft::pathForAudio(running)));
}

}  // namespace job_store_faults_test
