// The pilot tools: what each action shows for the backend's answers and failures, what the seed
// sends, and that nothing is called while signed out.
#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>
#include <functional>

#include "cloud/functions/callable_functions.h"
#include "engine/channels.h"
#include "schedule/tolbek_pilot_tools_service.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace tolbek_pilot_tools_service_test {

namespace {

// What the fake native side answers for one function: data, or an error with code and message.
struct Answer {
  // Passed on as the call's result when errorCode is empty; not used for an error.
  QVariant data;
  QString errorCode;  // empty: success
  QString errorMessage;
  // An invalid QVariant means no details, and the handler then leaves the key out of the error
  // altogether.
  QVariant errorDetails;
};

Answer ok(QVariant data) { return {.data = std::move(data)}; }
Answer error(const char* code, const char* message, QVariant details = {}) {
  return {.errorCode = QString::fromLatin1(code), .errorMessage = QString::fromLatin1(message), .errorDetails = std::move(details)};
}

// The client's native side on its channel, answering by function name and recording the calls.
struct NativeSide {
  // A function without an entry gets a default Answer, which has no error code and so counts as a
  // success with no data.
  QMap<QString, Answer> answers;
  QStringList calls;
  // Holds the latest arguments per function name, so a second call of the same function replaces
  // the first, while calls keeps both in order.
  QMap<QString, QVariantMap> arguments;
  // Declared last so that the maps its lambda writes to exist before it and outlive it. The lambda
  // holds this, so a copy or move of the struct would leave it pointing at the old object.
  FakeMethodHandler handler{QString::fromLatin1(kCloudFunctionsChannel), [this](const QString&, const QVariant& args) {
                              const QVariantMap map = args.toMap();
                              const QString name = map.value(QStringLiteral("functionName")).toString();
                              calls << name;
                              arguments[name] = map;
                              const Answer a = answers.value(name);
                              if (a.errorCode.isEmpty()) return engine::MethodResult::success(a.data);
                              // The callable's own code travels inside the details map, while the
                              // channel error's code is the same for all failures. The expected
                              // texts show the inner one, as in "failed-precondition No tenant".
                              QVariantMap details{{QStringLiteral("code"), a.errorCode}};
                              if (a.errorDetails.isValid()) details[QStringLiteral("details")] = a.errorDetails;
                              return engine::MethodResult::error(QStringLiteral("firebase_functions"), a.errorMessage, details);
                            }};
};

// The id "u1" given here is what the seed later sends as its clinicId.
TolbekPilotToolsService signedIn() {
  return TolbekPilotToolsService(AdminFunctionsRepo([] { return std::optional<QString>(QStringLiteral("u1")); },
                                                    [] { return true; }));
}

enum class Action { provision, refresh, dryRun, create };

// Maps an action to its service call so that one table can cover them all. The dry run and the
// real seed differ only in the first argument; both leave force off and use seed version 1.
std::optional<TolbekPilotToolOutcome> run(TolbekPilotToolsService& service, Action action) {
  switch (action) {
    case Action::provision:
      return runTask(service.provisionAnalytics());
    case Action::refresh:
      return runTask(service.refreshTolbekContext());
    case Action::dryRun:
      return runTask(service.seedTolbekPilotData(true, false, 1));
    case Action::create:
      return runTask(service.seedTolbekPilotData(false, false, 1));
  }
  // The switch covers every enumerator, so this is reached only by a value outside the enum.
  return std::nullopt;
}

const QString kProvision = QStringLiteral("provisionClinicAnalytics");
const QString kRefresh = QStringLiteral("refreshTolbekPilotContext");
const QString kSeed = QStringLiteral("seedTolbekPilotData");

// One row of the table: the action, the scripted answers, and what must come out. The detail is
// the long text with the JSON payload, the message the short line without it.
struct OutcomeCase {
  const char* name;
  Action action;
  QMap<QString, Answer> answers;
  bool success;
  QString detail;
  QString message;
  // Compared whole and in order, so it also proves which functions were not called after a
  // failure.
  QStringList calls;
};

// A case is listed by its name, not by its bytes (pointers among them, different in every run).
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class TolbekPilotOutcomes : public testing::TestWithParam<OutcomeCase> {};

// The native side is built anew for each case and has to stay alive while the action runs, since
// it is what answers the channel.
TEST_P(TolbekPilotOutcomes, ShowWhatTheBackendAnswered) {
  const OutcomeCase& c = GetParam();
  NativeSide native;
  native.answers = c.answers;
  TolbekPilotToolsService service = signedIn();
  const std::optional<TolbekPilotToolOutcome> outcome = run(service, c.action);
  // Fatal, because the lines below dereference the outcome.
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->success, c.success);
  EXPECT_EQ(outcome->detail, c.detail);
  EXPECT_EQ(outcome->message, c.message);
  EXPECT_EQ(native.calls, c.calls);
}

