// The journal bridge's reads: the request frame of its two services against a loopback peer, the
// parsing of their answers and failures, the two callables with and without a native side, and
// the selection helpers of templates and clinics.
#include <gtest/gtest.h>

#include "base/errors/backend_failure.h"
#include "base/errors/format_error.h"
#include "base/errors/repo_failure.h"
#include "cloud/functions/callable_functions.h"
#include "engine/channels.h"
#include "journal_bridge_fixture.h"
#include "schedule/tolbek_repo.h"
#include "support/channel_fakes.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tolbek_repo_test {

namespace {

// Gives each test its own loopback peer and a signed-in user.
struct TolbekRepoTest : ::testing::Test {
  JournalBridgePeer peer;
  // Read through the repository's callback at call time; resetting it signs the user out.
  std::optional<QString> uid = QStringLiteral("u1");

  // The repository's callback holds this fixture and its HTTP client belongs to the peer, so it
  // must not be used after the test's end. The two service names become the paths /today and /all
  // of the requests.
  TolbekRepo repo() {
    return TolbekRepo({peer.http.get(), [this] { return uid; }, peer.service("today"), peer.service("all")});
  }
};

// 14 March 2025, 09:05:07.123 at the given offset from UTC.
PreciseDateTime at(int offsetSeconds, int micros = 0) {
  // QTime stops at milliseconds, so the microseconds below them are passed separately: 123 ms with
  // micros 456 is written as .123456.
  return PreciseDateTime(QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7, 123), Qt::OffsetFromUTC, offsetSeconds), micros);
}
// Uses the UTC time spec and not an offset of zero, to show that it too is written as +00:00 and
// not as Z.
PreciseDateTime atUtc() { return PreciseDateTime(QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7, 123), Qt::UTC)); }

QStringList idsOf(const QList<Patient>& patients) {
  QStringList out;
  for (const Patient& p : patients) out << p.id;
  return out;
}

QString causeText(const RepoFailure& failure) { return exceptionText(failure.cause()); }

}  // namespace

