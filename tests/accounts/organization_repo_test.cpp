// The organisation callables: what each sends, how a search answer is read, and how the backend's
// failures reach the caller.
#include <gtest/gtest.h>

#include "base/errors/format_error.h"
#include "cloud/http/authed_http.h"
#include "cloud/functions/functions_rest.h"
#include "accounts/organization_repo.h"
#include "support/async_test.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace organization_repo_test {

namespace {

struct Call {
  QString name;
  CallablePayload request;
};

// A repository whose calls answer `answer` (or run `fail`), recording each call.
struct Harness {
  // Filled in call order, so tests index it to see which callable went out first and check it is
  // empty when nothing should have been sent.
  QList<Call> calls;
  QVariantMap answer;
  // Runs inside the coroutine, so what it throws reaches the repository where it awaits the call.
  // Left empty, the call succeeds with `answer`.
  std::function<void()> fail;

  // The lambda keeps a pointer to this harness, so the harness must outlive the repository and its
  // tasks. `answer` and `fail` are read when a call runs, so a test may change them between calls
  // on one repository.
  OrganizationRepo repo() {
    return OrganizationRepo([this](QString name, CallablePayload request) -> Task<QVariantMap> {
      calls << Call{name, request};
      // Comes after the recording, so a call that fails is still found in `calls`.
      if (fail) fail();
      co_return answer;
    });
  }
};

// The code of the OrganizationRegistrationException a task fails with.
template <typename T>
QString failureCode(Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const OrganizationRegistrationException& e) {
    return e.code();
  }
  // A task that ends normally gives a text that no expected code equals, so the comparison fails
  // and shows it. An exception of another type is not caught here and fails the test instead.
  return QStringLiteral("<no failure>");
}

// A failure answer of the callable protocol as FunctionsRest reads it.
void failWith(int status, const char* body) {
  HttpResponse response;
  response.statusCode = status;
  response.bodyBytes = body;
  // The result is dropped because the callers here count on the reading itself to throw for their
  // status and body.
  FunctionsRest::_resultOf(response);
}

// Four hits go in and two come out, b before a as in the answer. Hit a has a blank name and no
// number, so the placeholder name and its own id take their places.
TEST(OrganizationRepo, ASearchSendsTheTrimmedQueryAndReadsTheHitsInOrder) {
  Harness h;
  h.answer = {{"organizations",
               QVariantList{QVariantMap{{"id", "b"}, {"name", "Beta"}, {"organizationalId", "2"}},
                            QVariantMap{{"id", ""}, {"name", "No id"}},
                            QVariantMap{{"name", "Missing id"}},
                            QVariantMap{{"id", "a"}, {"name", "  "}, {"city", "Lund"}}}}};
  auto repo = h.repo();
  const auto hits = runTask(repo.searchOrganizations(QStringLiteral("  Smile  ")));
  ASSERT_EQ(h.calls.size(), 1);
  EXPECT_EQ(h.calls[0].name, "searchOrganizations");
  EXPECT_EQ(h.calls[0].request, (CallablePayload{{"query", "Smile"}}));
  // An ASSERT, because the lines below index the list and would read past its end if a hit were
  // missing.
  ASSERT_EQ(hits.size(), 2) << "hits without an id are dropped";
  EXPECT_EQ(hits[0].id, "b");
  EXPECT_EQ(hits[1].id, "a");
  EXPECT_EQ(hits[1].name, "Unnamed clinic");
  EXPECT_EQ(hits[1].organizationalId, "a");
  EXPECT_EQ(hits[1].city, "Lund");
}

TEST(OrganizationRepo, ShortQueriesAndOddAnswers) {
  Harness h;
  auto repo = h.repo();
  // The length counts after trimming: "  S  " leaves one character, and so does S between two
  // no-break spaces (U+00A0), which are trimmed like ordinary ones.
  for (const char* query : {"", "S", "  S  ", "\u00a0S\u00a0"}) {
    EXPECT_TRUE(runTask(repo.searchOrganizations(QString::fromUtf8(query))).isEmpty()) << query;
  }
  EXPECT_TRUE(h.calls.isEmpty()) << "a query under two characters is not sent";

  // An answer without the key and one whose value is null both read as an empty result. Only a
  // value of the wrong kind is an error.
  h.answer = {};
  EXPECT_TRUE(runTask(repo.searchOrganizations("Smile")).isEmpty()) << "no organizations: none found";
  // A variant holding nullptr is present in the map yet null, which is a different path from the
  // missing key above.
  h.answer = {{"organizations", QVariant::fromValue(nullptr)}};
  EXPECT_TRUE(runTask(repo.searchOrganizations("Smile")).isEmpty());

  h.answer = {{"organizations", "not a list"}};
  EXPECT_THROW(runTask(repo.searchOrganizations("Smile")), TypeError);
  // One element that is not a map fails the whole search, although the hit before it is good. That
  // differs from a map without an id, which is dropped quietly.
  h.answer = {{"organizations", QVariantList{QVariantMap{{"id", "a"}}, 5}}};
  EXPECT_THROW(runTask(repo.searchOrganizations("Smile")), TypeError);
}