// A success detail is a headline, a line break and the answer as indented JSON. A failure is the
// function name, the code and the message, a line break, then the details as compact JSON or
// nothing. A seed runs provisioning, refresh and seed in that order: a failed provisioning is
// passed over, but a failed refresh ends the run and is reported under seedTolbekPilotData, the
// action the user started. An empty message still leaves the space after the code, as in
// "deadline-exceeded ".
INSTANTIATE_TEST_SUITE_P(
    Cases, TolbekPilotOutcomes,
    testing::Values(
        OutcomeCase{"AnAnswerThatIsNotAMapIsShownUnderData", Action::provision, {{kProvision, ok(QStringLiteral("ok"))}},
                    true, QStringLiteral("provisionClinicAnalytics completed.\n{\n  \"data\": \"ok\"\n}"),
                    QStringLiteral("Analytics provisioning completed."), {kProvision}},
        OutcomeCase{"AFailureWithoutDetailsEndsInABareLineBreak", Action::provision,
                    {{kProvision, error("failed-precondition", "No tenant")}}, false,
                    QStringLiteral("provisionClinicAnalytics failed: failed-precondition No tenant\n"),
                    QStringLiteral("Provision failed: failed-precondition No tenant"), {kProvision}},
        OutcomeCase{"AFailureShowsItsDetails", Action::refresh,
                    {{kRefresh, error("permission-denied", "Admins only", QVariantMap{{QStringLiteral("role"), QStringLiteral("staff")}})}},
                    false, QStringLiteral("refreshTolbekPilotContext failed: permission-denied Admins only\n{\"role\":\"staff\"}"),
                    QStringLiteral("Context refresh failed: permission-denied Admins only"), {kRefresh}},
        OutcomeCase{"ARefreshShowsTheAnswer", Action::refresh,
                    {{kRefresh, ok(QVariantMap{{QStringLiteral("tenant"), QStringLiteral("t1")}})}}, true,
                    QStringLiteral("refreshTolbekPilotContext completed.\n{\n  \"tenant\": \"t1\"\n}"),
                    QStringLiteral("Tolbek pilot context refreshed."), {kRefresh}},
        OutcomeCase{"AFailedProvisioningDoesNotStopASeed", Action::create,
                    {{kProvision, error("internal", "Boom")},
                     {kRefresh, ok(QVariantMap())},
                     {kSeed, ok(QVariantMap{{QStringLiteral("patients"), 16}})}},
                    true, QStringLiteral("Pilot seed completed.\n{\n  \"patients\": 16\n}"),
                    QStringLiteral("Tolbek pilot data created successfully."), {kProvision, kRefresh, kSeed}},
        OutcomeCase{"ADryRunSaysSo", Action::dryRun,
                    {{kProvision, ok(QVariantMap())}, {kRefresh, ok(QVariantMap())}, {kSeed, ok(QVariantMap())}}, true,
                    QStringLiteral("Dry-run completed.\n{}"), QStringLiteral("Dry-run completed successfully."),
                    {kProvision, kRefresh, kSeed}},
        OutcomeCase{"AFailedRefreshEndsTheSeed", Action::create,
                    {{kProvision, ok(QVariantMap())}, {kRefresh, error("not-found", "No pilot clinic")}}, false,
                    QStringLiteral("seedTolbekPilotData failed: not-found No pilot clinic\n"),
                    QStringLiteral("Pilot seed failed: not-found No pilot clinic"), {kProvision, kRefresh}},
        OutcomeCase{"AFailedSeedShowsItsOwnFailure", Action::create,
                    {{kProvision, ok(QVariantMap())}, {kRefresh, ok(QVariantMap())}, {kSeed, error("deadline-exceeded", "")}},
                    false, QStringLiteral("seedTolbekPilotData failed: deadline-exceeded \n"),
                    QStringLiteral("Pilot seed failed: deadline-exceeded "), {kProvision, kRefresh, kSeed}}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// The values differ from those in run(), with force on and seed version 2, so they must come from
// the arguments. The three counts are not passed in; the service supplies them itself.
TEST(TolbekPilotTools, TheSeedSendsItsCountsWithA540SecondTimeOut) {
  NativeSide native;
  TolbekPilotToolsService service = signedIn();
  ASSERT_TRUE(runTask(service.seedTolbekPilotData(false, true, 2)).has_value());
  // The seed makes three calls, and the arguments are kept by function name, so the ones read here
  // are those of the seed call itself.
  const QVariantMap call = native.arguments.value(kSeed);
  EXPECT_EQ(call.value(QStringLiteral("region")).toString(), QStringLiteral("europe-west3"));
  // The channel carries the time-out in milliseconds: 540 s is 540000.
  EXPECT_EQ(call.value(QStringLiteral("timeout")).toLongLong(), 540000);
  const QVariantMap sent = call.value(QStringLiteral("parameters")).toMap();
  EXPECT_EQ(sent.value(QStringLiteral("clinicId")).toString(), QStringLiteral("u1"));
  EXPECT_EQ(sent.value(QStringLiteral("dryRun")).toBool(), false);
  EXPECT_EQ(sent.value(QStringLiteral("force")).toBool(), true);
  EXPECT_EQ(sent.value(QStringLiteral("seedVersion")).toInt(), 2);
  EXPECT_EQ(sent.value(QStringLiteral("patientCount")).toInt(), 16);
  EXPECT_EQ(sent.value(QStringLiteral("bookingCount")).toInt(), 32);
  EXPECT_EQ(sent.value(QStringLiteral("invoiceCount")).toInt(), 10);
}

TEST(TolbekPilotTools, SignedOutEveryActionGivesNoneAndCallsNothing) {
  NativeSide native;
  // Only the id callback differs from signedIn(); the second one still returns true, so the
  // missing id alone stops the actions.
  TolbekPilotToolsService service(AdminFunctionsRepo([] { return std::optional<QString>(); }, [] { return true; }));
  EXPECT_FALSE(service.hasCurrentFirebaseClinic());
  for (Action action : {Action::provision, Action::refresh, Action::dryRun, Action::create}) {
    EXPECT_FALSE(run(service, action).has_value());
  }
  // A native side is present for this check: it would have recorded a call, which an empty list
  // rules out.
  EXPECT_TRUE(native.calls.isEmpty());
}

// This host has no native side for the callables: every action ends in a failure outcome with the
// client's own code and message.
TEST(TolbekPilotTools, WithoutANativeSideEveryActionFails) {
  // No NativeSide is created in this test, so the channel has nobody to answer it.
  TolbekPilotToolsService service = signedIn();
  EXPECT_TRUE(service.hasCurrentFirebaseClinic());
  // Starts with the code "unknown", then the message, the same pair that a backend failure shows.
  // There are no details, so the expected detail texts below end in the bare line break.
  const QString missing = QStringLiteral("unknown Unable to establish connection on channel: \"plugins/cloud_functions\".");
  const struct {
    Action action;
    QString detail;
    QString message;
  } cases[] = {
      {Action::provision, QStringLiteral("provisionClinicAnalytics failed: ") + missing + u'\n',
       QStringLiteral("Provision failed: ") + missing},
      {Action::refresh, QStringLiteral("refreshTolbekPilotContext failed: ") + missing + u'\n',
       QStringLiteral("Context refresh failed: ") + missing},
      {Action::create, QStringLiteral("seedTolbekPilotData failed: ") + missing + u'\n',
       QStringLiteral("Pilot seed failed: ") + missing},
  };
  // The create case gets past the failed provisioning and ends at the refresh, which fails the
  // same way, so its text names the seed.
  for (const auto& c : cases) {
    const std::optional<TolbekPilotToolOutcome> outcome = run(service, c.action);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->detail, c.detail);
    EXPECT_EQ(outcome->message, c.message);
  }
}

}  // namespace

}  // namespace tolbek_pilot_tools_service_test
