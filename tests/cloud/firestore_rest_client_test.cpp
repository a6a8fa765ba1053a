/*
 * Drives FirestoreRestClient against three kinds of peer: an emulator for real storage and rules,
 * a loopback server for exact request bytes and odd answers, and a local port with no listener for
 * paths that must be refused early. Reads and writes are tasks that runTask carries to their end,
 * while write events arrive on a later turn and need spinUntil or spinFor before they can be
 * counted. Stored documents are often checked through a raw read, so that an encoder and a decoder
 * with matching mistakes cannot hide each other. An event log has to exist before the write it
 * should see.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include <QRegularExpression>

#include "cloud/firestore/polled_stream.h"
#include "cloud/firestore/firestore_path.h"
#include "cloud/http/authed_http.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/firestore_emulator.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace firestore_rest_client_test {

using namespace std::chrono_literals;

namespace {

// The parse result is dereferenced unchecked, so the text has to be a valid RFC 3339 time.
PreciseDateTime at(const char* text) {
  return *PreciseDateTime::fromIsoString(QString::fromUtf8(text), PreciseDateTime::TextForm::Rfc3339);
}

OrderedJson parse(const HttpResponse& r) { return OrderedJson::parse(r.bodyBytes.toStdString()); }

// Collects the write events of one prefix.
struct EventLog {
  // Paths in order of delivery, repeats included: a write and a later delete of one document leave
  // its path twice.
  std::vector<QString> paths;
  // Declared after paths and therefore destroyed before it, since the listener appends to that
  // vector.
  Subscription sub;
  // The listener captures this, so a log must stay where it was built. Events published before
  // construction are not collected.
  EventLog(FirestoreRestClient& client, const QString& prefix)
      : sub(client.writeEventsFor(prefix).listen([this](const QString& p) { paths.push_back(p); })) {}
};

// Gives each test its own emulator object and client, and resets the emulator afterwards. Tests
// that need no stored data use plain TEST instead and so run without an emulator.
class FirestoreRestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FAIL returns at once with emulator still null, and the test body is then skipped. A machine
    // without the emulator therefore reports failures, not skips.
    if (auto why = FirestoreEmulator::missingReason()) FAIL() << why->toStdString();
    emulator = std::make_unique<FirestoreEmulator>();
    client = emulator->makeClient();
  }
  void TearDown() override {
    // TearDown runs even when SetUp has failed, hence the null check.
    if (emulator) runTask(emulator->reset());
  }

  // Writes a document with raw REST fields, past the client under test.
  void seed(const QString& path, const char* fieldsJson) {
    // Builds a commit with a single write. The path users/u1 becomes the full resource name, the
    // documents root followed by /users/u1, because a commit names its documents in the body and
    // not in the URL.
    OrderedJson write;
    write["update"]["name"] = QString(emulator->documentsRoot() + "/" + path).toStdString();
    // Raw JSON lets a test store geoPointValue, bytesValue and referenceValue, kinds that the
    // client reads back as plain maps and strings.
    write["update"]["fields"] = OrderedJson::parse(fieldsJson);
    OrderedJson body;
    body["writes"] = OrderedJson::array({write});
    const HttpResponse r = runTask(emulator->rawPost(":commit", QByteArray::fromStdString(body.dump())));
    // A fatal assertion leaves only this helper. The calling test goes on, so a failed seed is
    // usually followed by further failures there.
    ASSERT_EQ(r.statusCode, 200) << r.body().toStdString();
  }
  // The stored fields as the emulator gives them; none when the document does not exist.
  std::optional<OrderedJson> stored(const QString& path) {
    const HttpResponse r = runTask(emulator->rawGet(path));
    // Only 404 means a missing document. Any other status but 200 is reported as a failure below.
    if (r.statusCode == 404) return std::nullopt;
    // A fatal assertion needs a function returning void, so this one records the failure and
    // carries on.
    EXPECT_EQ(r.statusCode, 200) << r.body().toStdString();
    const OrderedJson doc = parse(r);
    // An empty document may come without a fields member. It turns into an empty object, which
    // callers can tell from the nullopt of a missing document. The check also has to come first
    // because indexing a const JSON object needs the key to exist.
    return doc.contains("fields") ? doc["fields"] : OrderedJson::object();
  }

  // Declared before client, so the client is destroyed while its emulator still exists.
  std::unique_ptr<FirestoreEmulator> emulator;
  std::unique_ptr<FirestoreRestClient> client;
};

// Refuses every read and write to callers bound by the rules, while the fixture's own client still
// gets through.
const char* kDenyAllRules = R"(rules_version = '2';
service cloud.firestore { match /databases/{db}/documents { match /{document=**} { allow read, write: if false; } } })";

}  // namespace

// Three results must stay apart: a document with fields, a document that exists but is empty, and
// no document at all. The first two hold a map; only the last is nullopt.
TEST_F(FirestoreRestTest, GetsPresentEmptyAndMissingDocuments) {
  seed("users/u1", R"({
    "name": {"stringValue": "Ann"},
    "age": {"integerValue": "9223372036854775807"},
    "score": {"doubleValue": 2.5},
    "ok": {"booleanValue": true},
    "none": {"nullValue": null},
    "at": {"timestampValue": "2024-03-05T07:08:09.123456Z"},
    "tags": {"arrayValue": {"values": [{"stringValue": "a"}, {"integerValue": "2"}]}},
    "nested": {"mapValue": {"fields": {"z": {"integerValue": "1"}, "a": {"mapValue": {}}}}},
    "place": {"geoPointValue": {"latitude": 59.5, "longitude": 18.25}},
    "raw": {"bytesValue": "AAEC"},
    "ref": {"referenceValue": "projects/p/databases/(default)/documents/users/u2"}
  })");
  seed("users/empty", "{}");

  const auto doc = runTask(client->getDocument("users/u1"));
  ASSERT_TRUE(doc.has_value());
  // Some kinds lose their REST type on the way in: a geo point becomes a map of latitude and
  // longitude, bytes keep the text they were sent as, and a reference becomes a string with its
  // full resource name.
  const DocMap expected{{"name", "Ann"},
                        {"age", std::numeric_limits<qint64>::max()},
                        {"score", 2.5},
                        {"ok", true},
                        {"none", nullptr},
                        {"at", at("2024-03-05T07:08:09.123456Z")},
                        {"tags", DocList{"a", 2}},
                        {"nested", DocMap{{"z", 1}, {"a", DocMap{}}}},
                        {"place", DocMap{{"latitude", 59.5}, {"longitude", 18.25}}},
                        {"raw", "AAEC"},
                        {"ref", "projects/p/databases/(default)/documents/users/u2"}};
  EXPECT_EQ(*doc, expected);
  // Checks the fraction by itself: .123456 seconds must give 123456, where a time cut to
  // milliseconds would give 123000.
  EXPECT_EQ(doc->value("at").toTime()->microsecondOfSecond(), 123456);

  const auto empty = runTask(client->getDocument("users/empty"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->isEmpty());
  EXPECT_FALSE(runTask(client->getDocument("users/missing")).has_value());
}

// The steps build on one document: a whole write sets the start, a merge changes part of it, a
// second whole write wipes the rest, and a delete ends it. Each check relies on the state left by
// the step before.
TEST_F(FirestoreRestTest, CommitsWholeAndMergedWritesWithServerTimeAndDeletes) {
  const QString path = "clinics/c1/bookings/b1";
  // The fields a, keep and b.d are not named by the merge that follows, so their survival shows
  // that it touched only what it was given.
  runTask(client->setDocument(path, DocMap{{"a", 1}, {"b", DocMap{{"c", 1}, {"d", 2}}}, {"keep", "x"}, {"first-name", "Ann"}}));

  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  // A merge works leaf by leaf, not by top-level field. Stored b is {c:1, d:2} and the merge
  // brings {c:5}, so the result is {c:5, d:2}. The hyphen in first-name also forces a quoted path
  // in the update mask.
  runTask(client->setDocument(path,
                              DocMap{{"b", DocMap{{"c", 5}}},
                                     {"first-name", "Bo"},
                                     {"stamp", FirestoreRestServerTimestamp{}},
                                     {"meta", DocMap{{"at", FirestoreRestServerTimestamp{}}}},
                                     {"cleared", nullptr}},
                              /*merge=*/true));
  auto fields = stored(path);
  ASSERT_TRUE(fields);
  EXPECT_EQ((*fields)["a"].dump(), R"({"integerValue":"1"})");
  EXPECT_EQ(FirestoreRestCodec::decodeValue((*fields)["b"]), DocValue(DocMap{{"c", 5}, {"d", 2}}));
  EXPECT_EQ((*fields)["keep"].dump(), R"({"stringValue":"x"})");
  EXPECT_EQ((*fields)["first-name"].dump(), R"({"stringValue":"Bo"})");
  // Null is a value to store. Merging it does not remove the field.
  EXPECT_EQ((*fields)["cleared"].dump(), R"({"nullValue":null})");
  const auto stamp = PreciseDateTime::fromIsoString(
      QString::fromStdString((*fields)["stamp"]["timestampValue"].get<std::string>()), PreciseDateTime::TextForm::Rfc3339);
  ASSERT_TRUE(stamp);
  // Dividing microseconds by 1000 gives milliseconds, the unit of before. One minute of slack
  // covers the request and any difference between the clocks.
  EXPECT_NEAR(double(stamp->toMicrosSinceEpoch() / 1000), double(before), 60'000.0);
  EXPECT_TRUE((*fields)["meta"]["mapValue"]["fields"]["at"].contains("timestampValue"));

  runTask(client->setDocument(path, DocMap{{"z", true}}));
  EXPECT_EQ(stored(path)->dump(), R"({"z":{"booleanValue":true}})") << "a write without merge replaces the document";

  runTask(client->deleteDocument(path));
  EXPECT_FALSE(stored(path).has_value());
  EXPECT_FALSE(runTask(client->getDocument(path)).has_value());
}