// The wall-clock time is kept and the offset appended, so every text reads 09:05:07. An offset of
// -(5 * 3600 + 30 * 60) = -19800 s gives -05:30, and the fraction grows from three digits to six
// only when there are microseconds.
TEST(TolbekRepoFrame, TimestampsCarryTheirOffset) {
  const struct {
    PreciseDateTime time;
    const char* text;
  } cases[] = {
      {at(3600), "2025-03-14T09:05:07.123+01:00"},
      {at(-(5 * 3600 + 30 * 60)), "2025-03-14T09:05:07.123-05:30"},
      {atUtc(), "2025-03-14T09:05:07.123+00:00"},
      {at(3600, 456), "2025-03-14T09:05:07.123456+01:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(TolbekRepo::isoWithOffset(c.time), QString::fromLatin1(c.text));
}

TEST_F(TolbekRepoTest, TheServicesGetTheTimestampAndTheUserInTheQuery) {
  // A handler answers all three requests alike, where the other tests queue one response per
  // request.
  peer.server.setHandler([](const RecordedRequest&) { return ScriptedResponse::json(200, R"({"data":[]})"); });
  auto r = repo();
  runTask(r.fetchPatientsToday(at(3600), QStringLiteral("u1")));
  // Left unescaped, the & would end the userAuth parameter and start another, and the + could be
  // read as a space.
  runTask(r.fetchAllPatients(QStringLiteral("a&b+c")));
  runTask(r.fetchAllPatients(QStringLiteral("Xy7_-.z~9")));

  // Fatal, because the requests are indexed below.
  ASSERT_EQ(peer.server.requests().size(), 3);
  const RecordedRequest& today = peer.server.requests()[0];
  EXPECT_EQ(today.method, "GET");
  // The colons and the plus sign of the timestamp are escaped as %3A and %2B; a bare + in a query
  // is commonly decoded as a space, which would spoil the offset.
  EXPECT_EQ(today.target, "/today?currentTimestamp=2025-03-14T09%3A05%3A07.123%2B01%3A00&userAuth=u1");
  EXPECT_EQ(today.header("authorization"), "Bearer id-token");
  EXPECT_FALSE(today.hasHeader("x-firebase-appcheck")) << "no App Check token can be had here";
  // A user id cannot add a parameter; an ordinary one goes as it is.
  EXPECT_EQ(peer.server.requests()[1].target, "/all?userAuth=a%26b%2Bc");
  EXPECT_EQ(peer.server.requests()[2].target, "/all?userAuth=Xy7_-.z~9");
}

// Being signed out is an empty optional and not an error, and it is settled before a request goes
// out.
TEST_F(TolbekRepoTest, SignedOutNothingIsAsked) {
  uid.reset();
  auto r = repo();
  EXPECT_FALSE(runTask(r.fetchPatientsTodayForCurrentUser()));
  EXPECT_FALSE(runTask(r.fetchAllPatientsForCurrentUser()));
  EXPECT_TRUE(peer.server.requests().isEmpty());
}

// Only an object whose data is an array yields patients; other valid JSON reads as an empty list
// without failing, unlike the fetch of all patients. The selected patient is the one marked so,
// otherwise the first in the list. Entries that are not objects, such as 5 and "text", are
// skipped.
TEST_F(TolbekRepoTest, TodaysPatientsFromTheAnswer) {
  const struct {
    const char* body;
    QStringList ids;
    const char* selected;  // nullptr: none
  } cases[] = {
      {R"({"data":[]})", {}, nullptr},
      {R"([{"id":"p1"}])", {}, nullptr},
      {R"({"items":[{"id":"p1"}]})", {}, nullptr},
      {R"({"data":{"id":"p1"}})", {}, nullptr},
      {R"({"data":[{"id":"p1"},{"id":"p2","selected":true}]})", {"p1", "p2"}, "p2"},
      {R"({"data":[{"id":"p1"},{"id":"p2"}]})", {"p1", "p2"}, "p1"},
      {R"({"data":[{"id":"p1","tolbek_user_id":"t9"},5,"text"]})", {"p1"}, "p1"},
  };
  auto r = repo();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each pass queues one response and makes one request, which keeps the bodies in step with the
    // cases.
    peer.server.enqueue(ScriptedResponse::json(200, c.body));
    const TolbekPatientsTodayResult result = runTask(r.fetchPatientsTodayForCurrentUser()).value();
    EXPECT_EQ(idsOf(result.patients), c.ids);
    if (c.selected) {
      ASSERT_TRUE(result.selectedPatient);
      EXPECT_EQ(result.selectedPatient->id, QString::fromLatin1(c.selected));
    } else {
      EXPECT_FALSE(result.selectedPatient);
    }
  }
}

// Whatever goes wrong in this fetch arrives as a RepoFailure naming the operation, with the
// original error as its cause: the status and body, the parse error or the refused sign-in.
TEST_F(TolbekRepoTest, TodaysPatientsFailuresAreRepoFailures) {
  auto r = repo();
  auto fetch = [&] { runTask(r.fetchPatientsToday(at(3600), QStringLiteral("u1"))); };

  // The cause's text joins status and body, here "500: boom".
  peer.server.enqueue(ScriptedResponse{500, "boom"});
  auto failure = as<RepoFailure>(errorOf(fetch));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->operation(), "tolbek.fetchPatientsToday");
  EXPECT_EQ(causeText(*failure), "500: boom");

  peer.server.enqueue(ScriptedResponse::json(200, "not json"));
  failure = as<RepoFailure>(errorOf(fetch));
  ASSERT_TRUE(failure);
  EXPECT_TRUE(as<FormatError>(failure->cause()));

  // Refused on the first try and again with a refreshed token.
  peer.server.enqueue(ScriptedResponse{401, "no"});
  // Two refusals are queued because the client refreshes the token and tries once more after the
  // first. The 403 expected below is the second answer's status, and the single refresh shows that
  // it does not go on trying.
  peer.server.enqueue(ScriptedResponse{403, "no"});
  failure = as<RepoFailure>(errorOf(fetch));
  ASSERT_TRUE(failure);
  const auto refusal = as<AuthRejectedException>(failure->cause());
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->statusCode(), 403);
  EXPECT_EQ(peer.refreshes, 1);
}

// The typed fields are copied out while raw keeps the whole object, unknown members included. The
// member order counts: z stands before a in extra, so a map sorted by key would fail here. The
// trailing 7 is not an object and is skipped.
TEST_F(TolbekRepoTest, AllPatientsKeepTheirWholeObject) {
  peer.server.enqueue(ScriptedResponse::json(
      200, R"({"data":[{"id":"p1","first_name":"Anna","last_name":"Berg","social_security_number":"19121212",)"
           R"("tolbek_user_id":"t9","extra":{"z":1,"a":2}},7]})"));
  auto r = repo();
  const QList<PatientSelectionRecord> records = runTask(r.fetchAllPatientsForCurrentUser()).value();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].firstName, "Anna");
  EXPECT_EQ(records[0].lastName, "Berg");
  EXPECT_EQ(records[0].personalId, "19121212");
  EXPECT_EQ(records[0].raw.keys(),
            (QStringList{"id", "first_name", "last_name", "social_security_number", "tolbek_user_id", "extra"}));
  EXPECT_EQ(records[0].raw.value("extra").toMap().keys(), (QStringList{"z", "a"}));
}

