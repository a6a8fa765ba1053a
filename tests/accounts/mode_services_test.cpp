#include <QElapsedTimer>

#include "accounts/integration_mode_service.h"
#include "accounts/plan_mode_service.h"
#include "accounts/user_settings_service.h"
#include "support/log_capture.h"
#include "user_doc_fixture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace mode_services_test {

using namespace std::chrono_literals;

namespace {

const FakeSignedInUser::User kAnna{"uidAnna", QStringLiteral("anna@clinic.se"), std::nullopt};
const FakeSignedInUser::User kBo{"uidBo", QStringLiteral("bo@clinic.se"), std::nullopt};

class ModeServicesTest : public UserDocFixture {
 protected:
  // Starts a poll of every document watch, so that a change made by another writer comes in.
  void poll() { timers.advance(30s); }
  // The same inside a wait, at most once a second: a poll still unanswered at the second tick after
  // it began is given up, and a busy emulator can take longer than one turn of the wait to answer.
  void pollWhileWaiting() {
    if (sincePoll.isValid() && sincePoll.elapsed() < 1000) return;
    sincePoll.start();
    poll();
  }
  QElapsedTimer sincePoll;
};

}  // namespace

TEST_F(ModeServicesTest, PlanModeFollowsTheSignedInUsersDocument) {
  writeAsOther(kAnna.uid, DocMap{{"planMode", "plus"}});
  UserSettingsService settings(users(), WhisperPreferencesRepo(prefs));
  PlanModeService service(users(), settings);
  std::vector<QString> heard;
  auto sub = service.mode().listen([&](const QString& m) { heard.push_back(m); });
  EXPECT_EQ(service.mode().value(), "free") << "before start";

  auth.signIn(kAnna);
  service.start();
  service.start();
  ASSERT_TRUE(spinUntil([&] { return service.mode().value() == "plus"; }));
  EXPECT_FALSE(service.isFree());
  EXPECT_EQ(timers.activeCount(), 1) << "a second start adds nothing";

  writeAsOther(kAnna.uid, DocMap{{"planMode", " plus "}});
  const int before = requests;
  // A poll asked for while a fetch is in flight is dropped: a second fetch starts only once the
  // first one has come back.
  ASSERT_TRUE(spinUntil([&] { pollWhileWaiting(); return requests >= before + 2; }));
  writeAsOther(kAnna.uid, DocMap{{"planMode", "Plus"}});
  ASSERT_TRUE(spinUntil([&] { pollWhileWaiting(); return service.mode().value() == "free"; })) << "another letter case is not plus";
  EXPECT_EQ(heard, (std::vector<QString>{"plus", "free"})) << "equal values notify nobody";

  // Written before the sign-in: a poll asked for while the new user's first fetch is in flight is
  // dropped, so a write after it could only show at the next tick.
  writeAsOther(kBo.uid, DocMap{{"planMode", "plus"}});
  auth.signIn(kBo);
  ASSERT_TRUE(spinUntil([&] { return service.mode().value() == "plus"; }));
  auth.signOut();
  ASSERT_TRUE(spinUntil([&] { return service.mode().value() == "free"; }));
  EXPECT_EQ(heard, (std::vector<QString>{"plus", "free", "plus", "free"}));
}