TEST_F(FirestoreRestTest, ValuesSurviveTheRoundTripToTheMicrosecond) {
  // The value of big is 2^53 + 1, the first integer a double cannot hold; a detour through double
  // would read back 9007199254740992. The time carries a single microsecond, and the infinities
  // have no JSON number form, so each of these fails if a step narrows the value.
  const DocMap data{{"t", at("2024-03-05T07:08:09.000001Z")},
                    {"max", std::numeric_limits<qint64>::max()},
                    {"min", std::numeric_limits<qint64>::min()},
                    {"big", qint64(9007199254740993LL)},
                    {"d", 0.1},
                    {"inf", std::numeric_limits<double>::infinity()},
                    {"-inf", -std::numeric_limits<double>::infinity()},
                    {"s", QStringLiteral("åäö \"quoted\" \\ ✓")},
                    {"deep", DocMap{{"list", DocList{DocMap{{"k", nullptr}, {"l", DocList{}}}, 1.5}}}}};
  runTask(client->setDocument("users/u1", data));
  EXPECT_EQ(runTask(client->getDocument("users/u1")), data);
  // The comparison above would also pass if writing and reading shared a mistake. The raw field
  // shows that the integer is stored as decimal text.
  EXPECT_EQ((*stored("users/u1"))["big"].dump(), R"({"integerValue":"9007199254740993"})");

  // Not a number is no value equal to itself: compared on its own.
  runTask(client->setDocument("users/u2", DocMap{{"nan", std::numeric_limits<double>::quiet_NaN()}}));
  const auto nan = runTask(client->getDocument("users/u2"));
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(nan->value(QStringLiteral("nan")).toDouble()));
}

