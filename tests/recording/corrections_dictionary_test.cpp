/*
 * Runs the corrections dictionary against a fake storage server and a temporary cache folder,
 * checking both how text is corrected and how the pairs are synced. A test puts a JSON file on the
 * fake server, builds a dictionary over the folder and runs sync, then compares the reported
 * lines, the pairs in use and the two cache files. The folder outlives a single dictionary within
 * a test, so building a second one stands for a restart. The pair file and its generation file are
 * checked together, because the stored generation decides whether the next sync downloads.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cloud/storage/storage_rest.h"
#include "recording/corrections_dictionary.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace corrections_dictionary_test {

namespace {

// Both texts are compared with reported lines: this one as a prefix, since the reason for skipping
// follows it, and the next one as a whole line.
const QString kSkipped = QStringLiteral("⚠️ corrections sync skipped (using cache/defaults): ");
const QString kNewer = QStringLiteral("🔤 newer corrections found — downloading…");

enum class Way { Rest, StorageClient, None };

const char* wayName(Way way) {
  switch (way) {
    case Way::Rest: return "rest";
    case Way::StorageClient: return "storage client";
    case Way::None: return "none";
  }
  return "?";
}

CorrectionPairs pairs(std::initializer_list<std::pair<QString, QString>> entries) {
  CorrectionPairs out;
  for (const auto& [k, v] : entries) out.insert(k, v);
  return out;
}

class CorrectionsDictionaryTest : public ::testing::Test {
 protected:
  // Every dictionary from here shares cacheDir, so it sees what an earlier one cached. Way::None
  // turns both remote ways off though both clients are still passed in. A given rest client
  // replaces the one that talks to the fake server.
  std::unique_ptr<CorrectionsDictionary> dictionary(Way way = Way::Rest, StorageRest* rest = nullptr) {
    CorrectionsDictionaryRepo::Options options;
    options.useStorageClient = way == Way::StorageClient;
    options.useStorageRest = way == Way::Rest;
    options.storageClient = env.client.get();
    options.storageRest = rest ? rest : env.rest.get();
    const QString folder = cacheDir.path();
    options.supportFolder = [folder]() -> Task<QString> { co_return folder; };
    return std::make_unique<CorrectionsDictionary>(CorrectionsDictionaryRepo(std::move(options)));
  }

  void putRemote(const QByteArray& bytes) {
    env.fake.putObject(env.bucket(), CorrectionsDictionaryRepo::kRemotePath, bytes, QStringLiteral("application/json"));
  }
  // The looked-up object is dereferenced unchecked, so call this only after putRemote.
  QString remoteGeneration() const {
    return QString::number(env.fake.object(env.bucket(), CorrectionsDictionaryRepo::kRemotePath)->generation);
  }
  // Downloads of the remote file's bytes since the last clearRequests.
  int downloads() const {
    // A storage request for an object's content carries alt=media, while one for its metadata does
    // not, so checking the generation alone leaves this at 0.
    int n = 0;
    for (const auto& r : env.fake.requests()) n += r.rawTarget.contains("alt=media") ? 1 : 0;
    return n;
  }

  // The callback writes into a local list by reference; that holds because runTask waits for the
  // sync to end before the list is returned.
  static QStringList sync(CorrectionsDictionary& d) {
    QStringList lines;
    runTask(d.sync([&lines](const QString& line) { lines << line; }));
    return lines;
  }

  QString cacheFile() const { return CorrectionsDictionaryRepo::nativeCacheFileInDirectory(cacheDir.path()); }
  QString genFile() const { return CorrectionsDictionaryRepo::nativeGenerationFileInDirectory(cacheDir.path()); }
  // A file that cannot be opened reads as a marker text, so a comparison can tell it from an empty
  // file.
  static QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not
  // the test that called it.
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  StorageTestEnv env;
  QTemporaryDir cacheDir;
};

}  // namespace

TEST_F(CorrectionsDictionaryTest, DefaultsReplaceWholeWordsThenWordBeginnings) {
  const auto d = dictionary();
  EXPECT_EQ(d->version(), 0);
  EXPECT_EQ(d->wordMap().size(), 6);
  EXPECT_EQ(d->stemMap(), pairs({{QStringLiteral("tandstöd"), QStringLiteral("tandsten")}}));
  // Matching ignores case and the replacement goes in as written, so "Tentor" becomes "tänder". A
  // word pair needs the whole word, which leaves "tentorna" alone, while a stem needs only its
  // beginning: "tandstödet" becomes "tandsten" plus "et". Letters such as ä and å, the underscore
  // and digits count as parts of a word, so "ätentor" and "1karis" stay.
  const struct {
    QString in, out;
  } cases[] = {
      {QStringLiteral("Tentor"), QStringLiteral("tänder")},
      {QStringLiteral("KARIS i tentor."), QStringLiteral("karies i tänder.")},
      {QStringLiteral("tentorna"), QStringLiteral("tentorna")},
      {QStringLiteral("tandstödet"), QStringLiteral("tandstenet")},
      {QStringLiteral("TANDSTÖD"), QStringLiteral("tandsten")},
      {QStringLiteral("xtandstöd"), QStringLiteral("xtandstöd")},
      {QStringLiteral("ätentor tentorå tentor_ 1karis"), QStringLiteral("ätentor tentorå tentor_ 1karis")},
      {QStringLiteral("Råttfylld, hll."), QStringLiteral("rotfylld, höll.")},
      {QStringLiteral("(okklusalt)"), QStringLiteral("(ocklusalt)")},
      {QString(), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(d->apply(c.in), c.out) << c.in.toStdString();
}

TEST_F(CorrectionsDictionaryTest, RightFormIsInsertedLiterallyAndWrongFormIsPatternSource) {
  // In this raw string the doubled backslash is JSON's escape for one, so the replacement is x,
  // backslash, 1, y and so on. It looks like group references, which must come out as plain text.
  putRemote(R"({"word": {"abc": "x\\1y$1z$&", "colou?r": "färg", "(": "broken", "": "everywhere", "ok": "fine"},
                "stem": {"pre": "\\0P"}})");
  LogCapture capture;
  const auto d = dictionary();
  const QStringList lines = sync(*d);
  // The counts are of the pairs in the file, including the two that cannot be used. The version
  // stays 0 because the file names none.
  EXPECT_EQ(lines.last(), QStringLiteral("🔤 corrections updated: v=0 (5 word + 1 stem)"));
  // The two skipped pairs are "(", which is not a valid pattern, and the empty key, which would
  // match at every position. The pairs beside them still work.
  EXPECT_EQ(capture.startingWith(QStringLiteral("⚠️ corrections pair skipped: ")).size(), 2);

  const struct {
    QString in, out;
  } cases[] = {
      {QStringLiteral("ABC abcd"), QStringLiteral("x\\1y$1z$& abcd")},
      {QStringLiteral("color, Colour!"), QStringLiteral("färg, färg!")},
      {QStringLiteral("( ok  )"), QStringLiteral("( fine  )")},
      {QStringLiteral("prefix apre"), QStringLiteral("\\0Pfix apre")},
  };
  for (const auto& c : cases) EXPECT_EQ(d->apply(c.in), c.out) << c.in.toStdString();
}

TEST_F(CorrectionsDictionaryTest, NewerRemoteFileReplacesWordsKeepsStemsAndIsCachedUntilItsGenerationChanges) {
  for (Way way : {Way::Rest, Way::StorageClient}) {
    SCOPED_TRACE(wayName(way));
    // The second round must not start from what the first one cached. Removing the folder also
    // deletes the folder itself, so it is created again.
    QDir(cacheDir.path()).removeRecursively();
    QDir().mkpath(cacheDir.path());
    const QByteArray file = R"({"version": 3, "word": {"tentor": "tänder!"}})";
    putRemote(file);
    const auto d = dictionary(way);

    EXPECT_EQ(sync(*d), QStringList({kNewer, QStringLiteral("🔤 corrections updated: v=3 (1 word + 1 stem)")}));
    EXPECT_EQ(d->version(), 3);
    EXPECT_EQ(d->wordMap(), pairs({{QStringLiteral("tentor"), QStringLiteral("tänder!")}}));
    EXPECT_EQ(d->stemMap(), CorrectionsDictionary::defaultStemMap());
    // The file's word map replaces the default one instead of being merged into it, so "karis" is
    // no longer corrected. The file has no stem map, so the default stems stay.
    EXPECT_EQ(d->apply(QStringLiteral("tentor karis")), QStringLiteral("tänder! karis"));
    EXPECT_EQ(read(cacheFile()), file);
    // The generation is stored as bare digits with no line break.
    EXPECT_EQ(read(genFile()), remoteGeneration().toUtf8());

    env.fake.clearRequests();
    // The stored generation equals the remote one, so the sync ends after the comparison with a
    // single line and no download.
    EXPECT_EQ(sync(*d), QStringList({QStringLiteral("🔤 corrections up to date (gen=%1, v=3)").arg(remoteGeneration())}));
    EXPECT_EQ(downloads(), 0);

    // A new process starts from the cache.
    const auto next = dictionary(way);
    // The cache is read as part of sync; one line means the new dictionary found its cached
    // generation still current.
    EXPECT_EQ(sync(*next).size(), 1);
    EXPECT_EQ(next->version(), 3);
    EXPECT_EQ(next->wordMap(), d->wordMap());
    EXPECT_EQ(downloads(), 0);
  }
}

TEST_F(CorrectionsDictionaryTest, VersionIsTakenOnlyWhenItIsAnInteger) {
  const struct {
    const char* version;
    // An expected 2 means the value was refused and the earlier version kept; only the plain
    // integer 7 gets through.
    qint64 expected;
  } cases[] = {{"\"3\"", 2}, {"3.5", 2}, {"null", 2}, {"[3]", 2}, {"7", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const auto d = dictionary();
    // Version 2 is synced first in each round, so a refused value shows as 2 and not as the
    // starting 0 or a version cached by the round before.
    putRemote(R"({"version": 2})");
    sync(*d);
    putRemote(QByteArray(R"({"word": {"a": "b"}, "version": )") + c.version + "}");
    sync(*d);
    EXPECT_EQ(d->version(), c.expected);
    EXPECT_EQ(d->wordMap(), pairs({{QStringLiteral("a"), QStringLiteral("b")}}));
  }
}

TEST_F(CorrectionsDictionaryTest, ValuesOfOtherKindsAreUsedAsTheirTextAndNonObjectsLeaveTheirMap) {
  // The number and boolean values become the text to insert, while the stem entry is an array and
  // not an object, so it is passed over without failing the sync.
  putRemote(R"({"word": {"fem": 5, "ja": true, "halv": 1.5}, "stem": ["x"]})");
  const auto d = dictionary();
  sync(*d);
  EXPECT_EQ(d->wordMap(), pairs({{QStringLiteral("fem"), QStringLiteral("5")},
                                 {QStringLiteral("ja"), QStringLiteral("true")},
                                 {QStringLiteral("halv"), QStringLiteral("1.5")}}));
  EXPECT_EQ(d->stemMap(), CorrectionsDictionary::defaultStemMap());
  EXPECT_EQ(d->apply(QStringLiteral("Fem tentor")), QStringLiteral("5 tentor"));
}

TEST_F(CorrectionsDictionaryTest, FileOverTheCapIsNeverDownloaded) {
  // 2,000,000 bytes of spaces is above the cap of 1,048,576. The content is not JSON either, so
  // the exact message further down shows that the size was the reason.
  putRemote(QByteArray(2000000, ' '));
  for (Way way : {Way::Rest, Way::StorageClient}) {
    SCOPED_TRACE(wayName(way));
    env.fake.clearRequests();
    const auto d = dictionary(way);
    const QStringList lines = sync(*d);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(kSkipped)) << lines[0].toStdString();
    EXPECT_EQ(d->wordMap(), CorrectionsDictionary::defaultWordMap());
    EXPECT_FALSE(QFile::exists(cacheFile()));
    EXPECT_FALSE(QFile::exists(genFile()));
    if (way == Way::Rest) {
      EXPECT_EQ(lines[0], kSkipped + QStringLiteral("StorageRestException(-: config/whisper-corrections.json is "
                                                    "2000000 bytes — over the 1048576-byte corrections cap)"));
      EXPECT_EQ(downloads(), 0);
    }
  }
}

TEST_F(CorrectionsDictionaryTest, EveryFailureKeepsTheCacheAndLogsOneSkippedLine) {
  const QByteArray cached = R"({"version": 9, "word": {"foo": "bar"}})";
  // Nothing is expected to listen on port 1 of the local machine, so a connection attempt fails as
  // it would without a network.
  StorageRest unreachable(*env.http, QStringLiteral("http://127.0.0.1:1"), [] { return QStringLiteral("b"); });
  const struct {
    const char* name;
    std::function<void()> setUp;
    StorageRest* rest;
  } cases[] = {
      {"missing", [] {}, nullptr},
      {"forbidden", [&] { putRemote("{}"); env.fake.failObject(env.bucket(), CorrectionsDictionaryRepo::kRemotePath, 403); }, nullptr},
      {"server error", [&] { putRemote("{}"); env.fake.failObject(env.bucket(), CorrectionsDictionaryRepo::kRemotePath, 500); }, nullptr},
      {"not JSON", [&] { putRemote(R"({"word": {"a": )"); }, nullptr},
      {"not an object", [&] { putRemote(R"([{"word": {"a": "b"}}])"); }, nullptr},
      {"not UTF-8", [&] { putRemote("{\"word\": {\"a\": \"\xff\"}}"); }, nullptr},
      {"network down", [] {}, &unreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Failures and objects set up by the previous case must be gone, above all for the "missing"
    // case, whose setup does nothing.
    env.fake.reset();
    write(cacheFile(), cached);
    // This generation matches no remote one, so the sync has to go on to the download. The line
    // break also shows later that the file was left untouched, since a stored generation has none.
    write(genFile(), "old\n");
    c.setUp();
    const auto d = dictionary(Way::Rest, c.rest);
    // A file that was downloaded but cannot be read is announced before it is refused.
    const QStringList lines = sync(*d);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(kSkipped)) << lines.last().toStdString();
    EXPECT_TRUE(lines.size() == 1 || (lines.size() == 2 && lines[0] == kNewer));
    EXPECT_EQ(d->version(), 9);
    EXPECT_EQ(d->wordMap(), pairs({{QStringLiteral("foo"), QStringLiteral("bar")}}));
    EXPECT_EQ(read(cacheFile()), cached);
    EXPECT_EQ(read(genFile()), QByteArray("old\n"));
  }
}

TEST_F(CorrectionsDictionaryTest, WithoutCacheAFailureKeepsTheDefaultsAndLogsUnderTheJobsCategory) {
  LogCapture capture;
  const auto d = dictionary();
  // No line callback is passed here, so the skipped line has to turn up in the captured log.
  runTask(d->sync());
  EXPECT_EQ(capture.startingWith(kSkipped).size(), 1);
  EXPECT_EQ(d->wordMap(), CorrectionsDictionary::defaultWordMap());
  EXPECT_EQ(d->version(), 0);
}

TEST_F(CorrectionsDictionaryTest, UnreadableCacheIsIgnoredAndReplacedByTheNextDownload) {
  write(cacheFile(), "not json");
  write(genFile(), "1");
  putRemote(R"({"version": 4})");
  const auto d = dictionary();
  // The downloaded file has neither map, so the six words and one stem counted here are the
  // defaults, kept because the broken cache gave no pairs.
  EXPECT_EQ(sync(*d).last(), QStringLiteral("🔤 corrections updated: v=4 (6 word + 1 stem)"));
  EXPECT_EQ(d->wordMap(), CorrectionsDictionary::defaultWordMap());
  EXPECT_EQ(read(cacheFile()), QByteArray(R"({"version": 4})"));
}

TEST_F(CorrectionsDictionaryTest, FailedCacheWriteKeepsTheNewPairsAndDownloadsAgainNextTime) {
  // A folder at that path makes opening it for writing fail, on any account's permissions.
  ASSERT_TRUE(QDir().mkpath(cacheFile()));  // a folder where the file should go
  putRemote(R"({"version": 5, "word": {"a": "b"}})");
  const auto d = dictionary();
  EXPECT_EQ(sync(*d).last(), QStringLiteral("🔤 corrections updated: v=5 (1 word + 1 stem)"));
  EXPECT_EQ(d->apply(QStringLiteral("a")), QStringLiteral("b"));
  // Storing a generation without its pair file would make later syncs report "up to date" with
  // nothing cached to load.
  EXPECT_FALSE(QFile::exists(genFile()));
  env.fake.clearRequests();
  // The same dictionary is synced again: having the new pairs in memory is not enough to skip the
  // download.
  EXPECT_EQ(sync(*d).first(), kNewer);
  EXPECT_EQ(downloads(), 1);
}

TEST_F(CorrectionsDictionaryTest, WithNoRemoteWayOnlyTheCacheIsLoaded) {
  write(cacheFile(), R"({"stem": {"x": "y"}})");
  putRemote(R"({"version": 1})");
  const auto d = dictionary(Way::None);
  EXPECT_TRUE(sync(*d).isEmpty());
  EXPECT_EQ(d->stemMap(), pairs({{QStringLiteral("x"), QStringLiteral("y")}}));
  // The remote file says version 1 and the cached one gives none, so 0 shows that only the cache
  // was read.
  EXPECT_EQ(d->version(), 0);
  EXPECT_TRUE(env.fake.requests().isEmpty());
}

}  // namespace corrections_dictionary_test
