/*
 * Checks how long the client remembers that an object is missing, and that fetchJsonOrNull uses
 * this memory to save requests. StorageMissCache is one shared instance, so the base fixture
 * empties it around each test and puts its own clock in place of the real one; time moves only
 * through advance. FetchJsonOrNullTest adds the fake server, whose count of GET requests shows
 * whether an answer came from the cache or from the server.
 */
#include <gtest/gtest.h>

#include "cloud/storage/storage_json.h"
#include "cloud/storage/storage_miss_cache.h"
#include "base/errors/format_error.h"
#include "base/time/app_clock.h"
#include "support/async_test.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace storage_miss_cache_test {

using namespace std::chrono_literals;

namespace {

class StorageMissCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StorageMissCache::instance().clear();
    AppClock::setNowForTesting([this] { return now; });
  }
  // The clock function set in SetUp holds a pointer to this fixture, so it has to be dropped
  // before the fixture is destroyed; a later reading of the clock would otherwise use a dead
  // object.
  void TearDown() override {
    AppClock::setNowForTesting({});
    StorageMissCache::instance().clear();
  }
  void advance(std::chrono::seconds s) { now = now.addSecs(s.count()); }

  QDateTime now{QDate(2024, 3, 5), QTime(7, 8, 9)};
  StorageMissCache& cache = StorageMissCache::instance();
};

class FetchJsonOrNullTest : public StorageMissCacheTest {
 protected:
  StorageTestEnv env;
  StorageReference ref(const QString& path) { return env.client->ref(path); }
  // Without a ttl the argument is left out of the call, so that the default of fetchJsonOrNull
  // itself is what gets tested.
  std::optional<QVariantMap> fetch(const QString& path, std::optional<std::chrono::seconds> ttl = std::nullopt) {
    return ttl ? runTask(storage_json::fetchJsonOrNull(ref(path), 65536, *ttl))
               : runTask(storage_json::fetchJsonOrNull(ref(path), 65536));
  }
};

}  // namespace

TEST_F(StorageMissCacheTest, AnEntryHoldsUntilItsTimeAndNotAfter) {
  // The end is inclusive: an entry for 60 s still holds at exactly 60 s and is gone at 61 s.
  const std::pair<std::chrono::seconds, bool> checks[] = {{59s, true}, {60s, true}, {61s, false}};
  for (const auto& [after, missing] : checks) {
    cache.clear();
    const QDateTime start = now;
    cache.markMissing(QStringLiteral("u1/patients/a.json"), 60s);
    advance(after);
    EXPECT_EQ(cache.isKnownMissing(QStringLiteral("u1/patients/a.json")), missing) << after.count() << " s later";
    now = start;
  }
  // Once its time has passed the entry is gone, even if the clock goes back.
  cache.markMissing(QStringLiteral("p"), 10s);
  advance(11s);
  EXPECT_FALSE(cache.isKnownMissing(QStringLiteral("p")));
  // The clock now stands 6 s after the mark, inside the 10 s. Comparing times alone would bring
  // the entry back, so the lookup at 11 s must have removed it.
  advance(-5s);
  EXPECT_FALSE(cache.isKnownMissing(QStringLiteral("p")));
}

TEST_F(StorageMissCacheTest, MarkingAgainReplacesTheTimeAndClearForgetsEverything) {
  cache.markMissing(QStringLiteral("a"), 300s);
  // The later, shorter time wins: at 20 s the entry is gone, though the first mark would have
  // lasted until 300 s.
  cache.markMissing(QStringLiteral("a"), 10s);
  cache.markMissing(QStringLiteral("b"), 300s);
  advance(20s);
  EXPECT_FALSE(cache.isKnownMissing(QStringLiteral("a")));
  EXPECT_TRUE(cache.isKnownMissing(QStringLiteral("b")));
  EXPECT_FALSE(cache.isKnownMissing(QStringLiteral("c")));
  cache.clear();
  EXPECT_FALSE(cache.isKnownMissing(QStringLiteral("b")));
}