TEST_F(FirestoreRestTest, AddCreatesADocumentWithANewId) {
  const QString id = runTask(client->addDocument("clinics/c1/forms", DocMap{{"n", 1}}));
  // The anchors take in the whole string, so exactly 20 ASCII letters or digits pass, with no
  // trailing newline.
  EXPECT_TRUE(QRegularExpression("\\A[A-Za-z0-9]{20}\\z").match(id).hasMatch()) << id.toStdString();
  EXPECT_EQ(runTask(client->getDocument("clinics/c1/forms/" + id)), (DocMap{{"n", 1}}));
  // The same data added again must get another id: ids do not depend on the content.
  EXPECT_NE(runTask(client->addDocument("clinics/c1/forms", DocMap{{"n", 1}})), id);
}

TEST_F(FirestoreRestTest, RunsStructuredQueries) {
  const char* tpl = R"({"active": {"booleanValue": %1}, "start": {"timestampValue": "%2"}, "n": {"integerValue": "%3"}})";
  auto booking = [&](const QString& path, bool active, const char* start, int n) {
    // The first arg call fills %1 and %2 together, the second fills the remaining %3. The
    // temporary byte array lives until the end of the statement, so the pointer stays valid during
    // seed.
    seed(path, QString::fromUtf8(tpl).arg(active ? "true" : "false", start).arg(n).toUtf8().constData());
  };
  // The rows sit on the edges of 5 March: early is one microsecond before it, first is its first
  // instant, late its last microsecond, and next the first instant after. One row is inactive and
  // one belongs to another clinic, so each condition has a row that only it leaves out.
  booking("clinics/c1/bookings/early", true, "2024-03-04T23:59:59.999999Z", 1);
  booking("clinics/c1/bookings/first", true, "2024-03-05T00:00:00Z", 2);
  booking("clinics/c1/bookings/inactive", false, "2024-03-05T08:00:00Z", 3);
  booking("clinics/c1/bookings/noon", true, "2024-03-05T12:00:00Z", 4);
  booking("clinics/c1/bookings/late", true, "2024-03-05T23:59:59.999999Z", 5);
  booking("clinics/c1/bookings/next", true, "2024-03-06T00:00:00Z", 6);
  booking("clinics/c2/bookings/other", true, "2024-03-05T12:00:00Z", 7);

  // The range is half open, from midnight up to but not including the next midnight, so first is
  // in and next is out.
  FirestoreRestQuery day;
  day.parentPath = "clinics/c1";
  day.collectionId = "bookings";
  day.filters = {{"active", true, "EQUAL"},
                 {"start", at("2024-03-05T00:00:00Z"), "GREATER_THAN_OR_EQUAL"},
                 {"start", at("2024-03-06T00:00:00Z"), "LESS_THAN"}};
  auto ids = [](const std::vector<FirestoreRestDocument>& docs) {
    std::vector<QString> out;
    for (const auto& d : docs) out.push_back(d.id);
    return out;
  };
  auto rows = runTask(client->runQuery(day));
  // With no orderBy the rows come in order of start, the field of the range filter. Sorted by id,
  // late would stand before noon.
  EXPECT_EQ(ids(rows), (std::vector<QString>{"first", "noon", "late"}));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].path, "clinics/c1/bookings/first");
  EXPECT_EQ(rows[0].data.value("n"), DocValue(2));

  // True asks for descending order. The limit applies after sorting, so the three matches become
  // late, noon, first and the last is cut.
  day.orderBy = {{"start", true}};
  day.limit = 2;
  EXPECT_EQ(ids(runTask(client->runQuery(day))), (std::vector<QString>{"late", "noon"}));

  seed("jobs/j1", R"({"user_id": {"stringValue": "u1"}})");
  seed("jobs/j2", R"({"user_id": {"stringValue": "u2"}})");
  // Without a parentPath the query addresses a collection at the root.
  FirestoreRestQuery top;
  top.collectionId = "jobs";
  top.filters = {{"user_id", "u2", "EQUAL"}};
  EXPECT_EQ(ids(runTask(client->runQuery(top))), (std::vector<QString>{"j2"}));

  FirestoreRestQuery none;
  none.collectionId = "nothingHere";
  EXPECT_TRUE(runTask(client->runQuery(none)).empty()) << "a read-time-only row is no document";
}