// Unlike the fetch for today, this one does not wrap its errors in a RepoFailure: a wrong payload,
// a bad status and a refused sign-in each surface as a type of their own.
TEST_F(TolbekRepoTest, AllPatientsFailures) {
  auto r = repo();
  auto fetch = [&] { runTask(r.fetchAllPatients(QStringLiteral("u1"))); };

  // Valid JSON, but none of them an object with a data array. Today's fetch reads such shapes as
  // an empty list; here they are errors.
  for (const char* body : {R"({"items":[]})", R"([])", R"({"data":"x"})"}) {
    SCOPED_TRACE(body);
    peer.server.enqueue(ScriptedResponse::json(200, body));
    const auto format = as<FormatError>(errorOf(fetch));
    ASSERT_TRUE(format);
    EXPECT_TRUE(format->message().contains("Invalid Tolbek patients payload"));
  }

  // A status other than a refused sign-in is not retried, so one queued response is enough.
  peer.server.enqueue(ScriptedResponse{404, "missing"});
  const auto status = as<TolbekHttpStatusException>(errorOf(fetch));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->statusCode(), 404);
  EXPECT_EQ(status->body(), "missing");
  EXPECT_EQ(status->message(), "TolbekHttpStatusException(404): missing");

  // The retry uses up the second response. The refusal then becomes a BackendFailure with a code
  // and a message of its own, so neither status shows in it.
  peer.server.enqueue(ScriptedResponse{401, ""});
  peer.server.enqueue(ScriptedResponse{403, ""});
  const auto expired = as<BackendFailure>(errorOf(fetch));
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->operation(), "tolbek.fetchAllPatients");
  EXPECT_EQ(expired->code(), "auth-rejected");
  EXPECT_EQ(expired->backendMessage(), QStringLiteral("Session expired"));
}

// The answers are read on a worker; what they give, and how they fail, is as when they were read on
// the caller's thread: a body that is not JSON or nests too deeply is a FormatError, bytes that are
// not UTF-8 read as replacement characters, and a large object keeps its member order.
TEST_F(TolbekRepoTest, AnswersAreReadAsBefore) {
  auto r = repo();
  const auto fetchAll = [&] { return runTask(r.fetchAllPatients(QStringLiteral("u1"))); };
  const auto fetchToday = [&] { return runTask(r.fetchPatientsToday(at(3600), QStringLiteral("u1"))); };

  // All of these come with status 200, so only the body can cause the failure. The last one is
  // well-formed, its brackets balanced: 100 arrays inside the data array inside the object make
  // 102 levels, and the depth alone is refused.
  const struct {
    const char* name;
    QByteArray body;
    // A fragment to look for, as the full message may hold more.
    const char* message;
  } failures[] = {
      {"not JSON", "<html>ok</html>", "the answer is not valid JSON"},
      {"cut short", R"({"data":[{"id":"p1"})", "the answer is not valid JSON"},
      {"nested too deeply", "{\"data\":[" + QByteArray(100, '[') + QByteArray(100, ']') + "]}",
       "JSON value nested too deeply"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    peer.server.enqueue(ScriptedResponse::json(200, f.body));
    const auto format = as<FormatError>(errorOf(fetchAll));
    ASSERT_TRUE(format);
    EXPECT_TRUE(format->message().contains(QLatin1String(f.message))) << format->message().toStdString();
    // Queued again because the first fetch has used up its response. The same body must give the
    // same FormatError, this time as the cause of a RepoFailure.
    peer.server.enqueue(ScriptedResponse::json(200, f.body));
    const auto failure = as<RepoFailure>(errorOf(fetchToday));
    ASSERT_TRUE(failure);
    const auto cause = as<FormatError>(failure->cause());
    ASSERT_TRUE(cause);
    EXPECT_TRUE(cause->message().contains(QLatin1String(f.message)));
  }

  // The byte 0xFF cannot occur in UTF-8. It turns into one U+FFFD, and the letters on both sides
  // and the rest of the record survive.
  peer.server.enqueue(ScriptedResponse::json(200, "{\"data\":[{\"id\":\"p1\",\"first_name\":\"An\xffna\"}]}"));
  const QList<PatientSelectionRecord> bad = fetchAll();
  ASSERT_EQ(bad.size(), 1);
  EXPECT_EQ(bad[0].firstName, QStringLiteral("An\uFFFDna"));

  constexpr int kKeys = 20'000;
  QByteArray wide = R"({"data":[{"id":"p1","first_name":"Anna","extra":{)";
  QStringList keys;
  // Counts down from k20000 to k1, so the member order is neither numeric nor alphabetical, and a
  // container that sorts its keys would be noticed.
  for (int i = kKeys; i > 0; --i) {
    wide += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    keys << QStringLiteral("k%1").arg(i);
  }
  // Drops the comma after the last member, which JSON does not allow.
  wide.chop(1);
  // Puts last_name after the large object, so reading it also shows that parsing went on correctly
  // past the 20000 members.
  wide += R"(},"last_name":"Berg"}]})";
  peer.server.enqueue(ScriptedResponse::json(200, wide));
  const QList<PatientSelectionRecord> records = fetchAll();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].raw.keys(), (QStringList{"id", "first_name", "extra", "last_name"}));
  EXPECT_EQ(records[0].lastName, "Berg");
  EXPECT_EQ(records[0].raw.value("extra").toMap().keys(), keys);
  EXPECT_EQ(records[0].raw.value("extra").toMap().value("k7"), DocValue(7));
}

