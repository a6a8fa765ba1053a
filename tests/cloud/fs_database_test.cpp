/*
 * Exercises the Firestore layer from building references up to live snapshots. Tests on the
 * fixture talk to an emulator: they write through the database, run each asynchronous call with
 * runTask and compare what a later read returns. Listener tests collect events in vectors and wait
 * with spinUntil until the expected number has come in, so each step must settle before the next
 * write. Two tests need no emulator: one only builds paths, the other scripts a silent peer on a
 * loopback server.
 */
#include <gtest/gtest.h>

#include "base/errors/argument_error.h"
#include "cloud/firestore/firestore_path.h"
#include "cloud/http/authed_http.h"
#include "cloud/firestore/fs_database.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/firestore_emulator.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace fs_database_test {

using namespace std::chrono_literals;

namespace {

// Dereferences the parsed result unchecked, so the text must be valid RFC 3339. Digits down to the
// microsecond count in the query test.
PreciseDateTime at(const char* text) {
  return *PreciseDateTime::fromIsoString(QString::fromUtf8(text), PreciseDateTime::TextForm::Rfc3339);
}

// Keeps the order of the snapshot, so comparing the result checks sorting as well as membership.
std::vector<QString> idsOf(const FsQuerySnapshot& s) {
  std::vector<QString> out;
  for (const auto& d : s.docs) out.push_back(d.id());
  return out;
}

// Members are destroyed in reverse order of declaration: the database goes before the client it
// points to, and both go before the emulator and the timers. Keep that order when adding fields.
class FsDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FAIL returns from SetUp at once; gtest then skips the test body but still runs TearDown,
    // with emulator null.
    if (auto why = FirestoreEmulator::missingReason()) FAIL() << why->toStdString();
    emulator = std::make_unique<FirestoreEmulator>();
    rest = emulator->makeClient();
    db = std::make_unique<FsDatabase>(FsDatabase::Options{rest.get(), 30s, timers.factory()});
  }
  void TearDown() override {
    if (emulator) runTask(emulator->reset());
  }

  FakeTimers timers;  // never advanced: snapshots refresh only through write events
  std::unique_ptr<FirestoreEmulator> emulator;
  std::unique_ptr<FirestoreRestClient> rest;
  std::unique_ptr<FsDatabase> db;
};

}  // namespace

TEST(FsDatabaseRefs, ReferencesAreBuiltOneCheckedSegmentAtATime) {
  // No get, set or listen is run on this database, so the test needs no server.
  FsDatabase db(FsDatabase::Options{&FirestoreRestClient::instance(), 15s, {}});
  // A dot inside an id is accepted, while "." and ".." as whole ids are refused further down.
  const FsDocumentRef booking = db.collection("clinics").doc("c1").collection("bookings").doc("b.1");
  EXPECT_EQ(booking.path(), "clinics/c1/bookings/b.1");
  EXPECT_EQ(booking.id(), "b.1");
  EXPECT_EQ(booking.parent().path(), "clinics/c1/bookings");
  EXPECT_EQ(booking.parent().parent()->path(), "clinics/c1");
  // A top-level collection has no document above it, so both its parent and the query's parentPath
  // are empty optionals, not empty strings.
  EXPECT_FALSE(db.collection("jobs").parent().has_value());
  EXPECT_EQ(db.collection("jobs").restQuery().parentPath, std::nullopt);
  EXPECT_EQ(booking.parent().restQuery().parentPath, QStringLiteral("clinics/c1"));
  EXPECT_EQ(booking.parent().restQuery().collectionId, "bookings");

  // Without an argument doc() makes up a 20-character id locally; a second call gives another one.
  const FsDocumentRef fresh = db.collection("users").doc();
  EXPECT_EQ(fresh.id().size(), 20);
  EXPECT_NE(fresh.id(), db.collection("users").doc().id());

  // "a/b" and "../users" would span two segments, and names of the form __name__ are reserved by
  // Firestore. Every text must fail at all three places that take a segment.
  for (const char* text : {"", ".", "..", "a/b", "__name__", "../users"}) {
    const QString bad = QString::fromUtf8(text);
    SCOPED_TRACE(text);
    EXPECT_THROW(db.collection(bad), InvalidFirestorePathException);
    EXPECT_THROW(db.collection("users").doc(bad), InvalidFirestorePathException);
    EXPECT_THROW(fresh.collection(bad), InvalidFirestorePathException);
  }
}