TEST_F(FirestoreRestTest, ServerErrorsBecomeFirestoreRestExceptions) {
  FirestoreRestQuery bad;
  bad.collectionId = "jobs";
  // The client sends the operator text on without checking it, which gives a real 400 from the
  // server.
  bad.filters = {{"x", 1, "NOT_AN_OPERATOR"}};
  try {
    runTask(client->runQuery(bad));
    FAIL() << "expected FirestoreRestException";
  } catch (const FirestoreRestException& e) {
    EXPECT_EQ(e.statusCode(), 400);
    EXPECT_EQ(e.status(), QStringLiteral("INVALID_ARGUMENT"));
    // Stops here when there is no message, since the next line dereferences it.
    ASSERT_TRUE(e.errorMessage());
    EXPECT_EQ(e.message(), QStringLiteral("FirestoreRestException(400 INVALID_ARGUMENT: %1)").arg(*e.errorMessage()));
  }
}

TEST(FirestoreRestErrors, ErrorBodiesMapToStatusAndMessage) {
  struct Case {
    int code;
    const char* body;
    std::optional<QString> status, message;
    const char* text;
  };
  // An error is found as an object or as the first element of a list. Status and message are taken
  // one by one: a numeric status is dropped while its message stays, giving "503 : m". HTML, a
  // plain string under error and an empty list give neither, and the text keeps the bare
  // separators, as in "502 : ".
  const std::vector<Case> cases = {
      {404, R"({"error":{"code":404,"message":"gone","status":"NOT_FOUND"}})", "NOT_FOUND", "gone",
       "FirestoreRestException(404 NOT_FOUND: gone)"},
      {400, R"([{"error":{"message":"bad query","status":"INVALID_ARGUMENT"}}])", "INVALID_ARGUMENT", "bad query",
       "FirestoreRestException(400 INVALID_ARGUMENT: bad query)"},
      {502, "<html><body>Bad Gateway</body></html>", std::nullopt, std::nullopt, "FirestoreRestException(502 : )"},
      {500, R"({"error":"boom"})", std::nullopt, std::nullopt, "FirestoreRestException(500 : )"},
      {503, R"({"error":{"status":7,"message":"m"}})", std::nullopt, "m", "FirestoreRestException(503 : m)"},
      {429, "[]", std::nullopt, std::nullopt, "FirestoreRestException(429 : )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    HttpResponse r;
    r.statusCode = c.code;
    r.bodyBytes = c.body;
    try {
      FirestoreRestClient::_throwIfError(r);
      // Non-fatal, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const FirestoreRestException& e) {
      EXPECT_EQ(e.statusCode(), c.code);
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(e.errorMessage(), c.message);
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // Success needs no body: an empty 204 passes without being parsed as an error.
  HttpResponse ok;
  ok.statusCode = 204;
  EXPECT_NO_THROW(FirestoreRestClient::_throwIfError(ok));
}

// An event stands for a stored change, so a refused write must publish none. The final write by
// the owner shows that the rules, and not the path or data, caused the refusal.
TEST_F(FirestoreRestTest, RejectedWritePublishesNothing) {
  runTask(emulator->setRules(kDenyAllRules));
  auto signedOut = emulator->makeClient(std::nullopt);
  EventLog events(*signedOut, "users/");
  // A refusal by the rules reaches the caller as AuthRejectedException carrying the 403, for the
  // write here as for the read below.
  try {
    runTask(signedOut->setDocument("users/u1", DocMap{{"a", 1}}));
    FAIL() << "expected AuthRejectedException";
  } catch (const AuthRejectedException& e) {
    EXPECT_EQ(e.statusCode(), 403);
  }
  EXPECT_THROW(runTask(signedOut->getDocument("users/u1")), AuthRejectedException);
  // Events are delivered late, so an empty log right after the write would prove nothing. The wait
  // gives a stray event time to arrive.
  spinFor(50);
  EXPECT_TRUE(events.paths.empty());
  EXPECT_FALSE(stored("users/u1").has_value());
  // The owner passes every rule.
  runTask(client->setDocument("users/u1", DocMap{{"a", 1}}));
  EXPECT_TRUE(stored("users/u1").has_value());
}

TEST_F(FirestoreRestTest, WriteEventsFollowSuccessfulWritesAndMatchByPrefix) {
  // The prefix is compared as plain text, not by path segment: users/u1 also catches users/u12 and
  // everything below users/u1/. An empty prefix catches every path.
  EventLog user(*client, "users/u1"), clinics(*client, "clinics/"), all(*client, "");
  runTask(client->setDocument("users/u1", DocMap{{"a", 1}}));
  runTask(client->setDocument("users/u12", DocMap{{"a", 1}}));
  runTask(client->deleteDocument("users/u1"));
  // The event of an add names the new document, generated id included, and not the collection that
  // was passed in.
  const QString added = runTask(client->addDocument("users/u1/scans", DocMap{}));
  // Waits for the four earlier events first. Otherwise one of them could arrive after notifyWrite
  // and be taken for its event.
  ASSERT_TRUE(spinUntil([&] { return all.paths.size() == 4; }));
  client->notifyWrite("clinics/c1/dashboardCache");
  EXPECT_EQ(all.paths.size(), 4u) << "notifyWrite delivers on a later turn, never inside the call";
  ASSERT_TRUE(spinUntil([&] { return all.paths.size() == 5; }));
  EXPECT_EQ(user.paths, (std::vector<QString>{"users/u1", "users/u12", "users/u1", "users/u1/scans/" + added}));
  EXPECT_EQ(clinics.paths, (std::vector<QString>{"clinics/c1/dashboardCache"}));

  EventLog late(*client, "");
  spinFor(20);
  EXPECT_TRUE(late.paths.empty()) << "a listener sees only events published after it started";
}

TEST_F(FirestoreRestTest, WritesRefreshPolledWatchesAtOnce) {
  FakeTimers timers;  // never advanced: only the trigger can poll again
  // The fetch function keeps this raw pointer, so the client has to outlive the watch. It does, as
  // a member of the fixture.
  FirestoreRestClient* rest = client.get();
  auto watch = polledStream<std::optional<DocMap>>([rest] { return rest->getDocument("users/u1"); }, 30s,
                                                   rest->writeEventsFor("users/u1"), timers.factory());
  std::vector<std::optional<DocMap>> seen;
  auto sub = watch.listen([&](const std::optional<DocMap>& v) { seen.push_back(v); });
  // The first value comes from a poll at the start, with no write and no timer. It is nullopt, as
  // the document does not exist yet.
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
  EXPECT_FALSE(seen[0].has_value());

  runTask(client->setDocument("users/u1", DocMap{{"planMode", "plus"}}));
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[1], (DocMap{{"planMode", "plus"}}));

  // Two writes that must add nothing to seen: u2 lies outside the watched prefix and starts no
  // poll, while the merge into u1 does start one but brings back an equal value, which the stream
  // does not repeat.
  runTask(client->setDocument("users/u2", DocMap{{"planMode", "free"}}));
  runTask(client->setDocument("users/u1", DocMap{{"planMode", "plus"}}, true));  // unchanged data
  // The refetch it asked for delivers nothing new.
  EXPECT_TRUE(holdsFor(100, [&] { return seen.size() == 2u; }));
}

TEST(FirestoreRestPaths, SegmentsThatWouldChangeTheAddressedDocumentAreRefusedBeforeAnyRequest) {
  // Nothing listens on the discard port: a request that went out would fail with a transport error.
  AuthedHttp http(AuthedHttp::Options{{}, {}, [](const QUrl&) { return false; }, 5s});
  // The client keeps the address of http, so http is declared first and destroyed last.
  FirestoreRestClient client(FirestoreRestClient::Options{&http, [] { return QStringLiteral("demo-p"); },
                                                          [] { return QStringLiteral("http://127.0.0.1:9/v1/"); }});
  // A document path needs pairs of non-empty segments, so users, users/u1/scans and a leading,
  // double or trailing slash all fail. Dot segments fail because a URL would resolve them:
  // users/../admins/x would end at admins/x. Names such as __all__ are reserved.
  const std::vector<QString> badDocuments = {"", "users", "users/", "users/.", "users/..", "users/../admins/x",
                                             "/users/u1", "users//u1", "users/__all__", "users/u1/", "users/u1/scans"};
  for (const auto& path : badDocuments) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_THROW(runTask(client.getDocument(path)), InvalidFirestorePathException);
    EXPECT_THROW(runTask(client.setDocument(path, DocMap{{"a", 1}})), InvalidFirestorePathException);
    EXPECT_THROW(runTask(client.deleteDocument(path)), InvalidFirestorePathException);
  }
  // For an add the count turns round: a collection path has an odd number of segments, so users/u1
  // is refused here although it is a valid document.
  EXPECT_THROW(runTask(client.addDocument("users/u1", DocMap{})), InvalidFirestorePathException);
  EXPECT_THROW(runTask(client.addDocument("users/..", DocMap{})), InvalidFirestorePathException);
  FirestoreRestQuery q;
  // A collection id is one segment, so a slash in it is refused. The parent path has to be a
  // document, which rules out clinics alone.
  q.collectionId = "a/b";
  EXPECT_THROW(runTask(client.runQuery(q)), InvalidFirestorePathException);
  q.collectionId = "bookings";
  q.parentPath = "clinics";
  EXPECT_THROW(runTask(client.runQuery(q)), InvalidFirestorePathException);
  q.parentPath = "clinics/__x__";
  EXPECT_THROW(runTask(client.runQuery(q)), InvalidFirestorePathException);
  // The first write is valid, yet one bad path refuses the whole batch. Had the commit been sent,
  // the error would have been a transport error.
  std::vector<FirestoreRestWrite> batch{FirestoreRestWrite::set("users/ok", {}), FirestoreRestWrite::remove("users/..")};
  EXPECT_THROW(runTask(client.commitWrites(batch)), InvalidFirestorePathException);

  // Joining checks each part by itself, so a slash inside an id cannot add a segment. A dot within
  // a name, as in x.wav, is allowed.
  EXPECT_THROW(firestore_path::join({"users", "a/b"}), InvalidFirestorePathException);
  EXPECT_EQ(firestore_path::join({"users", "x.wav"}), "users/x.wav");
  try {
    firestore_path::join({"clinics", "c1", "patients", "19121212-1212/../x"});
  } catch (const InvalidFirestorePathException& e) {
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains("19121212")) << "the message never repeats the segment";
  }
  // A valid path does reach the network.
  EXPECT_THROW(runTask(client.getDocument("users/x.wav")), HttpTransportException);
}