TEST(OrganizationRepo, RegistrationAndReviewSendTheirRequests) {
  Harness h;
  auto repo = h.repo();
  // The arguments come as address, city, name, count, number and postal code, an order unlike that
  // of the payload. As nearly all are texts, a swapped pair would compile and show up only as
  // values under the wrong members below.
  runTask(repo.registerAdminClinic(" Storgatan 1 ", " Lund ", " Smile AB ", 3, " 556677-8899 ", " 222 22 "));
  OrganizationSuggestion clinic;
  // Just the id is filled in, as it is the one member of the suggestion that the access request
  // carries.
  clinic.id = "org-7";
  runTask(repo.registerTenantRequest(clinic));
  runTask(repo.approveTenantRequest("org-7", "user-2"));
  runTask(repo.rejectTenantRequest("org-7", "user-3"));

  ASSERT_EQ(h.calls.size(), 4);
  EXPECT_EQ(h.calls[0].name, "registerClinicOrganization");
  // Members in the documented order.
  EXPECT_EQ(h.calls[0].request, (CallablePayload{{"clinicName", "Smile AB"},
                                                 {"organizationalId", "556677-8899"},  // trimmed, not normalised
                                                 {"dentistCount", qint64(3)},
                                                 {"address", "Storgatan 1"},
                                                 {"postalCode", "222 22"},
                                                 {"city", "Lund"}}));
  // Qt compares numeric variants by value, so an int 3 would equal a 64-bit 3. The stored type is
  // therefore checked by itself.
  EXPECT_EQ(h.calls[0].request.toMap().value("dentistCount").typeId(), QMetaType::LongLong) << "a whole number";
  EXPECT_EQ(h.calls[1].name, "requestOrganizationAccess");
  EXPECT_EQ(h.calls[1].request, (CallablePayload{{"organizationId", "org-7"}}));
  EXPECT_EQ(h.calls[2].name, "reviewOrganizationAccessRequest");
  EXPECT_EQ(h.calls[2].request,
            (CallablePayload{{"organizationId", "org-7"}, {"tenantUid", "user-2"}, {"decision", "approved"}}));
  EXPECT_EQ(h.calls[3].request.toMap().value("decision"), "rejected");
}

// What goes over the wire: the callable envelope with the request's members in the documented
// order, through the system's own callable-functions client.
TEST(OrganizationRepo, TheRequestsGoOutWithTheirMembersInOrder) {
  LoopbackHttpServer server;
  // One empty result for each of the three calls below. For the search, a result without
  // organizations reads as no hits.
  for (int i = 0; i < 3; ++i) server.enqueue(ScriptedResponse::json(200, R"({"result":{}})"));
  AuthedHttp::Options options;
  // Both token sources give nothing and no URL may carry a token, so the calls go out without a
  // signed-in user.
  options.idToken = [](bool) -> Task<std::optional<QString>> { co_return std::nullopt; };
  options.appCheckToken = []() -> Task<std::optional<QString>> { co_return std::nullopt; };
  options.mayCarryTokens = [](const QUrl&) { return false; };
  AuthedHttp http(options);
  // The callable's name becomes the path on the loopback server, which lets the test read it back
  // from the recorded request.
  auto rest = std::make_shared<FunctionsRest>(http, [&](const QString& name) { return server.url("/" + name); });
  OrganizationRepo repo([rest](QString name, CallablePayload request) { return rest->call(name, request); });

  runTask(repo.registerAdminClinic(" Storgatan 1 ", " Lund ", " Smile AB ", 3, " 556677-8899 ", " 222 22 "));
  runTask(repo.approveTenantRequest("org-7", "user-2"));
  runTask(repo.searchOrganizations(" Smile "));

  ASSERT_EQ(server.requests().size(), 3);
  EXPECT_EQ(server.requests()[0].path(), "/registerClinicOrganization");
  // Compared as text, so a changed member order fails here even though the two would be equal as
  // JSON objects. The count must appear as 3, without quotes.
  EXPECT_EQ(server.requests()[0].body,
            R"({"data":{"clinicName":"Smile AB","organizationalId":"556677-8899","dentistCount":3,)"
            R"("address":"Storgatan 1","postalCode":"222 22","city":"Lund"}})");
  EXPECT_EQ(server.requests()[1].body,
            R"({"data":{"organizationId":"org-7","tenantUid":"user-2","decision":"approved"}})");
  EXPECT_EQ(server.requests()[2].body, R"({"data":{"query":"Smile"}})");
}

