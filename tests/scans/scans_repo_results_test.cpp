// Reading the recognition results that the backend writes to "extractedText": the owner's live
// list and the wait for one upload's result, against the document-database emulator.
#include <gtest/gtest.h>

#include "cloud/firestore/fs_paths.h"
#include "scans/scans_repo.h"
#include "support/emulator_client_fixture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scans_repo_results_test {

using namespace std::chrono_literals;

namespace {

class ScansRepoResults : public EmulatorClientFixture {
 protected:
  std::unique_ptr<ScansRepo> repo(std::optional<QString> uid = QStringLiteral("u1")) {
    ScansRepo::Options options;
    options.db = db.get();
    options.currentUid = [uid] { return uid; };
    options.timers = waitTimers.factory();
    return std::make_unique<ScansRepo>(std::move(options));
  }

  // A result as the backend writes it.
  void writeResult(const QString& id, const QString& owner, std::optional<int> detectedHour, const QString& file) {
    DocMap metadata{{"ownerUid", owner}};
    if (detectedHour) {
      metadata.insert("detectedAt", QDateTime(QDate(2025, 3, 7), QTime(*detectedHour, 0), Qt::UTC));
    }
    runTask(FsPaths::extractedText(*db).doc(id).set(DocMap{{"file", file}, {"text", id}, {"metadata", metadata}}));
  }

  static QStringList ids(const ScannedDocumentList& documents) {
    QStringList out;
    for (const ScannedDocumentRef& d : documents) out.append(d->id);
    return out;
  }

  FakeTimers waitTimers;
};

}  // namespace

TEST_F(ScansRepoResults, OwnerWatchListsOnlyTheOwnersDetectedResultsNewestFirst) {
  writeResult("old", "u1", 8, "gs://b/1.jpg");
  writeResult("new", "u1", 10, "gs://b/2.jpg");
  writeResult("theirs", "u2", 11, "gs://b/3.jpg");
  writeResult("undetected", "u1", std::nullopt, "gs://b/4.jpg");

  EXPECT_EQ(repo(std::nullopt)->watchOcrForCurrentOwner(), std::nullopt);
  const std::unique_ptr<ScansRepo> r = repo();
  std::optional<Stream<ScannedDocumentList>> watch = r->watchOcrForCurrentOwner();
  ASSERT_TRUE(watch.has_value());
  QList<QStringList> seen;
  Subscription sub = watch->listen([&](const ScannedDocumentList& documents) { seen.append(ids(documents)); },
                                   [](std::exception_ptr) { ADD_FAILURE() << "watch failed"; }, {});
  ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty(); }));
  EXPECT_EQ(seen.last(), (QStringList{"new", "old"}));

  writeResult("later", "u1", 12, "gs://b/5.jpg");
  ASSERT_TRUE(spinUntil([&] { return seen.last().size() == 3; }));
  EXPECT_EQ(seen.last(), (QStringList{"later", "new", "old"}));
}

TEST_F(ScansRepoResults, WaitForOneUploadTakesAnExistingResultAtOnce) {
  writeResult("r1", "u1", 9, "gs://b/x.jpg");
  const ScannedDocumentRef document = runTask(repo()->waitForOcrForFile("gs://b/x.jpg"));
  EXPECT_EQ(document->id, "r1");
  EXPECT_EQ(document->text(), "r1");
}

// One fake clock drives the asks and the limit; it moves a second at a time, and only while no ask
// is out, so that every ask reads the database as it stood at its time.
TEST_F(ScansRepoResults, WaitForOneUploadSeesAResultWrittenUpToTheLimitAndTimesOutAt45Seconds) {
  struct Outcome {
    bool done = false;
    ScannedDocumentRef document;
    QString error;
  };
  const auto start = [](ScansRepo& r, QString uri, std::shared_ptr<Outcome> o) -> Task<void> {
    try {
      o->document = co_await r.waitForOcrForFile(uri);
    } catch (const AppException& e) {
      o->error = QString::fromUtf8(e.what());
    }
    o->done = true;
  };
  struct Case {
    std::optional<int> writtenAt;  // seconds; none: never
    int seenAt;                    // seconds on the clock when the wait ends
  };
  const Case cases[] = {{1, 3}, {31, 33}, {44, 45}, {std::nullopt, 45}};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writtenAt ? c.writtenAt.value() : -1);
    const QString uri = QStringLiteral("gs://b/wait-%1.jpg").arg(++row);
    FakeTimers clock;
    ScansRepo::Options options;
    options.db = db.get();
    options.currentUid = [] { return std::optional<QString>(QStringLiteral("u1")); };
    options.timers = clock.factory();
    options.monotonicNow = [&clock] { return clock.now(); };
    ScansRepo r(std::move(options));

    auto outcome = std::make_shared<Outcome>();
    detach(start(r, uri, outcome), "test wait");
    for (int second = 1;; ++second) {
      ASSERT_TRUE(spinUntil([&] { return outcome->done || clock.activeCount() == 1; }));
      if (outcome->done) break;
      ASSERT_LE(second, 46);
      clock.advance(1s);
      if (c.writtenAt == second) writeResult(QStringLiteral("r%1").arg(row), "u1", 9, uri);
    }
    EXPECT_EQ(clock.now(), std::chrono::seconds(c.seenAt));
    if (c.writtenAt) {
      ASSERT_TRUE(outcome->document) << outcome->error.toStdString();
      EXPECT_EQ(outcome->document->id, QStringLiteral("r%1").arg(row));
    } else {
      EXPECT_EQ(outcome->error, "TimeoutException: OCR timed out");
    }
  }
}

}  // namespace scans_repo_results_test
