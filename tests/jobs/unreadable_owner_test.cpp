// Visits whose owner cannot be read, drafts that do not read whole and the copies a kill leaves of
// a draft, through the real pipeline service over the real store and real files, with two
// accounts: a visit is never given to an account that did not record it, what reads of a draft is
// kept (its bytes aside), and the copies of a draft go with it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include "base/files/data_folder_lock.h"
#include "base/files/set_aside.h"
#include "base/time/app_clock.h"
#include "jobs/job_owners.h"
#include "jobs/local_pipeline_service.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_draft.h"
#include "support/async_test.h"
#include "support/killed_at.h"
#include "support/local_pipeline_harness.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace unreadable_owner_test {

namespace {

const QString kAnna = QStringLiteral("uidAnna");
const QString kBo = QStringLiteral("uidBo");

void lay(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeWav(const QString& path, int seconds) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QByteArray pcm(qsizetype(seconds) * 32000, '\0');
  file.write(PcmAudioFormatRepo::wavHeader(pcm.size()) + pcm);
}

QByteArray replaced(QByteArray text, const QByteArray& before, const QByteArray& after) {
  EXPECT_TRUE(text.contains(before)) << before.toStdString();
  return text.replace(text.indexOf(before), before.size(), after);
}

LocalRecordingJob visitOf(const QString& id, std::optional<QString> owner) {
  LocalRecordingJob j;
  j.id = id;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 1), QTime(14, 3, 22)), 0);
  j.rawTranscript = QStringLiteral("16 karies.");
  j.patientName = QStringLiteral("Bo Ek");
  j.patientSsn = QStringLiteral("19800101-0000");
  j.durationSec = 60;
  j.ownerUid = std::move(owner);
  return j;
}

QStringList idsOf(const QList<LocalRecordingJob>& jobs) {
  QStringList ids;
  for (const LocalRecordingJob& j : jobs) ids << j.id;
  return ids;
}

class UnreadableOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(h.documents.path()).mkdir(QStringLiteral("documents")));
    ASSERT_EQ(data_folder_lock::claim(folder()), data_folder_lock::Claim::held);
    AppClock::setNowForTesting([] { return QDateTime(QDate(2026, 3, 2), QTime(9, 0)); });
  }
  void TearDown() override {
    stop();
    data_folder_lock::release(folder());
    AppClock::setNowForTesting({});
  }
  // A start of the app: the pipeline loads the store and takes up what a crash left.
  LocalPipelineService& start() {
    stop();
    LocalPipelineService::Options o = h.options();
    o.store = LocalPipelineHarness::storeIn(folder());
    service = std::make_unique<LocalPipelineService>(o);
    runTask(service->ensureLoaded());
    runTask(service->awaitPendingWrites());
    return *service;
  }
  void stop() {
    if (service) runTask(service->awaitPendingWrites());
    service.reset();
  }
  // Signs the account in, and waits until the list shown is the account's.
  void signIn(const QString& uid) {
    h.signInAs(uid);
    ASSERT_TRUE(spinUntil([&] {
      for (const LocalRecordingJob& j : service->jobs.value())
        if (j.ownerUid != uid) return false;
      return true;
    }));
    QCoreApplication::processEvents();
  }
  QString folder() const { return QDir(h.documents.path()).filePath(QStringLiteral("documents")); }
  QString file(const QString& name) const { return QDir(folder()).filePath(name); }
  QString store() const { return LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder()); }
  QList<LocalRecordingJob> stored() const {
    return LocalPipelinePreferencesRepo::readJobsFromDirectory(folder()).value_or(QList<LocalRecordingJob>{});
  }
  QList<set_aside::Copy> copies() const { return set_aside::copiesIn(folder()); }

  LocalPipelineHarness h;
  std::unique_ptr<LocalPipelineService> service;
};

}  // namespace