TEST_F(FsDatabaseTest, SetGetMergeAddAndRemove) {
  auto user = db->collection("users").doc("u1");
  // Reading an absent document is no error: it gives a snapshot whose exists() is false and whose
  // data is empty.
  EXPECT_FALSE(runTask(user.get()).exists());
  EXPECT_TRUE(runTask(user.get()).data().isEmpty());

  runTask(user.set(DocMap{{"planMode", "free"}, {"dizoduRorari", DocMap{{"sendTranscriptsToEmail", true}, {"deliveryEmail", "a@b"}}}}));
  // The merge reaches into nested maps: deliveryEmail changes to "c@d" while its sibling
  // sendTranscriptsToEmail and the top-level planMode stay. The time is chosen by the server, so
  // only its type can be checked below.
  runTask(user.set(DocMap{{"dizoduRorari", DocMap{{"deliveryEmail", "c@d"}}}, {"lastSignIn", FsFieldValue::serverTimestamp()}},
                   /*merge=*/true));
  const FsDocumentSnapshot snap = runTask(user.get());
  ASSERT_TRUE(snap.exists());
  EXPECT_EQ(snap.id(), "u1");
  EXPECT_EQ(snap.get("planMode"), DocValue("free"));
  EXPECT_EQ(snap.get("dizoduRorari"), DocValue(DocMap{{"sendTranscriptsToEmail", true}, {"deliveryEmail", "c@d"}}));
  EXPECT_TRUE(snap.get("lastSignIn").isTimestamp()) << "the server filled in its time";

  // Without merge the whole document is replaced: planMode, dizoduRorari and lastSignIn are gone
  // afterwards.
  runTask(user.set(DocMap{{"only", 1}}));
  // The extra parentheses keep the preprocessor from splitting the braced value at its comma.
  EXPECT_EQ(runTask(user.get()).data(), (DocMap{{"only", 1}}));

  // The id is generated, so only the parent path can be compared.
  const FsDocumentRef added = runTask(db->collection("users").doc("u1").collection("savedReports").add(DocMap{{"n", 1}}));
  EXPECT_EQ(added.parent().path(), "users/u1/savedReports");
  EXPECT_EQ(runTask(added.get()).data(), (DocMap{{"n", 1}}));

  runTask(user.remove());
  EXPECT_FALSE(runTask(user.get()).exists());
  EXPECT_TRUE(runTask(added.get()).exists()) << "removing a document leaves its sub-collections";
}