TEST_F(FetchJsonOrNullTest, ReferenceShortcutsKeyByFullPathWithSixtySecondsByDefault) {
  StorageMissCacheRef::markMissing(ref("/u1//patients/a.json"));
  StorageMissCacheRef::markMissing(ref("u1/patients/b.json"), 300s);
  advance(59s);
  EXPECT_TRUE(cache.isKnownMissing(QStringLiteral("u1/patients/a.json")));
  EXPECT_TRUE(StorageMissCacheRef::isKnownMissing(ref("u1/patients/a.json")));
  // Now 61 s after both marks: a.json with the default 60 s has run out, b.json with 300 s has
  // not.
  advance(2s);
  EXPECT_FALSE(StorageMissCacheRef::isKnownMissing(ref("u1/patients/a.json")));
  EXPECT_TRUE(StorageMissCacheRef::isKnownMissing(ref("u1/patients/b.json")));
}

TEST_F(FetchJsonOrNullTest, AMissingObjectIsRememberedForThreeHundredSecondsByDefault) {
  EXPECT_EQ(fetch("u1/patients/rec.json"), std::nullopt);
  EXPECT_EQ(env.requestCount("GET"), 1);

  advance(299s);
  EXPECT_EQ(fetch("u1/patients/rec.json"), std::nullopt);
  EXPECT_EQ(env.requestCount("GET"), 1);  // not asked again

  // Once the time has passed the object is asked for again, and found.
  env.fake.putObject(env.bucket(), "u1/patients/rec.json", R"({"journalSent": "Uploaded"})");
  // This makes 301 s since the first fetch. The cached answer at 299 s must not have renewed the
  // entry, or it would still hide the new object.
  advance(2s);
  EXPECT_EQ(fetch("u1/patients/rec.json"), (QVariantMap{{"journalSent", "Uploaded"}}));
  EXPECT_EQ(env.requestCount("GET"), 2);
}

TEST_F(FetchJsonOrNullTest, TheCallerChoosesTheMissTimeAndClearEndsIt) {
  EXPECT_EQ(fetch("u1/patients/x.json", 60s), std::nullopt);
  advance(61s);
  EXPECT_FALSE(StorageMissCacheRef::isKnownMissing(ref("u1/patients/x.json")));

  EXPECT_EQ(fetch("u1/patients/x.json"), std::nullopt);
  cache.clear();
  EXPECT_EQ(fetch("u1/patients/x.json"), std::nullopt);
  // Each of the three fetches reached the server: the second because 61 s had passed on a 60 s
  // entry, the third because the cache was cleared.
  EXPECT_EQ(env.requestCount("GET"), 3);
}

TEST_F(FetchJsonOrNullTest, OnlyAMissingObjectBecomesNone) {
  // Valid JSON that is not an object gives TypeError. Text cut short and a byte that is not valid
  // UTF-8 give FormatError. The body of big.json is 70009 bytes, over the 65536 that fetch allows,
  // so it fails in the download before any parsing.
  env.fake.putObject(env.bucket(), "list.json", "[1, 2]");
  env.fake.putObject(env.bucket(), "number.json", "5");
  env.fake.putObject(env.bucket(), "broken.json", "{\"a\":");
  env.fake.putObject(env.bucket(), "latin1.json", "{\"a\": \"\xe5\"}");
  env.fake.putObject(env.bucket(), "big.json", "{\"a\": \"" + QByteArray(70000, 'x') + "\"}");
  env.fake.putObject(env.bucket(), "denied.json", "{}");
  env.fake.failObject(env.bucket(), "denied.json", 403);

  EXPECT_THROW(fetch("list.json"), TypeError);
  EXPECT_THROW(fetch("number.json"), TypeError);
  EXPECT_THROW(fetch("broken.json"), FormatError);
  EXPECT_THROW(fetch("latin1.json"), FormatError);
  EXPECT_THROW(fetch("big.json"), StorageClientException);
  try {
    fetch("denied.json");
    ADD_FAILURE() << "a refused read gave a value";
  } catch (const StorageClientException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("unauthorized"));
  }
  // None of those failures counts as missing.
  for (const char* path : {"list.json", "broken.json", "big.json", "denied.json"})
    EXPECT_FALSE(cache.isKnownMissing(QString::fromLatin1(path))) << path;
}

}  // namespace storage_miss_cache_test