// A stored visit whose owner does not read (its member's name damaged, or missing in a store that
// says every visit names its owner) is kept, named and shown to no account, at every start; only a
// store of before visits had owners, and a visit recorded while nobody was signed in, keep the
// rule that the first account signed in takes it.
TEST_F(UnreadableOwnerTest, AVisitWhoseOwnerDoesNotReadIsGivenToNoAccount) {
  const QByteArray annas = QByteArray::fromStdString(visitOf(QStringLiteral("a1"), kAnna).toJsonText());
  const QByteArray bos = QByteArray::fromStdString(visitOf(QStringLiteral("b1"), kBo).toJsonText());
  const QByteArray nobodys = QByteArray::fromStdString(visitOf(QStringLiteral("b1"), std::nullopt).toJsonText());
  const QByteArray withoutOwner = replaced(nobodys, R"(,"ownerUid":null)", "");
  struct Case {
    const char* name;
    QByteArray head;
    QByteArray visit;
    bool annaTakesIt;
  };
  const Case cases[] = {
      {"its owner's name damaged", R"({"version":2,"jobs":[)", replaced(bos, R"("ownerUid")", R"("ownerUiX")"), false},
      {"its owner's name damaged, in a store of version 1", R"({"version":1,"jobs":[)",
       replaced(bos, R"("ownerUid")", R"("ownerUiX")"), false},
      {"no owner in a store of version 2", R"({"version":2,"jobs":[)", withoutOwner, false},
      {"no owner in a store of version 1, of before visits had owners", R"({"version":1,"jobs":[)", withoutOwner, true},
      {"recorded while nobody was signed in", R"({"version":2,"jobs":[)", nobodys, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stop();
    for (const QString& name : QDir(folder()).entryList(QDir::Files)) QFile::remove(file(name));
    const QByteArray bytes = c.head + annas + "," + c.visit + "]}";
    lay(store(), bytes);

    h.signInAs(kAnna);
    LocalPipelineService& first = start();
    const QStringList annasList = c.annaTakesIt ? QStringList{QStringLiteral("a1"), QStringLiteral("b1")} : QStringList{QStringLiteral("a1")};
    ASSERT_TRUE(spinUntil([&] { return idsOf(first.jobs.value()) == annasList; })) << idsOf(first.jobs.value()).join(u' ').toStdString();
    runTask(first.flush());
    runTask(first.awaitPendingWrites());
    if (c.annaTakesIt) {
      EXPECT_FALSE(first.unreadableJobs.value());
      EXPECT_EQ(stored().size(), 2);
      continue;
    }
    ASSERT_TRUE(first.unreadableJobs.value());
    EXPECT_EQ(first.unreadableJobs.value()->count, 1);
    const QStringList keptIn = first.unreadableJobs.value()->keptIn;
    EXPECT_TRUE(keptIn.contains(store())) << "the store keeps it";
    // Another account, and a later start: never shown, still named.
    signIn(kBo);
    EXPECT_TRUE(first.jobs.value().isEmpty());
    LocalPipelineService& later = start();
    signIn(kBo);
    EXPECT_TRUE(later.jobs.value().isEmpty());
    ASSERT_TRUE(later.unreadableJobs.value());
    EXPECT_EQ(later.unreadableJobs.value()->count, 1);
    EXPECT_TRUE(later.unreadableJobs.value()->keptIn.contains(store()));
    const QList<LocalRecordingJob> kept = stored();
    ASSERT_EQ(idsOf(kept), (QStringList{QStringLiteral("a1"), QStringLiteral("b1")}));
    EXPECT_TRUE(job_owners::ownerUnreadable(kept[1]));
    EXPECT_EQ(kept[1].patientName, QStringLiteral("Bo Ek"));
    // The store as it stood is kept beside it.
    bool asItStood = false;
    for (const set_aside::Copy& copy : copies()) asItStood = asItStood || bytesOf(copy.path) == bytes;
    EXPECT_TRUE(asItStood);
  }
}

// A draft left by a crash that does not read whole: what reads of it (its account, patient and
// words; its end from the audio where its own times do not read) makes the visit; a draft whose
// account does not read makes a visit of no account; its bytes are kept aside and the draft goes.
TEST_F(UnreadableOwnerTest, ADraftThatDoesNotReadWholeGivesWhatReadsToItsAccountOnly) {
  RecordingDraft draft;
  draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
  draft.updatedAt = draft.startedAt.addSecs(2);
  draft.languageTag = QStringLiteral("sv");
  draft.patientName = QStringLiteral("Anna Berg");
  draft.patientSsn = QStringLiteral("19790101-1234");
  draft.transcript = QStringLiteral("16 karies.");
  draft.ownerUid = kAnna;
  const QByteArray whole = draft.toJsonBytes();
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<QString> owner;  // kOwnerUnreadable: no account's
    bool startRead;
    QString words;
    QString patient;
  };
  const QString none = LocalRecordingJob::kOwnerUnreadable;
  const Case cases[] = {
      {"its owner's name damaged", replaced(whole, R"("ownerUid")", R"("ownerUiX")"), none, true, draft.transcript,
       draft.patientName},
      {"its owner's name cut by a quote", replaced(whole, R"("ownerUid")", R"("owne"Uid")"), none, true,
       draft.transcript, draft.patientName},
      {"its start damaged", replaced(whole, "2026-03-02T08:40", "2026-03-02T08:4x"), kAnna, false, draft.transcript,
       draft.patientName},
      {"a quote in its words", replaced(whole, "16 karies.", "16 ka\"ries."), kAnna, true, QStringLiteral("16 ka"),
       draft.patientName},
      // The JSON reader takes the NUL byte into the name; the draft as it stood is kept.
      {"a NUL byte in the patient's name", replaced(whole, "Anna Berg", QByteArray("Anna\0Berg", 9)), kAnna, true,
       draft.transcript, QString::fromUtf8("Anna\0Berg", 9)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stop();
    for (const QString& name : QDir(folder()).entryList(QDir::Files)) QFile::remove(file(name));
    const QString audio = file(QStringLiteral("anon_00000000-0000-4000-8000-00000000002%1.wav").arg(n++));
    writeWav(audio, 2);
    lay(RecordingDraft::pathForAudio(audio), c.bytes);
    const QDateTime audioChanged = QFileInfo(audio).lastModified();

    h.signInAs(kBo);  // another account signs in first
    LocalPipelineService& s = start();
    ASSERT_TRUE(spinUntil([&] { return stored().size() == 1; }));
    runTask(s.awaitPendingWrites());
    EXPECT_TRUE(s.jobs.value().isEmpty()) << "nothing of it is Bo's";
    const LocalRecordingJob job = stored()[0];
    EXPECT_EQ(job.ownerUid, c.owner);
    EXPECT_EQ(job.rawTranscript, c.words);
    EXPECT_EQ(job.patientName, c.patient);
    EXPECT_EQ(job.patientSsn, draft.patientSsn);
    EXPECT_EQ(job.createdAt.dateTime(), c.startRead ? draft.startedAt.addSecs(2) : audioChanged);
    signIn(kAnna);
    EXPECT_EQ(s.jobs.value().size(), c.owner == kAnna ? 1 : 0);
    // The draft went once the store held its visit; its bytes are kept, named as Anna's where that
    // reads.
    EXPECT_FALSE(QFile::exists(RecordingDraft::pathForAudio(audio)));
    const QList<set_aside::Copy> kept = copies();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(bytesOf(kept[0].path), c.bytes);
    EXPECT_TRUE(kept[0].file.endsWith(QLatin1String(".draft")));
    EXPECT_EQ(kept[0].owner, c.owner == kAnna ? std::optional<QString>(kAnna) : std::nullopt);
    // A later start takes nothing up again and keeps no second copy.
    start();
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(copies().size(), 1);
  }
}

namespace {
constexpr char kDraftFolder[] = "DR_DRAFT_KILL_FOLDER";
}  // namespace

// Not a test of its own: the recording killed by the test below, writing its draft twice.
TEST(DraftRewriteKilled, Recorder) {
  const QString folder = qEnvironmentVariable(kDraftFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by UnreadableOwnerTest.CopiesAKillLeftOfADraftGoWithIt";
  RecordingDraft draft;
  draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
  draft.updatedAt = draft.startedAt;
  draft.languageTag = QStringLiteral("sv");
  draft.patientName = QStringLiteral("Anna Berg");
  draft.patientSsn = QStringLiteral("19790101-1234");
  draft.ownerUid = QStringLiteral("uidAnna");
  const QString audio = folder + QStringLiteral("/anon_00000000-0000-4000-8000-000000000031.wav");
  draft.transcript = QStringLiteral("16 karies.");
  draft.writeFor(audio);
  draft.updatedAt = draft.startedAt.addSecs(4);
  draft.transcript = QStringLiteral("16 karies. 17 fyllning.");
  draft.writeFor(audio);
}

// A recording killed between the link and the rename of a rewrite of its draft: the copy left
// ("anon_<id>.draft.writing-XXXXXX", the patient's name and words, newer than the draft) makes the visit,
// and goes with the draft at the take-up; one left beside a visit already stored, or beside
// nothing (its visit deleted since), goes at the next start.
TEST_F(UnreadableOwnerTest, CopiesAKillLeftOfADraftGoWithIt) {
  struct Case {
    const char* name;
    int nth;  // the rename killed: 2 is the draft's second write
    QString words;
    bool alreadyStored;
    bool deleted = false;  // its visit deleted since, with its audio and draft
  };
  const Case cases[] = {
      {"its second write killed: the newer copy is the draft", 2, QStringLiteral("16 karies. 17 fyllning."), false},
      {"killed beside a visit already stored", 1, QStringLiteral("16 karies."), true},
      {"killed, and its visit deleted since", 1, QString(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stop();
    for (const QString& name : QDir(folder()).entryList(QDir::Files)) QFile::remove(file(name));
    const QString audio = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000031.wav"));
    writeWav(audio, 2);
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kDraftFolder), folder());
    const killed_at::Outcome child =
        killed_at::run(QStringLiteral("DraftRewriteKilled.Recorder"), {QStringLiteral("rename"), QStringLiteral("anon_*.draft"), c.nth}, env);
    ASSERT_TRUE(child.killed) << child.output.toStdString();
    const auto draftFiles = [&] {
      return QDir(folder()).entryList({QStringLiteral("anon_*.draft*")}, QDir::Files | QDir::Hidden);
    };
    ASSERT_EQ(draftFiles().filter(QStringLiteral(".draft.")).size(), 1) << draftFiles().join(u' ').toStdString();
    if (c.deleted) {
      QFile::remove(audio);
      QFile::remove(RecordingDraft::pathForAudio(audio));
    }
    if (c.alreadyStored) {
      LocalRecordingJob stored = visitOf(QStringLiteral("s1"), kAnna);
      stored.recordingId = QStringLiteral("anon_00000000-0000-4000-8000-000000000031");
      LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder(), {stored});
    }

    h.signInAs(kAnna);
    LocalPipelineService& s = start();
    ASSERT_TRUE(spinUntil([&] { return draftFiles().isEmpty(); })) << draftFiles().join(u' ').toStdString();
    runTask(s.awaitPendingWrites());
    ASSERT_EQ(stored().size(), c.deleted ? 0 : 1);
    if (!c.alreadyStored && !c.deleted) {
      EXPECT_EQ(stored()[0].rawTranscript, c.words);
      EXPECT_EQ(stored()[0].ownerUid, kAnna);
    }
    EXPECT_TRUE(copies().isEmpty()) << "whole drafts need no copy";
  }
}

// A visit deleted while a copy a kill left of its draft's rewrite lies beside its audio: the copy
// (the patient's name and words) goes with the visit.
TEST_F(UnreadableOwnerTest, ADeletedVisitTakesTheCopiesOfItsDraftWithIt) {
  const QString audio = file(QStringLiteral("anon_00000000-0000-4000-8000-000000000031.wav"));
  writeWav(audio, 2);
  LocalRecordingJob kept = visitOf(QStringLiteral("n1"), kAnna);
  kept.status = LocalJobStatus::noWords;
  kept.rawTranscript.clear();
  kept.audioPath = audio;
  kept.recordingId = QStringLiteral("anon_00000000-0000-4000-8000-000000000031");
  LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder(), {kept});
  h.signInAs(kAnna);
  LocalPipelineService& s = start();
  ASSERT_TRUE(spinUntil([&] { return s.jobs.value().size() == 1; }));

  QProcessEnvironment env;
  env.insert(QString::fromLatin1(kDraftFolder), folder());
  const killed_at::Outcome child =
      killed_at::run(QStringLiteral("DraftRewriteKilled.Recorder"), {QStringLiteral("rename"), QStringLiteral("anon_*.draft"), 2}, env);
  ASSERT_TRUE(child.killed) << child.output.toStdString();
  ASSERT_TRUE(QFile::remove(RecordingDraft::pathForAudio(audio)));
  const auto draftFiles = [&] { return QDir(folder()).entryList({QStringLiteral("anon_*.draft*")}, QDir::Files | QDir::Hidden); };
  ASSERT_EQ(draftFiles().size(), 1);

  EXPECT_EQ(runTask(s.deleteJob(QStringLiteral("n1"))), JobDeletionOutcome::deleted);
  EXPECT_TRUE(draftFiles().isEmpty()) << draftFiles().join(u' ').toStdString();
  EXPECT_FALSE(QFile::exists(audio));
  EXPECT_TRUE(stored().isEmpty());
}

}  // namespace unreadable_owner_test