TEST_F(FsDatabaseTest, QueriesFilterOrderAndLimit) {
  auto bookings = db->collection("clinics").doc("c1").collection("bookings");
  struct Row {
    const char* id;
    bool active;
    const char* start;
  };
  // The rows sit around the edges of 5 March: "a" an hour before it, "e" exactly on its excluded
  // end, "c" inside but inactive, and "d" one microsecond past ten.
  for (const Row& r : {Row{"a", true, "2024-03-04T23:00:00Z"}, Row{"b", true, "2024-03-05T08:00:00Z"},
                       Row{"c", false, "2024-03-05T09:00:00Z"}, Row{"d", true, "2024-03-05T10:00:00.000001Z"},
                       Row{"e", true, "2024-03-06T00:00:00Z"}})
    runTask(bookings.doc(r.id).set(DocMap{{"active", r.active}, {"start", at(r.start)}}));

  // Half-open window: the start belongs to the day, the end does not, so "e" falls to the next
  // day. Conditions go into a new query and leave bookings unfiltered, which is why "a" can turn
  // up again below.
  const auto day = bookings.whereEqualTo("active", true)
                       .where("start", FsFilterOp::GreaterThanOrEqual, at("2024-03-05T00:00:00Z"))
                       .where("start", FsFilterOp::LessThan, at("2024-03-06T00:00:00Z"));
  EXPECT_EQ(idsOf(runTask(day.get())), (std::vector<QString>{"b", "d"}));
  EXPECT_EQ(idsOf(runTask(day.orderBy("start", true).limit(1).get())), (std::vector<QString>{"d"}));
  // Only its single microsecond puts "d" above the bound; a time cut to milliseconds would equal
  // 10:00:00 and drop out.
  EXPECT_EQ(idsOf(runTask(bookings.where("start", FsFilterOp::GreaterThan, at("2024-03-05T10:00:00Z")).get())),
            (std::vector<QString>{"d", "e"}));
  // The bound is inclusive: "b" starts at exactly 08:00.
  EXPECT_EQ(idsOf(runTask(bookings.where("start", FsFilterOp::LessThanOrEqual, at("2024-03-05T08:00:00Z")).get())),
            (std::vector<QString>{"a", "b"}));
  const auto snap = runTask(bookings.orderBy("start").limit(2).get());
  ASSERT_EQ(snap.size(), 2);
  EXPECT_EQ(snap.docs[1].path(), "clinics/c1/bookings/b");
  EXPECT_EQ(snap.docs[1].get("start"), DocValue(at("2024-03-05T08:00:00Z")));
}

TEST_F(FsDatabaseTest, PagesContinueAfterTheirLastDocumentEvenAcrossEqualValues) {
  auto jobs = db->collection("jobs");
  // b1 and b2 share a time: the name breaks the tie, so a page boundary between them loses none.
  struct Row {
    const char* id;
    const char* owner;
    const char* created;
  };
  // "x" belongs to another owner and lies between "c" and "d" in time, so it would show up in the
  // pages if the owner filter were lost.
  for (const Row& r : {Row{"a", "u1", "2024-03-01T10:00:00Z"}, Row{"b1", "u1", "2024-03-02T10:00:00Z"},
                       Row{"b2", "u1", "2024-03-02T10:00:00Z"}, Row{"c", "u1", "2024-03-03T10:00:00Z"},
                       Row{"x", "u2", "2024-03-04T10:00:00Z"}, Row{"d", "u1", "2024-03-05T10:00:00Z"}})
    runTask(jobs.doc(r.id).set(DocMap{{"user_id", r.owner}, {"created_at", at(r.created)}}));

  const FsQuery newest = jobs.whereEqualTo("user_id", "u1").orderBy("created_at", true).limit(2);
  std::vector<QString> seen;
  FsQuerySnapshot page = runTask(newest.get());
  // Pages come as d,c then b2,b1 then a, and the empty fourth ends the loop. The cap of five
  // rounds stops a cursor that does not advance from looping forever.
  for (int i = 0; i < 5 && !page.isEmpty(); ++i) {
    for (const auto& d : idsOf(page)) seen.push_back(d);
    // Each cursor is put on the original query, not on the previous page's. The name order follows
    // the descending time, hence b2 before b1.
    page = runTask(newest.startAfter(page.docs.back()).get());
  }
  EXPECT_EQ(seen, (std::vector<QString>{"d", "c", "b2", "b1", "a"}));

  // Ascending order, and the same cursor twice adds the name order once.
  const FsQuery oldest = jobs.whereEqualTo("user_id", "u1").orderBy("created_at");
  const FsDocumentSnapshot b1 = runTask(jobs.doc("b1").get());
  // The first cursor adds the name as second sort key after created_at; the second finds it there,
  // so the count stays two. b2 has the same time as b1 but a later name, so it comes first.
  const FsQuery twice = oldest.startAfter(b1).startAfter(b1);
  EXPECT_EQ(twice.restQuery().orderBy.size(), 2u);
  EXPECT_EQ(idsOf(runTask(twice.get())), (std::vector<QString>{"b2", "c", "d"}));

  // An absent document has no created_at to continue from, so building the cursor throws before
  // any request is run.
  const FsDocumentSnapshot bare = runTask(db->collection("other").doc("none").get());
  EXPECT_THROW(oldest.startAfter(bare), ArgumentError);
}