// The desktop host registers no native side for callables: both reads fail with the client's
// own error as the cause's text.
TEST(TolbekRepoFunctions, WithoutANativeSideTheCallsFail) {
  // The two callables go over the channel, so this repository does without an HTTP client, and the
  // addresses merely fill the fields.
  TolbekRepo repo({nullptr, [] { return std::optional<QString>("u1"); }, QUrl("http://127.0.0.1:1/t"),
                   QUrl("http://127.0.0.1:1/a")});
  const QString missing = "Unable to establish connection on channel: \"plugins/cloud_functions\".";
  auto templates = as<RepoFailure>(errorOf([&] { runTask(repo.fetchTemplates()); }));
  ASSERT_TRUE(templates);
  EXPECT_EQ(templates->operation(), "tolbek.fetchTemplates");
  EXPECT_EQ(exceptionText(templates->cause()), missing);
  auto clinics = as<RepoFailure>(errorOf([&] { runTask(repo.fetchClinics()); }));
  ASSERT_TRUE(clinics);
  EXPECT_EQ(clinics->operation(), "tolbek.fetchClinics");
  EXPECT_EQ(exceptionText(clinics->cause()), missing);
}

TEST(TolbekRepoFunctions, AnswersOfANativeSide) {
  // The handler captures both variables by reference: setting answer decides the next reply, and
  // lastArguments holds what the latest call sent. They are declared before the handler so that
  // they outlive it.
  QVariantMap lastArguments;
  QVariant answer;
  FakeMethodHandler native(QString::fromLatin1(kCloudFunctionsChannel), [&](const QString&, const QVariant& args) {
    lastArguments = args.toMap();
    return engine::MethodResult::success(answer);
  });
  TolbekRepo repo({nullptr, [] { return std::optional<QString>("u1"); }, QUrl("http://127.0.0.1:1/t"),
                   QUrl("http://127.0.0.1:1/a")});

  // An entry with an empty id is dropped, but an id of one space is kept, since it is not trimmed.
  // A missing name or text becomes an empty string, and the 5 is skipped because it is not a map.
  answer = QVariantMap{{"templates", QVariantList{QVariantMap{{"id", ""}, {"name", "A"}}, QVariantMap{{"id", "t1"}},
                                                  QVariantMap{{"id", " "}, {"name", "B"}, {"text", "x"}}, 5}}};
  const QList<TolbekTemplate> templates = runTask(repo.fetchTemplates());
  EXPECT_EQ(templates, (QList<TolbekTemplate>{{"t1", "", ""}, {" ", "B", "x"}}));
  EXPECT_EQ(lastArguments.value("functionName"), "getTolbekTemplates");
  EXPECT_EQ(lastArguments.value("region"), "europe-west1");
  // In milliseconds, so 60 s.
  EXPECT_EQ(lastArguments.value("timeout").toLongLong(), 60000);
  EXPECT_EQ(lastArguments.value("parameters").toMap(), QVariantMap());

  // A numeric id is turned into text, 12 becoming "12", and a null name into an empty string. With
  // no name to show, the label falls back to the id.
  answer = QVariantMap{{"clinics", QVariantList{QVariantMap{{"id", 12}, {"name", QVariant::fromValue(nullptr)}},
                                                QVariantMap{{"id", "c2"}, {"name", "Centrum"}}}}};
  const QList<TolbekClinic> clinics = runTask(repo.fetchClinics());
  EXPECT_EQ(clinics, (QList<TolbekClinic>{{"12", ""}, {"c2", "Centrum"}}));
  EXPECT_EQ(clinics[0].label(), "12");
  EXPECT_EQ(lastArguments.value("functionName"), "getTolbekClinics");

  // A bare list, a map where the list should be, and no data at all: each reads as no templates
  // and not as a failure.
  for (const QVariant& data : {QVariant(QVariantList{QVariantMap{{"id", "t1"}}}),
                               QVariant(QVariantMap{{"templates", QVariantMap{{"id", "t1"}}}}), QVariant()}) {
    answer = data;
    EXPECT_TRUE(runTask(repo.fetchTemplates()).isEmpty());
  }
}