TEST_F(FirestoreRestTest, UnusualButValidIdsAddressExactlyTheirDocument) {
  // Ids that break if escaped wrongly. The percent sign of %2F has to be escaped itself, or the id
  // would be read as a slash; ? and # would end the path early. The ids __x and ..x only resemble
  // refused forms.
  const std::vector<QString> ids = {"x.wav", "a b", "åäö", "%2F", "50%", "a?b#c", "__x", "..x", "+1:2"};
  for (const auto& id : ids) {
    SCOPED_TRACE(id.toStdString());
    const QString path = "clinics/c1/patients/" + id;
    // Each document stores its own id, so a read that lands on another document shows up as a
    // wrong value.
    runTask(client->setDocument(path, DocMap{{"id", id}}));
    EXPECT_EQ(runTask(client->getDocument(path)), (DocMap{{"id", id}}));
  }
  FirestoreRestQuery all;
  all.parentPath = "clinics/c1";
  all.collectionId = "patients";
  const auto rows = runTask(client->runQuery(all));
  // Equal counts show that no two ids ended up at the same document.
  ASSERT_EQ(rows.size(), ids.size());
  for (const auto& row : rows) {
    EXPECT_EQ(row.data.value("id").toString(), row.id);
    EXPECT_EQ(row.path, "clinics/c1/patients/" + row.id);
  }
}