TEST_F(ModeServicesTest, SetPlanModeChangesAtOnceThenWrites) {
  writeAsOther(kAnna.uid, DocMap{{"planMode", "plus"}});
  auth.signIn(kAnna);
  UserSettingsService settings(users(), WhisperPreferencesRepo(prefs));
  PlanModeService service(users(), settings);
  service.start();
  ASSERT_TRUE(spinUntil([&] { return service.mode().value() == "plus"; }));

  auto choosing = start(service.setPlanMode(QStringLiteral("free")));
  EXPECT_EQ(service.mode().value(), "free") << "before anything is stored";
  ASSERT_TRUE(spinUntil([&] { return choosing->done; }));
  ASSERT_FALSE(choosing->error);
  EXPECT_EQ(stored(kAnna.uid).value("planMode"), DocValue("free"));
  EXPECT_EQ(settings.cached()->planMode, "free");
  spinFor(200);
  EXPECT_EQ(service.mode().value(), "free") << "the document comes back with the same value";

  runTask(service.setPlanMode(QStringLiteral("plus")));
  EXPECT_EQ(service.mode().value(), "plus");
  EXPECT_EQ(stored(kAnna.uid).value("planMode"), DocValue("plus"));
  EXPECT_EQ(settings.cached()->planMode, "plus");

  for (const char* other : {"PLUS", "pro", ""}) {
    SCOPED_TRACE(other);
    runTask(service.setPlanMode(QStringLiteral("plus")));
    auto normalising = start(service.setPlanMode(QString::fromUtf8(other)));
    EXPECT_EQ(service.mode().value(), "free");
    ASSERT_TRUE(spinUntil([&] { return normalising->done; }));
    EXPECT_EQ(stored(kAnna.uid).value("planMode"), DocValue("free"));
  }

  // A failed write reaches the caller; the mode keeps the chosen value.
  runTask(emulator->setRules(kDenyAll));
  EXPECT_ANY_THROW(runTask(service.setPlanMode(QStringLiteral("plus"))));
  EXPECT_EQ(service.mode().value(), "plus");
  EXPECT_EQ(settings.cached()->planMode, "free");

  // Signed out: the mode changes, nothing is stored, the settings cache keeps its value.
  runTask(emulator->setRules(kAllowAll));
  auth.signOut();
  ASSERT_TRUE(spinUntil([&] { return service.mode().value() == "free"; }));
  runTask(service.setPlanMode(QStringLiteral("plus")));
  EXPECT_EQ(service.mode().value(), "plus");
  EXPECT_EQ(stored(kAnna.uid).value("planMode"), DocValue("free"));
  EXPECT_EQ(settings.cached()->planMode, "free");
}

TEST_F(ModeServicesTest, ListenErrorsAreLoggedAndTheLastModeStays) {
  writeAsOther(kAnna.uid, DocMap{{"planMode", "plus"}, {"journalIntegration", "Tolbek"}});
  auth.signIn(kAnna);
  UserSettingsService settings(users(), WhisperPreferencesRepo(prefs));
  PlanModeService plan(users(), settings);
  IntegrationModeService integration(users());
  plan.start();
  integration.start();
  ASSERT_TRUE(spinUntil([&] { return plan.mode().value() == "plus" && integration.current() == "Tolbek"; }));

  LogCapture logs;
  writeAsOther(kAnna.uid, DocMap{{"planMode", 5}, {"journalIntegration", false}});
  poll();
  ASSERT_TRUE(spinUntil([&] {
    return logs.startingWith("PlanModeService user-doc listen error: ").size() == 1 &&
           logs.startingWith("IntegrationModeService user-doc listen error: ").size() == 1;
  }));
  EXPECT_EQ(plan.mode().value(), "plus");
  EXPECT_EQ(integration.current(), "Tolbek");

  writeAsOther(kAnna.uid, DocMap{{"planMode", "free"}, {"journalIntegration", ""}});
  poll();
  EXPECT_TRUE(spinUntil([&] { return plan.mode().value() == "free"; })) << "the watch went on after the error";
  EXPECT_TRUE(spinUntil([&] { return integration.current() == ""; })) << "taken as stored";
}

TEST_F(ModeServicesTest, IntegrationModeMirrorsTheDocumentAndIsTheOwnRegisterSignedOut) {
  writeAsOther(kAnna.uid, DocMap{{"journalIntegration", "Tolbek"}});
  IntegrationModeService service(users());
  EXPECT_EQ(service.current(), "DizoduRorari");
  service.start();
  auth.signIn(kAnna);
  ASSERT_TRUE(spinUntil([&] { return service.current() == "Tolbek"; }));
  auth.signIn(kBo);
  ASSERT_TRUE(spinUntil([&] { return service.current() == "DizoduRorari"; })) << "a missing key";
  writeAsOther(kBo.uid, DocMap{{"journalIntegration", " Tolbek"}});
  poll();
  EXPECT_TRUE(spinUntil([&] { return service.current() == " Tolbek"; }));
  auth.signOut();
  ASSERT_TRUE(spinUntil([&] { return service.current() == "DizoduRorari"; }));
}

}  // namespace mode_services_test
