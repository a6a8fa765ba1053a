// Journal delivery: the request body and its frame against a loopback peer, the entry id of the
// answer, and the receipts in the document-database emulator.
#include <gtest/gtest.h>

#include "base/errors/repo_failure.h"
#include "base/time/app_clock.h"
#include "journal_bridge_fixture.h"
#include "schedule/journal_delivery_repo.h"
#include "support/emulator_client_fixture.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace journal_delivery_repo_test {

namespace {

// GoogleTest builds a new fixture object for each test, so the peer's requests, its queue and the
// refresh count start empty every time.
struct JournalDeliveryTest : ::testing::Test {
  JournalBridgePeer peer;
  std::optional<QString> uid = QStringLiteral("u1");

  // The repo borrows the client by raw pointer and reads `uid` through `this` when it needs it, so
  // it must not outlive the fixture. The null last argument is where the receipt tests below pass
  // their database; nothing here writes a receipt.
  JournalDeliveryRepo repo() {
    return JournalDeliveryRepo({peer.http.get(), [this] { return uid; }, peer.service("entry"), nullptr});
  }
};

}  // namespace

// One handler gives the same answer to all three calls, which differ in the link id (null, text,
// number) and in whether a journal user is given. The bodies are compared as text, so a change in
// key order fails here too.
TEST_F(JournalDeliveryTest, TheBodyGoesInItsKeyOrder) {
  peer.server.setHandler([](const RecordedRequest&) { return ScriptedResponse::json(200, R"({"id":4711})"); });
  auto r = repo();
  // Starts before the first call, so that whatever the calls log can be searched at the end.
  LogCapture log;
  const JournalEntryResult sent = runTask(r.createJournalEntry(nullptr, QStringLiteral("\n Summary of the visit \n"),
                                                               std::nullopt));
  // A given journal user takes the place of the signed-in one: `t9` is sent, not `u1`.
  runTask(r.createJournalEntry("p7", QStringLiteral("T"), QStringLiteral("t9")));
  // A numeric link id stays a number in the body, 42 without quotes.
  runTask(r.createJournalEntry(42, QStringLiteral("T"), std::nullopt));

  EXPECT_EQ(sent.statusCode, 200);
  EXPECT_EQ(sent.body, R"({"id":4711})");
  // An assertion rather than an expectation, since the lines below index up to the third request.
  ASSERT_EQ(peer.server.requests().size(), 3);
  const RecordedRequest& first = peer.server.requests()[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.target, "/entry");
  EXPECT_EQ(first.header("content-type"), "application/json");
  EXPECT_EQ(first.header("authorization"), "Bearer id-token");
  // No link id gives null; no journal user gives the signed-in uid; the text is not trimmed.
  EXPECT_EQ(first.body, R"({"patientId":null,"userId":"u1","text":"\n Summary of the visit \n"})");
  EXPECT_EQ(peer.server.requests()[1].body, R"({"patientId":"p7","userId":"t9","text":"T"})");
  EXPECT_EQ(peer.server.requests()[2].body, R"({"patientId":42,"userId":"u1","text":"T"})");
  EXPECT_FALSE(log.messages().join('\n').contains("Summary")) << "no summary in the log";
}

// A 500 comes back as an ordinary result with its status and body, so the caller has to look at
// the status. A 403 that remains after a token refresh is thrown instead.
TEST_F(JournalDeliveryTest, AnyStatusIsHandedBackAndARefusalFails) {
  auto r = repo();
  peer.server.enqueue(ScriptedResponse{500, "journal down"});
  const JournalEntryResult failed = runTask(r.createJournalEntry("p1", "T", std::nullopt));
  EXPECT_EQ(failed.statusCode, 500);
  EXPECT_EQ(failed.body, "journal down");

  // Two answers are needed because the client sends the request again with a refreshed token after
  // the first 403.
  peer.server.enqueue(ScriptedResponse{403, "secret answer"});
  peer.server.enqueue(ScriptedResponse{403, "secret answer"});
  LogCapture log;
  // The outer failure names the operation and the refusal is its cause, so the two are unwrapped
  // one after the other. `as` gives no value for another type, hence an assertion before each use.
  const auto failure = as<RepoFailure>(errorOf([&] { runTask(r.createJournalEntry("p1", "T", std::nullopt)); }));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->operation(), "journalDelivery.createJournalEntry");
  const auto refusal = as<AuthRejectedException>(failure->cause());
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->statusCode(), 403);
  // Counted over the whole test: the 500 caused no refresh, the first 403 caused one, and the
  // second 403 ended the attempt.
  EXPECT_EQ(peer.refreshes, 1);
  EXPECT_FALSE(log.messages().join('\n').contains("secret answer"));
}