TEST(TolbekRepoFunctions, ANativeErrorGivesItsMessageOrItsCode) {
  QString message;
  // Takes message by reference, so each case below sets the text before its call.
  FakeMethodHandler native(QString::fromLatin1(kCloudFunctionsChannel), [&](const QString&, const QVariant&) {
    return engine::MethodResult::error("firebase_functions", message, QVariantMap{{"code", "permission-denied"}});
  });
  TolbekRepo repo({nullptr, [] { return std::optional<QString>("u1"); }, QUrl("http://127.0.0.1:1/t"),
                   QUrl("http://127.0.0.1:1/a")});
  const struct {
    const char* message;
    const char* cause;
  } cases[] = {{"No journal account", "No journal account"}, {"", "permission-denied"}};
  // The backend's message is the cause's text when there is one; an empty message gives way to the
  // code, "permission-denied".
  for (const auto& c : cases) {
    message = QString::fromLatin1(c.message);
    auto failure = as<RepoFailure>(errorOf([&] { runTask(repo.fetchClinics()); }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(exceptionText(failure->cause()), QString::fromLatin1(c.cause));
  }
}

TEST(TolbekSelection, TemplatesAndClinics) {
  const QList<TolbekTemplate> templates{{"a", "Alpha", ""}, {"b", "", ""}};
  using Ids = QList<std::optional<QString>>;
  // Candidates are tried in order and those not among the templates are passed over, so "x" is
  // skipped and "b" chosen. With no match the result is nullopt, unless the third argument asks
  // for the first template; an empty template list gives nullopt even then.
  EXPECT_EQ(TolbekTemplateSelection::preferredId(Ids{"x", "b"}, templates), QStringLiteral("b"));
  EXPECT_EQ(TolbekTemplateSelection::preferredId(Ids{std::nullopt}, templates, true), QStringLiteral("a"));
  EXPECT_EQ(TolbekTemplateSelection::preferredId(Ids{std::nullopt}, templates), std::nullopt);
  EXPECT_EQ(TolbekTemplateSelection::preferredId(Ids{"a"}, {}, true), std::nullopt);
  EXPECT_EQ(TolbekTemplateSelection::preferredId(Ids{"A", " a"}, templates), std::nullopt) << "exact match only";

  // Three cases are kept apart: no id gives the second text, an id not in the list gives the
  // first, and a known id gives the template's name even when that is empty.
  EXPECT_EQ(TolbekTemplateSelection::labelFor("Select", "None", std::nullopt, templates), "None");
  EXPECT_EQ(TolbekTemplateSelection::labelFor("Select", "None", QStringLiteral("a"), templates), "Alpha");
  EXPECT_EQ(TolbekTemplateSelection::labelFor("Select", "None", QStringLiteral("b"), templates), "");
  EXPECT_EQ(TolbekTemplateSelection::labelFor("Select", "None", QStringLiteral("z"), templates), "Select");

  const QList<TolbekClinic> clinics{{"c1", ""}, {"c2", "Centrum"}};
  // A clinic without a name shows its id, where a template in the same position shows an empty
  // label.
  EXPECT_EQ(TolbekClinicSelection::labelFor(clinics, "Choose", QStringLiteral("c1")), "c1");
  EXPECT_EQ(TolbekClinicSelection::labelFor(clinics, "Choose", QStringLiteral("c2")), "Centrum");
  EXPECT_EQ(TolbekClinicSelection::labelFor(clinics, "Choose", QStringLiteral("c3")), "Choose");
  // For clinics, no id and an unknown id share a single fallback text.
  EXPECT_EQ(TolbekClinicSelection::labelFor(clinics, "Choose", std::nullopt), "Choose");
}

}  // namespace tolbek_repo_test
