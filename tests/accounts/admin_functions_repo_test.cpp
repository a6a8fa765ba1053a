// The administrator functions: their requests, the shape of their answers, and their failure on
// this host, where the cloud SDK's callable client has no native side.
#include <gtest/gtest.h>

#include <QSize>

#include "base/errors/backend_failure.h"
#include "cloud/functions/callable_functions.h"
#include "accounts/admin_functions_repo.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace admin_functions_repo_test {

namespace {

// One recorded call, with its arguments as the repo passed them on.
struct Invocation {
  QString name;
  QString region;
  CallablePayload request;
  std::optional<std::chrono::milliseconds> timeout;
};

// Stands in for the callable client: each call is recorded in `calls` and answered with whatever
// `answer` holds at that moment, so a test can change the answer between calls.
struct Harness {
  std::optional<QString> uid = QStringLiteral("clinic-uid");
  QList<Invocation> calls;
  QVariant answer;

  // Both lambdas capture this harness by pointer, so it must outlive the repo and must not be
  // moved. Changes to `uid` are seen even by a repo made earlier.
  AdminFunctionsRepo repo() {
    return AdminFunctionsRepo([this] { return uid; }, {},
                              [this](QString name, QString region, CallablePayload request,
                                     std::optional<std::chrono::milliseconds> timeout) -> Task<QVariant> {
                                calls << Invocation{name, region, request, timeout};
                                co_return answer;
                              });
  }
};

TEST(AdminFunctionsRepo, TheClinicCallsSendTheSignedInUserAsTheClinic) {
  Harness h;
  h.answer = QVariantMap{{"seeded", 16}};
  auto repo = h.repo();
  // The arguments come in a different order from the request's members: 32 is the booking count,
  // true is dryRun, false is force, 10 the invoice count, 16 the patient count and 3 the seed
  // version.
  const auto seeded = runTask(repo.seedTolbekPilotDataForCurrentClinic(32, true, false, 10, 16, 3));
  runTask(repo.refreshTolbekPilotContextForCurrentClinic());
  runTask(repo.provisionAnalyticsForCurrentClinic());

  // Stops the test before an empty result is dereferenced; the size check below guards the
  // indexing in the same way.
  ASSERT_TRUE(seeded);
  EXPECT_EQ(seeded->data(), (QVariantMap{{"seeded", 16}}));
  ASSERT_EQ(h.calls.size(), 3);
  EXPECT_EQ(h.calls[0].name, "seedTolbekPilotData");
  EXPECT_EQ(h.calls[0].region, "europe-west3");
  // Members in the documented order.
  EXPECT_EQ(h.calls[0].request, (CallablePayload{{"clinicId", "clinic-uid"}, {"dryRun", true}, {"force", false},
                                                 {"seedVersion", 3}, {"patientCount", 16}, {"bookingCount", 32},
                                                 {"invoiceCount", 10}}));
  // Seeding carries its own limit of 540000 ms, which is 9 minutes.
  EXPECT_EQ(h.calls[0].timeout, std::chrono::milliseconds(540000));
  EXPECT_EQ(h.calls[1].name, "refreshTolbekPilotContext");
  EXPECT_EQ(h.calls[1].request, (CallablePayload{{"clinicId", "clinic-uid"}}));
  EXPECT_FALSE(h.calls[1].timeout) << "the client's default";
  EXPECT_EQ(h.calls[2].name, "provisionClinicAnalytics");
}

TEST(AdminFunctionsRepo, SignedOutNothingIsCalled) {
  Harness h;
  // With no user id there is no clinic to send, so the three clinic calls give an empty result and
  // the client is never reached.
  h.uid.reset();
  auto repo = h.repo();
  EXPECT_FALSE(repo.hasCurrentFirebaseClinic());
  EXPECT_FALSE(runTask(repo.seedTolbekPilotDataForCurrentClinic(32, false, false, 10, 16, 1)));
  EXPECT_FALSE(runTask(repo.refreshTolbekPilotContextForCurrentClinic()));
  EXPECT_FALSE(runTask(repo.provisionAnalyticsForCurrentClinic()));
  EXPECT_TRUE(h.calls.isEmpty());
}

TEST(AdminFunctionsRepo, AnswersThatAreNotMapsAreWrapped) {
  Harness h;
  auto repo = h.repo();
  h.answer = QVariantList{1, 2};
  // A list is not a map, so it is placed whole under the key "data".
  EXPECT_EQ(runTask(repo.callWest3("f", {})).data(), (QVariantMap{{"data", QVariantList{1, 2}}}));
  h.answer = QVariant::fromValue(nullptr);
  // Kept as a copy, because the result that data() is read from is a temporary that ends with this
  // statement.
  const auto nullAnswer = runTask(repo.callWest3("f", {})).data();
  // The key must be present even for a null answer; value() alone could not tell a null entry from
  // a missing one.
  ASSERT_TRUE(nullAnswer.contains("data"));
  EXPECT_TRUE(nullAnswer.value("data").isNull());
}

TEST(AdminFunctionsRepo, PrettyJsonIndentsByTwoSpaces) {
  EXPECT_EQ(AdminFunctionResult({{"a", 1}}).prettyJson(), "{\n  \"a\": 1\n}");
  EXPECT_EQ(AdminFunctionResult({{"a", QVariantMap{{"b", QVariantList{true}}}}}).prettyJson(),
            "{\n  \"a\": {\n    \"b\": [\n      true\n    ]\n  }\n}");
  // The line break inside the value must come out as the two characters \n, so that only the
  // indentation breaks lines.
  EXPECT_EQ(AdminFunctionResult({{"text", "two\nlines"}}).prettyJson(), "{\n  \"text\": \"two\\nlines\"\n}");
  // A value without a JSON form: the plain text of the map.
  EXPECT_EQ(AdminFunctionResult({{"at", QVariant::fromValue(QSize(1, 2))}, {"n", 1}}).prettyJson().left(5), "{at: ");
}

TEST(AdminFunctionsRepo, OnThisHostEveryCallFailsAsABackendFailure) {
  // Without a caller argument the repo uses its default client instead of a recording one.
  AdminFunctionsRepo repo([] { return std::optional<QString>("clinic-uid"); });
  try {
    runTask(repo.provisionAnalyticsForCurrentClinic());
    // Reached only if no exception was thrown; FAIL records the failure and returns from the test.
    FAIL() << "the call went through";
  } catch (const BackendFailure& e) {
    EXPECT_EQ(e.operation(), "adminFunctions.provisionClinicAnalytics");
    EXPECT_EQ(e.code(), "unknown");
    // Accepts details that are either an invalid variant or a valid one holding null; only a real
    // value fails.
    EXPECT_FALSE(e.details().isValid() && !e.details().isNull());
  }
}

}  // namespace

}  // namespace admin_functions_repo_test