TEST(FirestoreRestWire, RequestsGoOutAsTheInterfaceExpects) {
  LoopbackHttpServer server;
  // The order of the branches matters: the path ending in not-json has to be caught before the
  // general GET answer. That general answer has no fields member, and the runQuery answer is an
  // object where a list of rows is expected.
  server.setHandler([](const RecordedRequest& r) {
    if (r.method == "GET" && r.path().endsWith("/not-json")) return ScriptedResponse{200, "<html>ok</html>", {}};
    if (r.method == "GET") return ScriptedResponse::json(200, R"({"name":"x","createTime":"2024-01-01T00:00:00Z"})");
    if (r.path().endsWith(":runQuery")) return ScriptedResponse::json(200, R"({"unexpected":"shape"})");
    if (r.body.contains("fails")) return ScriptedResponse{502, "<html><body>Bad Gateway</body></html>", {}};
    return ScriptedResponse::json(200, "{}");
  });
  AuthedHttp http(AuthedHttp::Options{[](bool) -> Task<std::optional<QString>> { co_return QStringLiteral("tok"); },
                                      {}, [](const QUrl&) { return true; }, 5s});
  FirestoreRestClient client(FirestoreRestClient::Options{
      &http, [] { return QStringLiteral("demo-p"); }, [&] { return QStringLiteral("http://%1/v1/").arg(server.authority()); }});
  EventLog events(client, "");

  runTask(client.setDocument("users/u1", DocMap{{"a", 1}}));
  // The only field is a server time, so this merge has nothing to put in fields or in the mask.
  runTask(client.setDocument("users/u1", DocMap{{"t", FirestoreRestServerTimestamp{}}}, true));
  runTask(client.deleteDocument("clinics/c 1/files/x.wav"));
  // The text "fails" in the body makes the handler answer 502. The request is still recorded and
  // counts among the expected ones.
  EXPECT_THROW(runTask(client.setDocument("users/u2", DocMap{{"fails", true}})), FirestoreRestException);
  const auto doc = runTask(client.getDocument("clinics/c 1/patients/åä"));
  EXPECT_EQ(doc, DocMap()) << "a document without fields reads as an empty map";
  EXPECT_THROW(runTask(client.getDocument("users/not-json")), std::exception);
  FirestoreRestQuery q;
  q.parentPath = "clinics/c 1";
  q.collectionId = "patients";
  q.limit = 1;
  EXPECT_TRUE(runTask(client.runQuery(q)).empty()) << "an answer that is no list gives no rows";

  const QByteArray root = "/v1/projects/demo-p/databases/(default)/documents";
  const QByteArray name = "projects/demo-p/databases/(default)/documents";
  struct Expected {
    QByteArray method, target, body;
  };
  // One entry for each call, in the order made. A whole write has no updateMask; the merge has an
  // empty one and moves t to updateTransforms. In bodies the names stay unescaped, as in "c 1",
  // while the URL has c%201 and the UTF-8 bytes of each letter in percent form.
  const std::vector<Expected> expected = {
      {"POST", root + ":commit",
       R"({"writes":[{"update":{"name":")" + name + R"(/users/u1","fields":{"a":{"integerValue":"1"}}}}]})"},
      {"POST", root + ":commit",
       R"({"writes":[{"update":{"name":")" + name +
           R"(/users/u1","fields":{}},"updateMask":{"fieldPaths":[]},"updateTransforms":[{"fieldPath":"t","setToServerValue":"REQUEST_TIME"}]}]})"},
      {"POST", root + ":commit", R"({"writes":[{"delete":")" + name + R"(/clinics/c 1/files/x.wav"}]})"},
      {"POST", root + ":commit",
       R"({"writes":[{"update":{"name":")" + name + R"(/users/u2","fields":{"fails":{"booleanValue":true}}}}]})"},
      {"GET", root + "/clinics/c%201/patients/%C3%A5%C3%A4", ""},
      {"GET", root + "/users/not-json", ""},
      {"POST", root + "/clinics/c%201:runQuery", R"({"structuredQuery":{"from":[{"collectionId":"patients"}],"limit":1}})"},
  };
  const auto& sent = server.requests();
  // Fatal, because the loop indexes both lists by the same position.
  ASSERT_EQ(sent.size(), qsizetype(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].method, expected[i].method);
    EXPECT_EQ(sent[i].target, expected[i].target);
    EXPECT_EQ(sent[i].body, expected[i].body);
    EXPECT_EQ(sent[i].header("Authorization"), "Bearer tok");
    if (sent[i].method == "POST") {
      EXPECT_EQ(sent[i].header("Content-Type"), "application/json");
    }
    EXPECT_FALSE(sent[i].target.contains("key=")) << "no API key on the REST requests";
  }
  // Three events are expected from four commits. The further wait gives a wrongly published fourth
  // one time to show.
  ASSERT_TRUE(spinUntil([&] { return events.paths.size() == 3; }));
  spinFor(20);
  EXPECT_EQ(events.paths, (std::vector<QString>{"users/u1", "users/u1", "clinics/c 1/files/x.wav"}))
      << "the failed commit published nothing";
}