TEST_F(FsDatabaseTest, BatchCommitsAllWritesOrNone) {
  auto users = db->collection("users");
  runTask(users.doc("gone").set(DocMap{{"x", 1}}));
  runTask(users.doc("kept").set(DocMap{{"a", 1}, {"b", 1}}));
  std::vector<QString> events;
  // Listening starts after the two preparing writes, so the events counted below are those of the
  // batch alone.
  auto sub = rest->writeEventsFor("users/").listen([&](const QString& p) { events.push_back(p); });

  auto batch = db->batch();
  // The merge changes b and keeps a, giving {a: 1, b: 2}.
  batch.set(users.doc("new"), DocMap{{"at", FsFieldValue::serverTimestamp()}})
      .set(users.doc("kept"), DocMap{{"b", 2}}, /*merge=*/true)
      .remove(users.doc("gone"));
  runTask(batch.commit());
  EXPECT_TRUE(runTask(users.doc("new").get()).get("at").isTimestamp());
  EXPECT_EQ(runTask(users.doc("kept").get()).data(), (DocMap{{"a", 1}, {"b", 2}}));
  EXPECT_FALSE(runTask(users.doc("gone").get()).exists());
  // Waits for the events instead of assuming they are in when commit ends. They follow the order
  // in which the writes were added.
  ASSERT_TRUE(spinUntil([&] { return events.size() == 3; }));
  EXPECT_EQ(events, (std::vector<QString>{"users/new", "users/kept", "users/gone"}));
  // A batch can be committed once; using it again is a programming error, not a second write.
  EXPECT_THROW(runTask(batch.commit()), std::logic_error);

  // Signed out, writes are allowed under open/ only: a batch touching both paths fails whole.
  runTask(emulator->setRules(R"(rules_version = '2';
service cloud.firestore { match /databases/{db}/documents {
  match /open/{id} { allow read, write: if true; }
  match /closed/{id} { allow read, write: if false; } } })"));
  auto signedOutRest = emulator->makeClient(std::nullopt);
  FsDatabase signedOut(FsDatabase::Options{signedOutRest.get(), 30s, timers.factory()});
  auto mixed = signedOut.batch();
  mixed.set(signedOut.collection("open").doc("a"), DocMap{{"x", 1}}).set(signedOut.collection("closed").doc("b"), DocMap{{"x", 1}});
  EXPECT_THROW(runTask(mixed.commit()), AuthRejectedException);
  // The rules now in force allow reads under open/, so this read can tell whether the first write
  // slipped through.
  EXPECT_FALSE(runTask(db->collection("open").doc("a").get()).exists()) << "nothing of a failed batch is applied";
  // The same write alone succeeds, which shows that closed/b caused the refusal.
  runTask(signedOut.collection("open").doc("a").set(DocMap{{"x", 1}}));
  EXPECT_TRUE(runTask(db->collection("open").doc("a").get()).exists());
}

TEST_F(FsDatabaseTest, SnapshotsFollowWritesThroughTheClient) {
  auto patients = db->collection("clinics").doc("c1").collection("patients");
  std::vector<FsDocumentSnapshot> docSnaps;
  std::vector<FsQuerySnapshot> querySnaps;
  auto docSub = patients.doc("p1").snapshots().listen([&](const FsDocumentSnapshot& s) { docSnaps.push_back(s); });
  auto querySub = patients.orderBy("fullName").snapshots().listen([&](const FsQuerySnapshot& s) { querySnaps.push_back(s); });
  // Both first snapshots must be in before anything is written; otherwise they could already
  // contain p1 and the counts below would shift.
  ASSERT_TRUE(spinUntil([&] { return docSnaps.size() == 1 && querySnaps.size() == 1; }));
  EXPECT_FALSE(docSnaps[0].exists());
  EXPECT_TRUE(querySnaps[0].isEmpty());

  runTask(patients.doc("p1").set(DocMap{{"fullName", "Berit"}}));
  ASSERT_TRUE(spinUntil([&] { return docSnaps.size() == 2 && querySnaps.size() == 2; }));
  EXPECT_EQ(docSnaps[1].get("fullName"), DocValue("Berit"));

  // Anna sorts before Berit by fullName, so p2 comes first despite its later id.
  runTask(patients.doc("p2").set(DocMap{{"fullName", "Anna"}}));
  ASSERT_TRUE(spinUntil([&] { return querySnaps.size() == 3; }));
  EXPECT_EQ(idsOf(querySnaps[2]), (std::vector<QString>{"p2", "p1"}));
  // An event that must not come cannot be waited for, so the test gives it a little time to
  // appear.
  spinFor(100);
  EXPECT_EQ(docSnaps.size(), 2u) << "a write elsewhere in the collection leaves the document's snapshot as it was";

  // Cancelled before the removal: the query's fourth snapshot proves the write was noticed, while
  // the document listener stays at two.
  docSub.cancel();
  runTask(patients.doc("p1").remove());
  ASSERT_TRUE(spinUntil([&] { return querySnaps.size() == 4; }));
  EXPECT_EQ(idsOf(querySnaps[3]), (std::vector<QString>{"p2"}));
  EXPECT_EQ(docSnaps.size(), 2u);
}

// A peer that takes the connection and never answers: the watch gives that poll up within two
// intervals (not after the HTTP inactivity time-out of minutes), says so, and polls again. The
// interval leaves a busy machine room to answer a poll once the peer does.
TEST(FsDatabaseHungPeer, AWatchIsNotStalledByAPeerThatNeverAnswers) {
  AuthedHttp http(AuthedHttp::Options{{}, {}, [](const QUrl&) { return false; }});
  // Secures the premise of the test: with a shorter HTTP time-out, the error awaited below might
  // come from there and not from the watch.
  ASSERT_GE(http_exchange::kDefaultInactivityTimeout, 1min);
  auto server = std::make_unique<LoopbackHttpServer>();
  // The handler captures this by reference, so clearing it later makes the same server answer.
  bool hung = true;
  server->setHandler([&](const RecordedRequest&) {
    ScriptedResponse answer = ScriptedResponse::json(
        200, R"({"name":"projects/demo-p/databases/(default)/documents/users/u1","fields":{"a":{"integerValue":"1"}}})");
    answer.silent = hung;
    return answer;
  });
  FirestoreRestClient rest(FirestoreRestClient::Options{
      &http, [] { return QStringLiteral("demo-p"); },
      [&] { return QStringLiteral("http://%1/v1/").arg(server->authority()); }});
  // No fake timers here: polls have to come round in real time. Two intervals are 800 ms, well
  // inside the ten seconds allowed below.
  FsDatabase db(FsDatabase::Options{&rest, 400ms, {}});

  std::vector<FsDocumentSnapshot> snapshots;
  std::vector<QString> errors;
  auto sub = db.collection("users").doc("u1").snapshots().listen(
      {[&](const FsDocumentSnapshot& s) { snapshots.push_back(s); },
       [&](std::exception_ptr e) { errors.push_back(describeError(e)); }, {}});
  ASSERT_TRUE(spinUntil([&] { return !errors.empty(); }, 10'000));
  EXPECT_TRUE(errors[0].startsWith("PollTimeoutException")) << errors[0].toStdString();
  // At least one request arrived, so the error is not that of a peer never reached.
  EXPECT_GE(server->requests().size(), 1);

  // The subscription is kept: the error did not end it, and a later poll delivers the document.
  hung = false;
  ASSERT_TRUE(spinUntil([&] { return !snapshots.empty(); }, 10'000));
  EXPECT_TRUE(snapshots[0].exists());
  EXPECT_EQ(snapshots[0].get("a"), DocValue(1));
  sub.cancel();
}

}  // namespace fs_database_test