// "abc-def" holds no digit, so nothing is left of it as a number. The harness would have answered
// the call with success, so the code can only come from the repository's own check.
TEST(OrganizationRepo, AnOrganizationNumberWithoutDigitsFailsBeforeAnyCall) {
  Harness h;
  auto repo = h.repo();
  EXPECT_EQ(failureCode(repo.registerAdminClinic("a", "b", "c", 1, "abc-def", "d")), "invalid-organization-id");
  EXPECT_TRUE(h.calls.isEmpty());
}

TEST(OrganizationRepo, BackendFailuresBecomeRegistrationCodes) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    const char* code;
  };
  // The code is chosen in steps: a code in the details comes before the status, generic names are
  // mapped to organisation codes, and the rest pass through in lower case with hyphens.
  // FAILED_PRECONDITION with details "already-exists" thus gives "organization-exists", not
  // "failed-precondition". An answer with neither gives "unknown".
  const Case cases[] = {
      {"already exists, no details", 409, R"({"error":{"status":"ALREADY_EXISTS","message":"taken"}})",
       "organization-exists"},
      {"not found", 404, R"({"error":{"status":"NOT_FOUND","message":"gone"}})", "organization-not-found"},
      {"invalid argument", 400, R"({"error":{"status":"INVALID_ARGUMENT","message":"bad"}})", "invalid-organization-id"},
      {"a code of the function's own wins", 400,
       R"({"error":{"status":"INVALID_ARGUMENT","details":{"code":"clinic-closed"}}})", "clinic-closed"},
      {"details naming a generic code are mapped", 409,
       R"({"error":{"status":"FAILED_PRECONDITION","details":{"code":"already-exists"}}})", "organization-exists"},
      {"other statuses pass as they are", 403, R"({"error":{"status":"PERMISSION_DENIED"}})", "permission-denied"},
      {"neither code nor status", 500, "<html>oops</html>", "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.fail = [&] { failWith(c.status, c.body); };
    auto repo = h.repo();
    EXPECT_EQ(failureCode(repo.searchOrganizations("Smile")), c.code);
    // A second method runs through the same table to show that the mapping is shared. The empty
    // suggestion is still sent, since the failure arises in the call.
    EXPECT_EQ(failureCode(repo.registerTenantRequest({})), c.code);
  }
}

// A rejected sign-in says nothing about the organisation, so it must keep its type and not turn
// into a registration code.
TEST(OrganizationRepo, TransportFailuresPassUnchanged) {
  Harness h;
  h.fail = [] { throw AuthRejectedException(401, QUrl("https://functions.example/searchOrganizations")); };
  auto repo = h.repo();
  EXPECT_THROW(runTask(repo.searchOrganizations("Smile")), AuthRejectedException);
}

TEST(OrganizationRepo, TheCloudSdkBranchFailsOnThisHostWithTheSameMapping) {
  bool restUsed = false;
  // The last argument picks the branch: when it returns false the callable given first is not
  // used, which `restUsed` confirms. The other tests leave the argument out and have their
  // callable run.
  OrganizationRepo repo(
      [&](QString, CallablePayload) -> Task<QVariantMap> {
        restUsed = true;
        co_return QVariantMap{};
      },
      [] { return false; });
  EXPECT_EQ(failureCode(repo.searchOrganizations("Smile")), "unknown");
  EXPECT_FALSE(restUsed);
}

}  // namespace

}  // namespace organization_repo_test
