// The repository over the document database's REST interface: the owner's results polled every
// 15 s and at once after a pending scan is written, and the wait for one result that asks every
// 3 s, against the document-database emulator on a fake clock.
#include <gtest/gtest.h>

#include "scans/scans_repo.h"
#include "support/emulator_client_fixture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scans_repo_rest_test {

using namespace std::chrono_literals;

namespace {

class ScansRepoRest : public EmulatorClientFixture {
 protected:
  std::unique_ptr<ScansRepo> repo(FakeTimers& clock, std::function<std::chrono::milliseconds()> monotonicNow = {}) {
    ScansRepo::Options options;
    options.useCloudSdk = [] { return false; };
    options.rest = rest.get();
    options.currentUid = [] { return std::optional<QString>(QStringLiteral("u1")); };
    options.timers = clock.factory();
    options.monotonicNow = monotonicNow ? std::move(monotonicNow) : [&clock] { return clock.now(); };
    return std::make_unique<ScansRepo>(std::move(options));
  }

  // A result as the backend writes it, through the owner's client (no write event reaches `rest`).
  void writeResult(const QString& id, const QString& owner, std::optional<int> detectedHour, const QString& file) {
    DocMap metadata{{"ownerUid", owner}};
    if (detectedHour) {
      metadata.insert("detectedAt", QDateTime(QDate(2025, 3, 7), QTime(*detectedHour, 0), Qt::UTC));
    }
    runTask(this->owner->setDocument("extractedText/" + id, DocMap{{"file", file}, {"text", id}, {"metadata", metadata}}));
  }

  static QStringList ids(const ScannedDocumentList& documents) {
    QStringList out;
    for (const ScannedDocumentRef& d : documents) out.append(d->id);
    return out;
  }
};

struct WaitOutcome {
  bool done = false;
  ScannedDocumentRef document;
  QString error;
};

Task<void> waitInto(ScansRepo& repo, QString uri, std::shared_ptr<WaitOutcome> outcome) {
  try {
    outcome->document = co_await repo.waitForOcrForFile(uri);
  } catch (const AppException& e) {
    outcome->error = QString::fromUtf8(e.what());
  }
  outcome->done = true;
}

}  // namespace

TEST_F(ScansRepoRest, OwnerWatchPollsEvery15SecondsAndAfterAPendingScanIsWritten) {
  writeResult("old", "u1", 8, "gs://b/1.jpg");
  writeResult("new", "u1", 10, "gs://b/2.jpg");
  writeResult("theirs", "u2", 11, "gs://b/3.jpg");
  writeResult("undetected", "u1", std::nullopt, "gs://b/4.jpg");

  FakeTimers clock;
  const std::unique_ptr<ScansRepo> r = repo(clock);
  QList<QStringList> seen;
  Subscription sub = r->watchOcrForOwner("u1").listen(
      [&](const ScannedDocumentList& documents) { seen.append(ids(documents)); },
      [](std::exception_ptr e) { ADD_FAILURE() << describeError(e).toStdString(); }, {});
  ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty(); }));
  EXPECT_EQ(seen.last(), (QStringList{"new", "old"}));

  // Writing a pending scan through the same client fetches again without waiting for the timer.
  writeResult("later", "u1", 12, "gs://b/5.jpg");
  runTask(r->createPendingScan("gs://b/5.jpg", "2025-03-07T12:00:00.000", "u1"));
  ASSERT_TRUE(spinUntil([&] { return seen.last().size() == 3; }));
  EXPECT_EQ(seen.last(), (QStringList{"later", "new", "old"}));
  const std::optional<DocMap> pending = runTask(owner->getDocument("users/u1/scans/2025-03-07T12:00:00.000"));
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->value("file"), DocValue("gs://b/5.jpg"));
  EXPECT_EQ(pending->value("ocrStatus"), DocValue("pending"));
  EXPECT_TRUE(pending->value("uploadedAt").isTimestamp());

  // A change made elsewhere comes with the poll at 15 s, not before.
  writeResult("latest", "u1", 13, "gs://b/6.jpg");
  clock.advance(14'999ms);
  EXPECT_TRUE(holdsFor(300, [&] { return seen.last().size() == 3; }));
  clock.advance(1ms);
  ASSERT_TRUE(spinUntil([&] { return seen.last().size() == 4; }));
  EXPECT_EQ(seen.last().front(), "latest");
}

TEST_F(ScansRepoRest, WaitForOneResultAsksEvery3SecondsWhileTheNextAskFallsWithin45Seconds) {
  struct Case {
    const char* name;
    std::chrono::milliseconds askTakes;  // on the stopwatch, per ask
    int resultBeforeAsk;                 // 0: never
    int asks;
    std::chrono::milliseconds waited;  // on the fake timers
  };
  const Case cases[] = {
      {"there at the first ask", 0ms, 1, 1, 0s},
      {"there at the fifth ask", 0ms, 5, 5, 12s},
      {"there at the last ask, at 45 s", 0ms, 16, 16, 45s},
      {"never: asks at 0, 3, ... 45 s", 0ms, 0, 16, 45s},
      {"asks of 1 s count on the stopwatch", 1s, 0, 12, 33s},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString uri = QStringLiteral("gs://b/wait-%1.jpg").arg(++row);
    FakeTimers clock;
    const int before = requests;
    const std::unique_ptr<ScansRepo> r =
        repo(clock, [&] { return clock.now() + c.askTakes * (requests - before); });
    if (c.resultBeforeAsk == 1) writeResult(QStringLiteral("r%1").arg(row), "u1", 9, uri);

    auto outcome = std::make_shared<WaitOutcome>();
    detach(waitInto(*r, uri, outcome), "test wait");
    for (;;) {
      ASSERT_TRUE(spinUntil([&] { return outcome->done || clock.activeCount() == 1; }));
      if (outcome->done) break;
      if (c.resultBeforeAsk == requests - before + 1) writeResult(QStringLiteral("r%1").arg(row), "u1", 9, uri);
      clock.advance(3s);
    }
    EXPECT_EQ(requests - before, c.asks);
    EXPECT_EQ(clock.now(), c.waited);
    if (c.resultBeforeAsk > 0) {
      ASSERT_TRUE(outcome->document) << outcome->error.toStdString();
      EXPECT_EQ(outcome->document->id, QStringLiteral("r%1").arg(row));
    } else {
      EXPECT_EQ(outcome->error, "TimeoutException: OCR timed out");
    }
  }
}

}  // namespace scans_repo_rest_test
