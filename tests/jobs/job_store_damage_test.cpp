// The real job store over a store file damaged as disks and crashes damage them: one job that does
// not read hides only itself, its text is kept beside the store and named at every start while
// that file is there, and on a really full disk the store's old bytes stay until a new store is
// written whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "base/time/app_clock.h"
#include "jobs/local_job_store.h"
#include "jobs/local_pipeline_service.h"
#include "support/async_test.h"
#include "support/full_file_system.h"
#include "support/local_pipeline_harness.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace job_store_damage_test {

namespace {

using Repo = LocalPipelinePreferencesRepo;

LocalRecordingJob job(const QString& id, int words = 3) {
  LocalRecordingJob j;
  j.id = id;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22, 512), Qt::LocalTime), 345);
  QStringList text;
  for (int i = 0; i < words; ++i) text << QStringLiteral("Karies");
  j.rawTranscript = text.join(QLatin1Char(' '));
  j.patientName = QStringLiteral("Åsa Öberg");
  j.patientSsn = QStringLiteral("19790101-1234");
  j.durationSec = 60;
  j.ownerUid = QStringLiteral("uidAnna");
  return j;
}

Repo repoIn(const QString& folder) {
  return Repo(Repo::Options{[folder]() -> Task<QString> { co_return folder; }});
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList idsOf(const QList<LocalRecordingJob>& jobs) {
  QStringList ids;
  for (const LocalRecordingJob& j : jobs) ids << j.id;
  return ids;
}

QStringList setAsideFiles(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("local_pipeline_jobs.unreadable-*.json")}, QDir::Files, QDir::Name);
}

// Five jobs as the writer writes them, and the text of each.
struct Store {
  QList<LocalRecordingJob> jobs;
  QList<QByteArray> texts;
  Store() {
    for (int i = 0; i < 5; ++i) {
      jobs << job(QStringLiteral("j%1").arg(i));
      texts << QByteArray::fromStdString(jobs.last().toJsonText());
    }
  }
  QByteArray bytes(const QList<QByteArray>& jobTexts) const {
    return QByteArrayLiteral(R"({"version":1,"jobs":[)") + jobTexts.join(',') + "]}";
  }
  QByteArray bytes() const { return bytes(texts); }
  QList<LocalRecordingJob> without(int index) const {
    QList<LocalRecordingJob> out = jobs;
    out.removeAt(index);
    return out;
  }
};

QByteArray replaced(QByteArray text, const QByteArray& before, const QByteArray& after) {
  EXPECT_TRUE(text.contains(before)) << before.toStdString();
  return text.replace(text.indexOf(before), before.size(), after);
}

}  // namespace