namespace {

// The REST form of an integer under `levels` nested maps.
std::string nestedMaps(int levels) {
  // Each level opens three braces and closes three. One level gives
  // {"mapValue":{"fields":{"a":{"integerValue":"1"}}}}.
  std::string head, tail;
  for (int i = 0; i < levels; ++i) {
    head += R"({"mapValue":{"fields":{"a":)";
    tail += "}}}";
  }
  return head + R"({"integerValue":"1"})" + tail;
}

// "<type>: <what>" of what the call throws; empty when it throws nothing.
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    // Applied to a reference, typeid gives the type actually thrown, so two failures are equal
    // only if both type and text agree.
    return std::string(typeid(e).name()) + ": " + e.what();
  }
  return {};
}

// The client over a loopback peer that answers every read with `body`.
struct WirePeer {
  // The members stand in order of dependence: the client uses http and asks the server for its
  // address, so it is destroyed before both.
  LoopbackHttpServer server;
  AuthedHttp http{AuthedHttp::Options{[](bool) -> Task<std::optional<QString>> { co_return std::nullopt; }, {},
                                      [](const QUrl&) { return false; }, 5s}};
  std::unique_ptr<FirestoreRestClient> client;
  // Read when a request is answered, so a test can change it between calls.
  QByteArray body;

  WirePeer() {
    // The handler holds this, so the peer has to stay in place while it serves.
    server.setHandler([this](const RecordedRequest&) { return ScriptedResponse::json(200, body); });
    client = std::make_unique<FirestoreRestClient>(FirestoreRestClient::Options{
        &http, [] { return QStringLiteral("demo-p"); },
        [this] { return QStringLiteral("http://%1/v1/").arg(server.authority()); }});
  }
  static FirestoreRestQuery query() {
    FirestoreRestQuery q;
    q.collectionId = "bookings";
    return q;
  }
};

}  // namespace

