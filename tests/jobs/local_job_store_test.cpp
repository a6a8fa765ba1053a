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

LocalRecordingJob job(const QString& id) {
  LocalRecordingJob j;
  j.id = id;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22, 512), Qt::LocalTime), 345);
  j.rawTranscript = QStringLiteral("Karies 16");
  j.patientName = QStringLiteral("Åsa Öberg");
  j.patientSsn = QStringLiteral("19790101-1234");
  return j;
}

QList<LocalRecordingJob> jobs(int count) {
  QList<LocalRecordingJob> out;
  for (int i = 0; i < count; ++i) out << job(QStringLiteral("j%1").arg(i));
  return out;
}

// Runs a task in the background and keeps its outcome, so that several can be in flight at once.
struct Started {
  bool done = false;
  std::exception_ptr error;
};

std::shared_ptr<Started> start(Task<void> task, std::function<void()> onDone = {}) {
  auto state = std::make_shared<Started>();
  [](Task<void> t, std::shared_ptr<Started> s, std::function<void()> after) -> Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      s->error = std::current_exception();
    }
    s->done = true;
    if (after) after();
  }(std::move(task), state, std::move(onDone));
  return state;
}

class LocalJobStoreTest : public ::testing::Test {
 protected:
  Repo repo(const QString& folder) {
    Repo::Options options;
    options.documentsFolder = [this, folder]() -> Task<QString> {
      ++folderLookups;
      co_return folder;
    };
    return Repo(std::move(options));
  }
  QString storePath() const { return Repo::nativeJobsFileInDirectory(dir.path()); }
  QStringList filesInFolder() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  void writeStore(const QByteArray& bytes) {
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray storeBytes() const {
    QFile file(storePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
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
  EXPECT_EQ(runTask(repo(dir.path()).readJobsForCurrentPlatform()), jobs(3));
  EXPECT_TRUE(storeBytes().startsWith(R"({"version":1,"jobs":[{"id":"j0","createdAt":"2024-05-01T14:03:22.512345",)"));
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
  EXPECT_EQ(storeBytes(), R"({"version":1,"jobs":[]})");
}

TEST_F(LocalJobStoreTest, OverlappingSavesCoalesceAndEachCompletesAfterItsChangeLanded) {
  LocalJobStore store(repo(dir.path()));
  runTask(store.load());
  folderLookups = 0;

  // Five changes in one turn of the event loop, each list one job longer. When a save completes,
  // the file already holds its list or a newer one.
  std::vector<std::shared_ptr<Started>> saves;
  std::vector<int> storedAtCompletion(5, -1);
  for (int i = 0; i < 5; ++i)
    saves.push_back(start(store.save(jobs(i + 1)), [&, i] { storedAtCompletion[i] = storedCount(); }));
  ASSERT_TRUE(spinUntil([&] { return std::all_of(saves.begin(), saves.end(), [](auto& s) { return s->done; }); }));
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(saves[i]->error) << i;
    EXPECT_GE(storedAtCompletion[i], i + 1) << "save " << i << " completed before its change was on disk";
  }
  EXPECT_EQ(storedCount(), 5) << "the newest list lands last";
  EXPECT_EQ(folderLookups, 2) << "the first list, then only the newest of the four that waited";
}

TEST_F(LocalJobStoreTest, AFailedWriteFailsEverySaveItCarriedAndTheNextWriteGoesOn) {
  const QString missing = dir.path() + QStringLiteral("/not-yet");
  LocalJobStore store(repo(missing));
  runTask(store.load());

  auto first = start(store.save(jobs(1)));
  auto second = start(store.save(jobs(2)));
  auto third = start(store.save(jobs(3)));
  ASSERT_TRUE(spinUntil([&] { return first->done && second->done && third->done; }));
  for (const auto& s : {first, second, third}) {
    ASSERT_TRUE(s->error);
    EXPECT_THROW(std::rethrow_exception(s->error), AppException);
  }

  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("not-yet")));
  runTask(store.save(jobs(4)));
  EXPECT_EQ(Repo::readJobsFromDirectory(missing)->size(), 4);
}

TEST_F(LocalJobStoreTest, AnUnreadableStoreIsSetAsideBeforeTheFirstWrite) {
  AppClock::setNowForTesting([] { return QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22), Qt::LocalTime); });
  struct Case {
    const char* name;
    QByteArray bytes;
    bool loadFirst;
  } cases[] = {
      {"not JSON, read before", QByteArrayLiteral(R"({"jobs":[{"id":"j1","signedNoteText":"Signerad)"), true},
      {"a job of the wrong shape, read before", QByteArrayLiteral(R"({"jobs":[{"id":7}]})"), true},
      {"not JSON, never read", QByteArrayLiteral("\x00\x01garbage"), false},
      {"a list, read before", QByteArrayLiteral(R"([{"id":"j1"}])"), true},
      {"null, never read", QByteArrayLiteral("null"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& f : filesInFolder()) QFile::remove(dir.filePath(f));
    writeStore(c.bytes);
    LogCapture log;
    LocalJobStore store(repo(dir.path()));
    if (c.loadFirst) {
      EXPECT_THROW(runTask(store.load()), AppException);
    }

    runTask(store.save(jobs(1)));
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
    LocalJobStore store(repo(dir.path()));
    runTask(store.save(jobs(1)));
  }
  EXPECT_TRUE(filesInFolder().contains(QStringLiteral("local_pipeline_jobs.unreadable-20240501-140322-1.json")));
  const int before = int(filesInFolder().size());
  {
    LocalJobStore store(repo(dir.path()));
    runTask(store.save(jobs(3)));
  }
  EXPECT_EQ(filesInFolder().size(), before);
  AppClock::setNowForTesting({});
}

TEST_F(LocalJobStoreTest, AWriteAskedForLandsAfterTheStoreIsGone) {
  std::shared_ptr<Started> saving;
  {
    LocalJobStore store(repo(dir.path()));
    saving = start(store.save(jobs(2)));
  }
  ASSERT_TRUE(spinUntil([&] { return saving->done; }));
  EXPECT_FALSE(saving->error);
  EXPECT_EQ(storedCount(), 2);
}

}  // namespace local_job_store_test