// Each way one byte or the end of the file goes wrong: the other jobs load, the store is kept as it
// stood in a file beside it, the first write keeps the others only, and every
// later start names that file with the number of visits it keeps until it is removed. A start that
// writes nothing adds no second copy.
TEST(JobStoreDamage, OneDamagedJobHidesOnlyItselfAndIsNamedAtEveryStartWhileItsFileIsThere) {
  const Store s;
  struct Case {
    const char* name;
    QByteArray stored;
    int damaged;        // the job that does not read; -1 when all do
    QByteArray keptText;  // its text as kept
  };
  const QByteArray zero = replaced(s.texts[2], R"("durationSec":60)", R"("durationSec":zero)");
  const QByteArray huge = replaced(s.texts[2], R"("durationSec":60)", R"("durationSec":0.1e400)");
  const QByteArray stray = replaced(s.texts[2], R"("patientSsn":)", R"(x"patientSsn":)");
  const QByteArray quote = replaced(s.texts[2], "Karies Karies", "Kar\"ies Karies");
  const QByteArray notUtf8 = replaced(s.texts[2], "Karies Karies", "K\xff" "ries Karies");
  const QByteArray noBrace = s.texts[2].chopped(1);
  QList<QByteArray> betweenJobs = s.texts;
  betweenJobs[2] = "x" + betweenJobs[2];
  const QByteArray whole = s.bytes();
  QByteArray zeroedEnd = whole;
  zeroedEnd.replace(whole.size() - 40, 40, QByteArray(40, '\0'));
  const Case cases[] = {
      {"a word for a number", s.bytes({s.texts[0], s.texts[1], zero, s.texts[3], s.texts[4]}), 2, zero},
      {"a number too large to read", s.bytes({s.texts[0], s.texts[1], huge, s.texts[3], s.texts[4]}), 2, huge},
      {"a stray byte between members", s.bytes({s.texts[0], s.texts[1], stray, s.texts[3], s.texts[4]}), 2, stray},
      {"a stray quote in a text", s.bytes({s.texts[0], s.texts[1], quote, s.texts[3], s.texts[4]}), 2, quote},
      {"a byte that is not UTF-8", s.bytes({s.texts[0], s.texts[1], notUtf8, s.texts[3], s.texts[4]}), 2, notUtf8},
      {"a closing brace lost", s.bytes({s.texts[0], s.texts[1], noBrace, s.texts[3], s.texts[4]}), 2, noBrace},
      {"a stray byte between two jobs", s.bytes(betweenJobs), 2, betweenJobs[2]},
      {"cut short by 5 bytes", whole.chopped(5), 4, s.texts[4].chopped(3)},
      {"the end zeroed by a crash", zeroedEnd, 4, s.texts[4].chopped(38)},
      {"NUL bytes after the document", whole + QByteArray(64, '\0'), -1, {}},
  };
  const QDateTime at(QDate(2024, 5, 1), QTime(14, 3, 22), Qt::LocalTime);
  AppClock::setNowForTesting([at] { return at; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = Repo::nativeJobsFileInDirectory(dir.path());
    writeBytes(store, c.stored);
    const QList<LocalRecordingJob> expected = c.damaged < 0 ? s.jobs : s.without(c.damaged);

    // Starts that write nothing: the same file each time.
    for (int start = 0; start < 3; ++start) {
      LocalJobStore reader(repoIn(dir.path()));
      EXPECT_EQ(idsOf(runTask(reader.load())), idsOf(expected));
    }
    LocalJobStore first(repoIn(dir.path()));
    const QList<LocalRecordingJob> loaded = runTask(first.load());
    EXPECT_EQ(loaded, expected);
    if (c.damaged < 0) {
      EXPECT_FALSE(first.unreadableAtLoad());
      EXPECT_TRUE(setAsideFiles(dir.path()).isEmpty());
      continue;
    }
    const QString keptIn = dir.filePath(LocalJobStore::setAsideFileName(at));
    EXPECT_EQ(setAsideFiles(dir.path()), QStringList{QFileInfo(keptIn).fileName()}) << "one copy of one text";
    EXPECT_EQ(bytesOf(keptIn), c.stored) << "the store as it stood";
    EXPECT_TRUE(bytesOf(keptIn).contains(c.keptText)) << "the damaged visit's text with it";
    EXPECT_EQ(first.unreadableAtLoad(), (LocalJobStore::Unreadable{1, {keptIn}}));

    runTask(first.save(loaded));
    EXPECT_EQ(bytesOf(store), Repo::jobsBytesFor(expected));
    LocalJobStore later(repoIn(dir.path()));
    EXPECT_EQ(runTask(later.load()), expected);
    EXPECT_EQ(later.unreadableAtLoad(), (LocalJobStore::Unreadable{1, {keptIn}})) << "named while it is there";
    ASSERT_TRUE(QFile::remove(keptIn));
    LocalJobStore afterwards(repoIn(dir.path()));
    EXPECT_EQ(runTask(afterwards.load()), expected);
    EXPECT_FALSE(afterwards.unreadableAtLoad());
  }
  AppClock::setNowForTesting({});
}

// A store holding a job that does not read, on a really full disk: with no room at all, or with
// room for a little, its copy does not fit; a store damaged before its list of jobs reads its jobs
// from the list's end, and its copy does not fit either. A visit
// the pipeline takes meanwhile cannot be stored; after a quit the store still holds every visit it
// held, byte for byte. Once there is room, the next start keeps the damaged text and stores the
// visits that read.
TEST(JobStoreDamage, OnAFullDiskAStoreWithADamagedJobKeepsItsBytesAfterAQuit) {
  // Long visits, so that a new store does not fit where the damaged job's text does.
  QList<LocalRecordingJob> good;
  QList<QByteArray> texts;
  for (int i = 0; i < 4; ++i) {
    good << job(QStringLiteral("j%1").arg(i), 3000);
    texts << QByteArray::fromStdString(good.last().toJsonText());
  }
  const QByteArray bad = R"({"id":"jx","patientName":"Bo Ek","durationSec":zero})";
  QList<QByteArray> withBad = texts;
  withBad.insert(2, bad);
  struct Case {
    const char* name;
    qint64 room;
    QByteArray stored;
    int read;    // the visits a start reads
    int unread;  // the visits it counts as not read
  };
  const QByteArray oneBad = QByteArrayLiteral(R"({"version":1,"jobs":[)") + withBad.join(',') + "]}";
  const QByteArray headless = QByteArrayLiteral(R"({"version":1,"jobs" [)") + texts.join(',') + "]}";
  const Case cases[] = {
      {"one bad job, no room", 0, oneBad, 4, 1},
      {"one bad job, room for a little", 8192, oneBad, 4, 1},
      {"damaged before its list of jobs, room for a little", 8192, headless, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FullFileSystem disk(1024 * 1024);
    if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    const QString folder = disk.filePath(QStringLiteral("documents"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString store = Repo::nativeJobsFileInDirectory(folder);
    writeBytes(store, c.stored);
    ASSERT_TRUE(disk.fill(c.room));

    LocalPipelineHarness h;
    h.signInAs(QStringLiteral("uidAnna"));
    LocalPipelineService::Options o = h.options();
    o.store = repoIn(folder);
    {
      LocalPipelineService pipeline(o);
      runTask(pipeline.ensureLoaded());
      EXPECT_EQ(idsOf(pipeline.jobs.value()).size(), c.read);
      ASSERT_TRUE(pipeline.unreadableJobs.value());
      EXPECT_EQ(pipeline.unreadableJobs.value()->count, c.unread);
      LocalJobFields visit;
      visit.rawTranscript = QStringLiteral("16 karies.");
      EXPECT_THROW(runTask(pipeline.enqueue(visit)), JobNotStoredError);
      EXPECT_TRUE(pipeline.storeUnwritable.value());
      runTask(pipeline.awaitPendingWrites());
    }  // "Quit anyway"
    EXPECT_EQ(bytesOf(store), c.stored) << "the store as it was";
    if (c.read > 0) {
      EXPECT_EQ(runTask(LocalJobStore(repoIn(folder)).load()).size(), c.read);
    }

    disk.release();
    {
      LocalPipelineService pipeline(o);
      runTask(pipeline.ensureLoaded());
      runTask(pipeline.flush());
      const auto kept = pipeline.unreadableJobs.value();
      ASSERT_TRUE(kept);
      ASSERT_EQ(kept->keptIn.size(), 1);
      EXPECT_NE(kept->keptIn[0], store);
      EXPECT_EQ(bytesOf(kept->keptIn[0]), c.stored);
    }
    EXPECT_EQ(Repo::readJobsFromDirectory(folder)->size(), c.read);
  }
}

}  // namespace job_store_damage_test