// The answers are read on a worker; what cannot be read still reaches the caller as the same
// exception, of the same type and text, as when the answer was read on the caller's thread.
TEST(FirestoreRestWire, AnswersThatCannotBeReadFailAsBefore) {
  // One level past the limit: valid JSON that parses, but that the decoder refuses.
  const std::string deep = nestedMaps(FirestoreRestCodec::kMaxNesting + 1);
  // Each body fails at its own point: no JSON at all, a missing last brace, a number too large for
  // a double, no text, and nesting past the limit.
  const std::vector<std::string> fieldBodies = {
      "<html>ok</html>",
      R"({"fields":{"a":{"integerValue":"1"}})",
      R"({"fields":{"a":{"doubleValue":1e999}}})",
      "",
      R"({"fields":{"f":)" + deep + "}}",
  };
  WirePeer peer;
  for (const std::string& fields : fieldBodies) {
    SCOPED_TRACE(fields.substr(0, 60));
    // A document read.
    peer.body = QByteArray::fromStdString(fields);
    // The expected failure comes from running the same parse and decode here on the test's thread,
    // so no library message has to be written out.
    const std::string expectedGet = failureOf([&] {
      const OrderedJson body = OrderedJson::parse(fields);
      if (body.is_object() && body.contains("fields")) (void)FirestoreRestCodec::decodeFields(body["fields"]);
    });
    // An empty text would mean that the body reads well, and the comparison below would then match
    // two successes.
    ASSERT_FALSE(expectedGet.empty());
    EXPECT_EQ(failureOf([&] { runTask(peer.client->getDocument("users/u1")); }), expectedGet);

    // A query, the same document as its row (or the same text as the whole answer).
    const std::string rows =
        fields.starts_with(R"({"fields")")
            ? R"([{"document":{"name":"projects/demo-p/databases/(default)/documents/bookings/b1",)" + fields.substr(1) + "}]"
            : fields;
    // The row form reuses the document text: substr(1) drops its opening brace so that a name can
    // go in front. The body that lacks a brace still lacks it as a row, so it stays unreadable.
    peer.body = QByteArray::fromStdString(rows);
    const std::string expectedQuery = failureOf([&] {
      const OrderedJson body = OrderedJson::parse(rows);
      for (const auto& row : body) (void)FirestoreRestClient::_documentFromJson(row["document"]);
    });
    ASSERT_FALSE(expectedQuery.empty());
    EXPECT_EQ(failureOf([&] { runTask(peer.client->runQuery(WirePeer::query())); }), expectedQuery);
  }
}

// A large map arrives whole, in the server's member order, even when the client that asked is
// destroyed while the answer is on its way (nothing of the client is used after the request).
TEST(FirestoreRestWire, ALargeMapArrivesWholeInOrderEvenWithoutItsClient) {
  constexpr int kKeys = 20'000;
  std::string fields = R"({"big":{"mapValue":{"fields":{)";
  // Keys run down from k20000 to k1, so sorting them anywhere on the way would change the order.
  for (int i = kKeys; i > 0; --i) fields += "\"k" + std::to_string(i) + R"(":{"integerValue":")" + std::to_string(i) + "\"},";
  // Turns the comma after the last entry into the brace that closes the map.
  fields.back() = '}';
  fields += R"(}},"name":{"stringValue":"Ann"}})";
  const QByteArray document = QByteArray::fromStdString(R"({"name":"projects/demo-p/databases/(default)/documents/bookings/b1","fields":)" + fields + "}");
  const auto check = [&](const DocMap& data) {
    EXPECT_EQ(data.keys(), (QStringList{"big", "name"}));
    const DocValue bigValue = data.value("big");
    const DocMap& big = bigValue.toMap();
    ASSERT_EQ(big.size(), kKeys);
    const QStringList keys = big.keys();
    EXPECT_EQ(keys.first(), "k20000");
    EXPECT_EQ(keys.last(), "k1");
    // Position p holds the key numbered 20000 - p, so position 19993 holds k7.
    EXPECT_EQ(keys[kKeys - 7], "k7");
    EXPECT_EQ(big.value("k7"), DocValue(7));
  };

  for (const bool keepClient : {true, false}) {
    SCOPED_TRACE(keepClient ? "client kept" : "client destroyed");
    WirePeer peer;
    peer.server.setHandler([&](const RecordedRequest& r) {
      // The request has arrived and the answer is not yet sent, so the client goes away exactly
      // while its caller waits.
      if (!keepClient) peer.client.reset();
      return ScriptedResponse::json(200, r.path().endsWith(":runQuery") ? "[{\"document\":" + document + "}]" : document);
    });
    // Taken before the call, because the handler may empty peer.client during it. Once that has
    // happened the pointer must not be used again.
    FirestoreRestClient* client = peer.client.get();
    const std::optional<DocMap> read = runTask(client->getDocument("bookings/b1"));
    ASSERT_TRUE(read);
    check(*read);
    // The first read has destroyed the client, so the query needs a new one, which the handler
    // destroys in turn.
    if (!keepClient) {
      peer.client = std::make_unique<FirestoreRestClient>(FirestoreRestClient::Options{
          &peer.http, [] { return QStringLiteral("demo-p"); },
          [&] { return QStringLiteral("http://%1/v1/").arg(peer.server.authority()); }});
      client = peer.client.get();
    }
    const std::vector<FirestoreRestDocument> rows = runTask(client->runQuery(WirePeer::query()));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, "bookings/b1");
    check(rows[0].data);
  }
}

}  // namespace firestore_rest_client_test