// `id` wins over `entryId`, a null value lets the next key be tried, and a number becomes text. An
// array, text that is not JSON and an empty body give no id rather than an error.
TEST(JournalDeliveryEntryId, FromTheAnswerBody) {
  const struct {
    const char* body;
    std::optional<QString> id;
  } cases[] = {
      {R"({"id":4711})", QStringLiteral("4711")},
      {R"({"id":"e-1","entryId":"e-2"})", QStringLiteral("e-1")},
      {R"({"entryId":"e-2"})", QStringLiteral("e-2")},
      {R"({"id":null,"journalEntryId":"j-3"})", QStringLiteral("j-3")},
      {R"({"id":null,"entryId":null,"journalEntryId":99})", QStringLiteral("99")},
      {R"({"ok":true})", std::nullopt},
      {R"([{"id":1}])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(JournalDeliveryRepo::tolbekEntryIdFromResponse(c.body), c.id) << c.body;
}

// Receipts in the document-database emulator.
class JournalReceiptTest : public EmulatorClientFixture {
 protected:
  // The clock override is static and would carry over into later tests, so it is cleared even for
  // tests that never set it.
  void TearDown() override {
    AppClock::setPreciseNowForTesting({});
    EmulatorClientFixture::TearDown();
  }
  JournalDeliveryRepo repo() {
    return JournalDeliveryRepo({http.get(), [this] { return uid; }, QUrl("http://127.0.0.1:1/unused"), db.get()});
  }
  // A missing document reads as an empty map, which is how the tests below see that nothing was
  // written.
  DocMap stored(const QString& path) { return runTask(owner->getDocument(path)).value_or(DocMap()); }

  std::optional<QString> uid = QStringLiteral("u1");
};

TEST_F(JournalReceiptTest, AReceiptIsWrittenWholeAndReplacedWhole) {
  // The clock gives milliseconds 512 and a further 345 microseconds, which the receipt joins as
  // `.512345`. It is local time, so the text carries no zone.
  AppClock::setPreciseNowForTesting(
      [] { return PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22, 512), Qt::LocalTime), 345); });
  auto r = repo();
  EXPECT_TRUE(runTask(r.writeCurrentUserDeliveryReceipt(200, QStringLiteral("recording_20240501_140000"),
                                                        QStringLiteral(R"({"id":4711})"))));
  const QString path = "clinics/u1/journalDeliveries/recording_20240501_140000";
  DocMap receipt = stored(path);
  EXPECT_EQ(receipt.value("recordingId"), DocValue("recording_20240501_140000"));
  EXPECT_EQ(receipt.value("httpStatus"), DocValue(200));
  EXPECT_EQ(receipt.value("deliveredAtClient"), DocValue("2024-05-01T14:03:22.512345"));
  EXPECT_EQ(receipt.value("actorUid"), DocValue("u1"));
  EXPECT_EQ(receipt.value("tolbekEntryId"), DocValue("4711"));
  ASSERT_TRUE(receipt.value("deliveredAtServer").isTimestamp()) << "set by the server";
  // Measured against the real clock, since the fixed one above has no say in the server's time;
  // ten minutes leave room for a slow run.
  EXPECT_LT(std::abs(receipt.value("deliveredAtServer").toDateTime().secsTo(QDateTime::currentDateTimeUtc())), 600);

  // A second delivery replaces the first: no entry id in a body that is not JSON.
  runTask(r.writeDeliveryReceipt(201, QStringLiteral("recording_20240501_140000"), QStringLiteral("ok"),
                                 QStringLiteral("u1")));
  receipt = stored(path);
  EXPECT_EQ(receipt.value("httpStatus"), DocValue(201));
  EXPECT_FALSE(receipt.contains("tolbekEntryId"));
  // Five fields are left without the entry id. A merge would have kept the old `4711` and made
  // six.
  EXPECT_EQ(receipt.size(), 5);
}

// The two cases end differently: without a user the call returns false, while an unusable
// recording id throws.
TEST_F(JournalReceiptTest, SignedOutOrABadRecordingIdWritesNothing) {
  uid.reset();
  auto r = repo();
  EXPECT_FALSE(runTask(r.writeCurrentUserDeliveryReceipt(200, QStringLiteral("rec1"), QStringLiteral("{}"))));
  EXPECT_TRUE(stored("clinics/u1/journalDeliveries/rec1").isEmpty());

  // The id becomes the last part of the document path, so a slash would add a level and an empty
  // id would leave no name; Firestore reserves the other two forms.
  for (const char* id : {"a/b", "", "..", "__x__"}) {
    SCOPED_TRACE(id);
    const auto failure = as<RepoFailure>(errorOf([&] {
      runTask(r.writeDeliveryReceipt(200, QString::fromLatin1(id), QStringLiteral("{}"), QStringLiteral("u1")));
    }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->operation(), "journalDelivery.writeReceipt");
  }
  EXPECT_TRUE(stored("clinics/u1/journalDeliveries/a").isEmpty());
}

}  // namespace journal_delivery_repo_test
