/*
 * Runs the job store against a real temporary folder and checks both what it returns and the bytes
 * it leaves on disk. The fixture hands out repositories over that folder; a store is built on one,
 * and its loads and saves are awaited one by one or started together and watched until done.
 * Results are read back past the store, from the file itself, so an answer held in memory cannot
 * pass for a write. Tests of set-aside files also fix the application clock, because the time is
 * part of those files' names, and give the real clock back at their end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/errors/app_exception.h"
#include "base/time/app_clock.h"
#include "jobs/local_job_store.h"
#include "support/async_test.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace local_job_store_test {

namespace {

using Repo = LocalPipelinePreferencesRepo;

// Only the id differs between two such jobs, so lists built separately compare equal. The time
// carries 512 ms plus 345 µs, which has to come out as 14:03:22.512345 in the stored text.
LocalRecordingJob job(const QString& id) {
  LocalRecordingJob j;
  j.id = id;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22, 512), Qt::LocalTime), 345);
  j.rawTranscript = QStringLiteral("Karies 16");
  j.patientName = QStringLiteral("Åsa Öberg");
  j.patientSsn = QStringLiteral("19790101-1234");
  return j;
}

// The ids count up from j0, so a shorter list is the start of a longer one and its length alone
// tells which save reached the disk.
QList<LocalRecordingJob> jobs(int count) {
  QList<LocalRecordingJob> out;
  for (int i = 0; i < count; ++i) out << job(QStringLiteral("j%1").arg(i));
  return out;
}

// Runs a task in the background and keeps its outcome, so that several can be in flight at once.
struct Started {
  // Set after success and after failure alike; look at the error only once this is true.
  bool done = false;
  std::exception_ptr error;
};

// The inner coroutine captures nothing and gets all it needs as parameters. Parameters are moved
// into the coroutine's frame, whereas captures would stay in the lambda object, which is gone when
// this function returns while the task may still be suspended.
std::shared_ptr<Started> start(Task<void> task, std::function<void()> onDone = {}) {
  auto state = std::make_shared<Started>();
  [](Task<void> t, std::shared_ptr<Started> s, std::function<void()> after) -> Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      s->error = std::current_exception();
    }
    s->done = true;
    // Runs in the same step in which the task completes, so it sees the disk as it is at that
    // moment. It runs after a failed task too.
    if (after) after();
  }(std::move(task), state, std::move(onDone));
  return state;
}

class LocalJobStoreTest : public ::testing::Test {
 protected:
  // The callback counts its calls in the fixture, so the fixture must outlive every repository
  // made here and every write still running on one.
  Repo repo(const QString& folder) {
    Repo::Options options;
    options.documentsFolder = [this, folder]() -> Task<QString> {
      ++folderLookups;
      co_return folder;
    };
    return Repo(std::move(options));
  }
  QString storePath() const { return Repo::nativeJobsFileInDirectory(dir.path()); }
  // Hidden files are included so that a leftover temporary file with a leading dot would show. The
  // order is by name, and expected lists must be written in that order.
  QStringList filesInFolder() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes
  // on. The file is closed on return, so a store opened afterwards sees all the bytes.
  void writeStore(const QByteArray& bytes) {
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // A missing file and an empty one both give an empty array.
  QByteArray storeBytes() const {
    QFile file(storePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Gives -1 when the file cannot be read as a store, which keeps that apart from a store with no
  // jobs.
  int storedCount() const {
    const auto stored = Repo::readJobsFromDirectory(dir.path());
    return stored ? int(stored->size()) : -1;
  }

  QTemporaryDir dir;
  int folderLookups = 0;
};

}  // namespace

TEST_F(LocalJobStoreTest, NoFileGivesNoJobsAndAWriteReadsBack) {
  LocalJobStore store(repo(dir.path()));
  EXPECT_TRUE(runTask(store.load()).isEmpty());
  EXPECT_TRUE(filesInFolder().isEmpty()) << "reading creates nothing";

  runTask(store.save(jobs(3)));
  EXPECT_EQ(runTask(store.load()), jobs(3));
  // Read again through a repository of its own, which shares nothing with the store but the
  // folder.
  EXPECT_EQ(runTask(repo(dir.path()).readJobsForCurrentPlatform()), jobs(3));
  // The literal pins the version, the order of the members and the microseconds. The comparison
  // with jobsBytesFor below cannot do that, since both of its sides would follow a change in the
  // writer.
  EXPECT_TRUE(storeBytes().startsWith(R"({"version":2,"jobs":[{"id":"j0","createdAt":"2024-05-01T14:03:22.512345",)"));
  EXPECT_EQ(storeBytes(), Repo::jobsBytesFor(jobs(3))) << "the file holds the store's text byte for byte";
  EXPECT_EQ(filesInFolder(), QStringList{Repo::kFileName}) << "no temporary file is left behind";
#ifdef Q_OS_UNIX
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_EQ(QFile::permissions(storePath()) & others, QFileDevice::Permissions())
      << "names and identity numbers: readable by the owner only";
  EXPECT_TRUE(QFile::permissions(storePath()).testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
#endif

  // A rewrite replaces the whole content; an empty list is a store with no jobs.
  runTask(store.save({}));
  EXPECT_EQ(storeBytes(), R"({"version":2,"jobs":[]})");
}

TEST_F(LocalJobStoreTest, OverlappingSavesCoalesceAndEachCompletesAfterItsChangeLanded) {
  LocalJobStore store(repo(dir.path()));
  runTask(store.load());
  // Loading may ask for the folder too; counting from zero here leaves only the lookups of the
  // writes.
  folderLookups = 0;

  // Five changes in one turn of the event loop, each list one job longer. When a save completes,
  // the file already holds its list or a newer one.
  std::vector<std::shared_ptr<Started>> saves;
  // Starts at -1 so that a save whose callback did not run fails the comparison below.
  std::vector<int> storedAtCompletion(5, -1);
  for (int i = 0; i < 5; ++i)
    saves.push_back(start(store.save(jobs(i + 1)), [&, i] { storedAtCompletion[i] = storedCount(); }));
  ASSERT_TRUE(spinUntil([&] { return std::all_of(saves.begin(), saves.end(), [](auto& s) { return s->done; }); }));
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(saves[i]->error) << i;
    // At least, not exactly: the save of two jobs waits behind the first write and is carried by
    // the list of five, so it may find 5 where its own list had 2.
    EXPECT_GE(storedAtCompletion[i], i + 1) << "save " << i << " completed before its change was on disk";
  }
  EXPECT_EQ(storedCount(), 5) << "the newest list lands last";
  // A write asks for the folder once, so lookups count writes: 2 here, where writing each list by
  // itself would give 5.
  EXPECT_EQ(folderLookups, 2) << "the first list, then only the newest of the four that waited";
}

TEST_F(LocalJobStoreTest, AFailedWriteFailsEverySaveItCarriedAndTheNextWriteGoesOn) {
  // The folder does not exist yet, so writes into it fail until the test creates it; loading from
  // it still succeeds.
  const QString missing = dir.path() + QStringLiteral("/not-yet");
  LocalJobStore store(repo(missing));
  runTask(store.load());

  auto first = start(store.save(jobs(1)));
  auto second = start(store.save(jobs(2)));
  auto third = start(store.save(jobs(3)));
  ASSERT_TRUE(spinUntil([&] { return first->done && second->done && third->done; }));
  for (const auto& s : {first, second, third}) {
    // Must hold before the rethrow below: rethrowing a null exception pointer is undefined
    // behaviour.
    ASSERT_TRUE(s->error);
    EXPECT_THROW(std::rethrow_exception(s->error), AppException);
  }

  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("not-yet")));
  // The same store object is used again, so this also shows that a failed write does not block the
  // ones after it.
  runTask(store.save(jobs(4)));
  EXPECT_EQ(Repo::readJobsFromDirectory(missing)->size(), 4);
}

TEST_F(LocalJobStoreTest, AnUnreadableStoreIsSetAsideBeforeTheFirstWrite) {
  // The fixed time becomes the 20240501-140322 in the set-aside names expected below.
  AppClock::setNowForTesting([] { return QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22), Qt::LocalTime); });
  struct Case {
    const char* name;
    // QByteArrayLiteral takes the length from the literal, so the case that begins with a zero
    // byte keeps all its bytes.
    QByteArray bytes;
    // When false, the save is the first call to meet the unreadable file and has to notice it
    // without a load before it.
    bool loadFirst;
  } cases[] = {
      {"not JSON before its jobs, read before", QByteArrayLiteral(R"({"jobs" [{"id":"j1","signedNoteText":"Signerad"}]})"), true},
      {"a job of the wrong shape, never read", QByteArrayLiteral(R"({"jobs":[{"id":7}]})"), false},
      {"not JSON, never read", QByteArrayLiteral("\x00\x01garbage"), false},
      {"a list, read before", QByteArrayLiteral(R"([{"id":"j1"}])"), true},
      {"null, never read", QByteArrayLiteral("null"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder and one fixed time: a set-aside file left from the case before
    // would push this one to the next free name.
    for (const QString& f : filesInFolder()) QFile::remove(dir.filePath(f));
    writeStore(c.bytes);
    LogCapture log;
    LocalJobStore store(repo(dir.path()));
    if (c.loadFirst) {
      // Whatever of it reads: a list of jobs read back from its end, or nothing.
      try {
        runTask(store.load());
      } catch (const AppException&) {
      }
    }

    runTask(store.save(jobs(1)));
    // The second save meets a store that reads again. It must add neither a file nor a log line,
    // which the exact lists below check.
    runTask(store.save(jobs(2)));

    const QString setAsideName = QStringLiteral("local_pipeline_jobs.unreadable-20240501-140322.json");
    EXPECT_EQ(filesInFolder(), QStringList({Repo::kFileName, setAsideName}));
    QFile setAside(dir.filePath(setAsideName));
    ASSERT_TRUE(setAside.open(QIODevice::ReadOnly));
    EXPECT_EQ(setAside.readAll(), c.bytes) << "the unreadable store is kept as it was";
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(log.startingWith(QStringLiteral("⚠️ [pipeline] unreadable job store set aside as ")),
              QStringList{QStringLiteral("⚠️ [pipeline] unreadable job store set aside as ") + dir.filePath(setAsideName)});
  }

  // A second unreadable store in the same second takes the next free name; a sound one is never set
  // aside.
  writeStore("[");
  {
    // The plain name is still held by the file of the last case and the clock stands still, so
    // this one gets the name ending in -1.
    LocalJobStore store(repo(dir.path()));
    runTask(store.save(jobs(1)));
  }
  EXPECT_TRUE(filesInFolder().contains(QStringLiteral("local_pipeline_jobs.unreadable-20240501-140322-1.json")));
  // Counts the store and its two set-aside files; saving over the sound store must leave that
  // number as it is.
  const int before = int(filesInFolder().size());
  {
    LocalJobStore store(repo(dir.path()));
    runTask(store.save(jobs(3)));
  }
  EXPECT_EQ(filesInFolder().size(), before);
  // The override belongs to AppClock, not to the fixture, so it would otherwise last into later
  // tests.
  AppClock::setNowForTesting({});
}

// One job that does not read hides none of the others: the store as it stood goes to a set-aside
// file before the load completes, and the next write keeps the others only.
TEST_F(LocalJobStoreTest, AJobThatDoesNotReadIsSetAsideAndTheOthersLoad) {
  AppClock::setNowForTesting([] { return QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22), Qt::LocalTime); });
  const QList<LocalRecordingJob> sound = {job(QStringLiteral("j0")), job(QStringLiteral("j2"))};
  // Valid JSON with a value of the wrong type: the store as a whole still parses and only this job
  // fails to read.
  const QByteArray bad = R"({"id":"j1","patientName":"Åsa Öberg","durationSec":"zero"})";
  const QByteArray alsoBad = R"({"id":"j3", "amendments":"x"})";
  // The order is sound, bad, sound, bad, so a failing job is met both between readable ones and at
  // the end of the list.
  writeStore(QByteArray(R"({"version":1,"jobs":[)") + sound[0].toJsonText().c_str() + "," + bad + "," +
             sound[1].toJsonText().c_str() + "," + alsoBad + "]}");
  LogCapture log;
  LocalJobStore store(repo(dir.path()));
  EXPECT_EQ(runTask(store.load()), sound);

  const QString setAsideName = QStringLiteral("local_pipeline_jobs.unreadable-20240501-140322.json");
  ASSERT_TRUE(store.unreadableAtLoad());
  EXPECT_EQ(store.unreadableAtLoad()->count, 2);
  EXPECT_EQ(store.unreadableAtLoad()->keptIn, QStringList{dir.filePath(setAsideName)});
  QFile setAside(dir.filePath(setAsideName));
  ASSERT_TRUE(setAside.open(QIODevice::ReadOnly));
  const QByteArray kept = setAside.readAll();
  EXPECT_EQ(kept, QByteArray(R"({"version":1,"jobs":[)") + sound[0].toJsonText().c_str() + "," + bad + "," +
                      sound[1].toJsonText().c_str() + "," + alsoBad + "]}")
      << "the store as it stood";
#ifdef Q_OS_UNIX
  EXPECT_EQ(QFile::permissions(setAside.fileName()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions());
#endif
  EXPECT_EQ(log.startingWith(QStringLiteral("⚠️ [pipeline] unreadable job store set aside as ")).size(), 1);
  for (const QString& line : log.messages()) EXPECT_FALSE(line.contains(QStringLiteral("Åsa"))) << "no patient text";

  runTask(store.save(sound));
  EXPECT_EQ(storeBytes(), Repo::jobsBytesFor(sound));
  EXPECT_EQ(filesInFolder(), QStringList({Repo::kFileName, setAsideName})) << "the store itself is not set aside";

  // Later starts name the file for as long as it is there; then nothing is said.
  LocalJobStore next(repo(dir.path()));
  EXPECT_EQ(runTask(next.load()), sound);
  // The store file now holds only the two sound jobs, so the count of 2 can only come from the
  // set-aside file. That is why removing that file ends the report below.
  EXPECT_EQ(next.unreadableAtLoad(), (LocalJobStore::Unreadable{2, {dir.filePath(setAsideName)}}));
  ASSERT_TRUE(QFile::remove(dir.filePath(setAsideName)));
  LocalJobStore last(repo(dir.path()));
  EXPECT_EQ(runTask(last.load()), sound);
  EXPECT_FALSE(last.unreadableAtLoad());
  AppClock::setNowForTesting({});
}

// When the store with jobs that do not read cannot be set aside, it keeps them until the first
// write has written its copy; from then on the file named for them is that one.
TEST_F(LocalJobStoreTest, JobsThatDoNotReadAndFindNoFileOfTheirOwnAreSetAsideByTheFirstWrite) {
  // One value serves both the clock and the names computed here, so they match the names the store
  // tries.
  const QDateTime at(QDate(2024, 5, 1), QTime(14, 3, 22), Qt::LocalTime);
  AppClock::setNowForTesting([at] { return at; });
  const QList<LocalRecordingJob> sound = {job(QStringLiteral("j0"))};
  const QByteArray bad = R"({"id":"j1","durationSec":"zero"})";
  writeStore(QByteArray(R"({"version":1,"jobs":[)") + sound[0].toJsonText().c_str() + "," + bad + "]}");
  // Every name a set-aside file could take is taken (by empty files, which keep nothing) while the
  // store loads.
  QStringList taken;
  // The loop has to cover every attempt the store makes. If the store tried more names than these
  // 100, the load would find a free one and the expectation on the store's own path would fail.
  for (int attempt = 0; attempt < 100; ++attempt) {
    taken << dir.filePath(LocalJobStore::setAsideFileName(at, attempt));
    QFile f(taken.last());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  LocalJobStore store(repo(dir.path()));
  EXPECT_EQ(runTask(store.load()), sound);
  // With no copy made, the store file itself is named as the place where the job is kept; the
  // empty files holding the names are not listed.
  EXPECT_EQ(store.unreadableAtLoad(), (LocalJobStore::Unreadable{1, {Repo::nativeJobsFileInDirectory(dir.path())}}));

  for (const QString& name : taken) ASSERT_TRUE(QFile::remove(name));
  runTask(store.save(sound));
  const QString setAside = dir.filePath(LocalJobStore::setAsideFileName(at));
  QFile kept(setAside);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // The copy has the bytes from before the save, so it must be made before the new content
  // replaces them.
  EXPECT_EQ(kept.readAll(), QByteArray(R"({"version":1,"jobs":[)") + sound[0].toJsonText().c_str() + "," + bad + "]}");
  EXPECT_EQ(store.unreadableAtLoad(), (LocalJobStore::Unreadable{1, {setAside}}));
  EXPECT_EQ(storeBytes(), Repo::jobsBytesFor(sound));
  AppClock::setNowForTesting({});
}

// The texts kept from the read are used only where they are exactly what a write makes: the first
// rewrite after a read gives the bytes of a fresh write, whatever form the store had.
TEST_F(LocalJobStoreTest, TheFirstRewriteAfterAReadIsByteForByteAFreshWrite) {
  LocalRecordingJob rich = job(QStringLiteral("rich"));
  rich.rawTranscript = QStringLiteral("Tand 16: \"karies\" \\ ny rad\n\ttab \x01 😀 ä ") + QString(40, QLatin1Char('x'));
  rich.summary = QStringLiteral("Anteckning åäö");
  // The cases below search for these values as they appear in the written text, such as 2.25 at
  // the end of a list and the labels of speakers 1 and -1. Change them together with the cases.
  rich.turns = QList<TranscriptTurn>{{0, QStringLiteral("Hej då, välkommen"), 0.0, 1.5}, {1, QStringLiteral("Tack"), 1.5, 2.25}};
  rich.asrSegments = QList<TranscriptTurn>{{-1, QStringLiteral("Hej då"), 0.0, 0.1}};
  rich.ownerUid = QStringLiteral("uidAnna");
  LocalRecordingJob lone = job(QStringLiteral("lone"));
  lone.rawTranscript = QString(QChar(0xD800)) + QStringLiteral(" ensam halva");  // a lone surrogate
  const QList<LocalRecordingJob> written = {rich, lone, job(QStringLiteral("plain"))};
  const QByteArray fresh = Repo::jobsBytesFor(written);

  struct Case {
    const char* name;
    // Each case edits a copy of the fresh bytes. Replacing a text that does not occur changes
    // nothing and reports nothing, so a pattern that no longer matches the writer's output would
    // quietly repeat the first case.
    QByteArray stored;
  } cases[] = {
      {"written by this store", fresh},
      {"spaces between members", QByteArray(fresh).replace(R"(,"patientName":)", R"(, "patientName" : )")},
      {"other escapes", QByteArray(fresh).replace("ä", "\\u00e4").replace("Tand 16:", "Tand\\u002016:")},
      {"a running state", QByteArray(fresh).replace(R"("status":"queued")", R"("status":"correcting")")},
      {"an older member", QByteArray(fresh).replace(R"(,"removedMarkKeys":[])", R"(,"removedMarkKeys":[],"marksSavedToChart":false)")},
      {"no owner yet", QByteArray(fresh).replace(R"(,"ownerUid":"uidAnna")", "")},
      {"a member named twice",
       QByteArray(fresh).replace(R"(,"patientName":)", R"(,"rawTranscript":"Ett annat transkript, längre än sexton tecken","patientName":)")},
      // Turn lists as the writer writes them are taken whole; these are not its bytes.
      {"a turn's label not its speaker's", QByteArray(fresh).replace(R"("label":"patient")", R"("label":"dentist")")},
      {"a whole time without its fraction", QByteArray(fresh).replace(R"("startSec":0.0,)", R"("startSec":0,)")},
      {"a time in a longer form", QByteArray(fresh).replace(R"("endSec":2.25})", R"("endSec":2.250})")},
      {"a space between turns", QByteArray(fresh).replace(R"(},{"speaker":1)", R"(}, {"speaker":1)")},
      {"a turn without text",
       QByteArray(fresh).replace(R"("endSec":2.25}])", R"("endSec":2.25},{"speaker":1,"label":"patient","startSec":3.0,"endSec":4.0}])")},
      {"turn members in another order",
       QByteArray(fresh).replace(R"({"speaker":-1,"label":"unknown",)", R"({"label":"unknown","speaker":-1,)")},
      {"a turn text after a byte order mark",
       QByteArray(fresh).replace(R"("text":"Hej då, välkommen")", "\"text\":\"\xEF\xBB\xBFHej då, välkommen\"")},
      {"a turn list named twice",
       QByteArray(fresh).replace(R"(,"asrSegments":)", R"(,"turns":[{"speaker":0,"text":"En annan tur, längre än sexton tecken"}],"asrSegments":)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeStore(c.stored);
    LocalJobStore store(repo(dir.path()));
    QList<LocalRecordingJob> loaded = runTask(store.load());
    ASSERT_EQ(loaded.size(), 3);
    runTask(store.save(loaded));
    // The expected bytes come from the loaded jobs, not from the fresh text, because some cases
    // change what is read, for example by leaving out the owner.
    EXPECT_EQ(storeBytes(), Repo::jobsBytesFor(loaded)) << "the first rewrite";
    // The owner added afterwards, as the pipeline does for a store of before.
    for (LocalRecordingJob& j : loaded) j.ownerUid = j.ownerUid.value_or(QStringLiteral("uidBo"));
    // Only the owner may have changed since the last save. The job that has uidAnna keeps it, the
    // others get uidBo, and a text kept from the read no longer fits a job that gained an owner.
    runTask(store.save(loaded));
    EXPECT_EQ(storeBytes(), Repo::jobsBytesFor(loaded)) << "with the owners";
    EXPECT_EQ(Repo::readJobsFromDirectory(dir.path()), loaded);
  }
}

// The check behind the kept texts: true only for the exact bytes.
TEST(LocalJobStoreText, AJobMatchesOnlyTheTextAWriteMakesOfIt) {
  LocalRecordingJob j;
  j.id = QStringLiteral("j1");
  j.rawTranscript = QStringLiteral("Karies på 16 mesialt och 17, \"djup\". ") + QString(30, QLatin1Char('a')) + QStringLiteral("😀");
  j.turns = QList<TranscriptTurn>{{0, QStringLiteral("Hej"), 0.0, 1.25}};
  j.ownerUid = QStringLiteral("uidAnna");
  const std::string text = j.toJsonText();
  EXPECT_TRUE(j.matchesJsonText(text));
  const std::string_view whole(text);
  EXPECT_FALSE(j.matchesJsonText(whole.substr(0, whole.size() - 1))) << "cut short";
  EXPECT_FALSE(j.matchesJsonText(text + " ")) << "longer";
  EXPECT_FALSE(j.matchesJsonText("")) << "empty";
  // One byte changed anywhere: at every position of the text.
  for (size_t i = 0; i < text.size(); ++i) {
    std::string changed = text;
    // Puts in x, or y where an x already stands, so the byte always differs and the length stays
    // the same. Inside the letter å or the emoji this also leaves broken UTF-8, which must be
    // refused as well.
    changed[i] = changed[i] == 'x' ? 'y' : 'x';
    EXPECT_FALSE(j.matchesJsonText(changed)) << "byte " << i;
  }
}

TEST_F(LocalJobStoreTest, AWriteAskedForLandsAfterTheStoreIsGone) {
  std::shared_ptr<Started> saving;
  {
    LocalJobStore store(repo(dir.path()));
    // The store is destroyed right after this call, possibly with the write still pending, so the
    // save must itself keep alive what it needs. The folder callback stays valid because it points
    // into the fixture.
    saving = start(store.save(jobs(2)));
  }
  ASSERT_TRUE(spinUntil([&] { return saving->done; }));
  EXPECT_FALSE(saving->error);
  EXPECT_EQ(storedCount(), 2);
}

}  // namespace local_job_store_test
