// The analytics page's refresh rules and controller, without the page: the flag rules, what a
// refresh shows for each outcome, one refresh at a time, the automatic refresh once per clinic
// after the next frame, and a controller that goes away while its refresh runs.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QPointer>
#include <memory>

#include "analytics/analytics_dashboard_refresh.h"
#include "base/errors/app_exception.h"
#include "base/errors/backend_failure.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_dashboard_refresh_test {

namespace {

using Data = AnalyticsDashboardData;

// No documents at all still give a record, one without figures. That is the case in which a
// loading state or an automatic refresh can be due.
Data emptyRecord() { return Data::fromDocs(QStringLiteral("c1"), {}); }

// A default overview is enough to count as figures, even though its values are not filled in. The
// rules look at whether a source is present, not at its numbers.
Data recordWithFigures() {
  Data::Fields fields;
  fields.clinicId = QStringLiteral("c1");
  fields.overview = AnalyticsOverview{};
  return Data(std::move(fields));
}

// The refresh function of the tests: counts its calls, may wait for a gate, then fails as told.
struct FakeRefresh {
  int calls = 0;
  QStringList clinics;
  // Null lets a call run through without suspending. Otherwise the call stays suspended until the
  // test opens the gate.
  std::shared_ptr<QPromise<void>> gate;
  std::exception_ptr failure;
};

// The fake comes in by value as a shared pointer, so the coroutine frame keeps it alive while
// suspended, even after the controller that made the call is gone.
Task<void> fakeRefresh(std::shared_ptr<FakeRefresh> fake, QString clinicId) {
  // Counting comes before the wait, so a test can see that a call has started while its gate is
  // still closed.
  ++fake->calls;
  fake->clinics << clinicId;
  if (const std::shared_ptr<QPromise<void>> gate = fake->gate) {
    QFuture<void> open = gate->future();
    co_await open;
  }
  if (fake->failure) std::rethrow_exception(fake->failure);
}

// start() marks the future as running, and a coroutine awaiting it resumes only after finish(),
// which open() calls.
std::shared_ptr<QPromise<void>> closedGate() {
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  return gate;
}

void open(const std::shared_ptr<QPromise<void>>& gate) { gate->finish(); }

class RefreshControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QStringLiteral("en")));
    messenger = new SnackMessenger(window.get());
    window->resize(600, 400);
    window->show();
    controller = makeController();
  }

  // The refresh lambda holds its own reference to the fake, while the change callback writes to
  // the fixture through `this`. A controller made here must therefore not report changes after the
  // fixture has gone.
  std::unique_ptr<AnalyticsDashboardRefreshController> makeController() {
    return std::make_unique<AnalyticsDashboardRefreshController>(
        [f = fake](QString clinicId) { return fakeRefresh(f, std::move(clinicId)); }, [this] { ++changes; },
        &ticker);
  }

  std::shared_ptr<FakeRefresh> fake = std::make_shared<FakeRefresh>();
  int changes = 0;
  QObject ticker;
  std::unique_ptr<QWidget> window;
  SnackMessenger* messenger = nullptr;
  // Declared last and so destroyed first, before the window, the ticker and the counter that its
  // callbacks and pointers refer to.
  std::unique_ptr<AnalyticsDashboardRefreshController> controller;
};

}  // namespace

TEST(AnalyticsDashboardRefreshState, TheFlagRules) {
  AnalyticsDashboardRefreshState state;
  EXPECT_TRUE(state.syncClinic(QStringLiteral("a")));
  // Syncing the same clinic again reports no change, so repeated syncs do not grant a second
  // automatic refresh.
  EXPECT_FALSE(state.syncClinic(QStringLiteral("a")));

  // The loading state: none with figures; else while a refresh runs or before the automatic one
  // was granted; else while the cache has not answered.
  EXPECT_TRUE(state.showLoadingState(emptyRecord(), false)) << "the automatic refresh is still to come";
  // Figures win even though the cache is said to be still loading.
  EXPECT_FALSE(state.showLoadingState(recordWithFigures(), true));

  // One automatic refresh per clinic, never for a record with figures.
  EXPECT_FALSE(state.consumeAutoRefreshRequest(recordWithFigures()));
  // The refusal just above did not use up the clinic's grant: the first empty record still gets
  // it, and the next one does not.
  EXPECT_TRUE(state.consumeAutoRefreshRequest(emptyRecord()));
  EXPECT_FALSE(state.consumeAutoRefreshRequest(emptyRecord()));
  // With the grant used and no refresh running, only the second argument decides, so true shows
  // the loading state and false does not.
  EXPECT_TRUE(state.showLoadingState(emptyRecord(), true));
  EXPECT_FALSE(state.showLoadingState(emptyRecord(), false));

  EXPECT_TRUE(state.beginRefresh());
  EXPECT_FALSE(state.beginRefresh()) << "one refresh at a time";
  // The cache has answered here, so the running refresh alone brings the loading state back.
  EXPECT_TRUE(state.showLoadingState(emptyRecord(), false));

  // A new clinic resets the automatic refresh and the missing cache, but not the running refresh.
  state.cacheUnavailable = true;
  EXPECT_TRUE(state.syncClinic(QStringLiteral("b")));
  // Before the sync all three flags were true for clinic "a". Only the running refresh stays true,
  // because it has yet to end.
  EXPECT_EQ(state, (AnalyticsDashboardRefreshState{true, false, false, QStringLiteral("b")}));
  state.endRefresh();
  state.cacheUnavailable = true;
  // Clinic "b" has not used its grant and no refresh is running, so the missing cache alone causes
  // the refusal.
  EXPECT_FALSE(state.consumeAutoRefreshRequest(emptyRecord())) << "no automatic refresh for a missing cache";
  state.markRefreshSuccess();
  EXPECT_FALSE(state.cacheUnavailable);
}

TEST_F(RefreshControllerTest, EachOutcomeShowsItsMessageOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    bool asked;
    QString snack;  // empty: none
    bool unavailable;
  };
  // The failure's code decides the outcome: deadline-exceeded is quoted in the message, while
  // not-found marks the cache as missing and shows no message.
  const auto deadline = std::make_exception_ptr(
      BackendFailure(QStringLiteral("analytics.refreshClinicDashboard"), QStringLiteral("deadline-exceeded")));
  const auto notFound = std::make_exception_ptr(
      BackendFailure(QStringLiteral("analytics.refreshClinicDashboard"), QStringLiteral("not-found")));
  const auto other = std::make_exception_ptr(AppException(QStringLiteral("socket closed")));
  const std::vector<Case> cases = {
      {"success", nullptr, true, QString(), false},
      {"deadline after a tap", deadline, true, QStringLiteral("Could not refresh the report (deadline-exceeded)."), false},
      {"deadline, automatic", deadline, false, QString(), false},
      {"not found after a tap", notFound, true, QString(), true},
      {"another error after a tap", other, true, QStringLiteral("Could not refresh the report."), false},
      {"another error, automatic", other, false, QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new controller for each case keeps flags from leaking, such as the missing cache left by
    // the not-found case.
    controller = makeController();
    controller->syncClinicContext(QStringLiteral("c1"));
    // A minute on screen keeps a message from expiring before the checks below read it.
    messenger->setDisplayDuration(60'000);
    fake->failure = c.failure;
    // The closed gate holds the refresh midway, so the running state and the spinner can be
    // checked before the outcome arrives.
    fake->gate = closedGate();
    changes = 0;
    bool done = false;
    // The lambda captures nothing and takes all it needs as parameters, which are copied into the
    // coroutine frame. Captures would be lost with the temporary lambda at the end of this
    // statement, while the coroutine is still waiting.
    [](AnalyticsDashboardRefreshController* r, QWidget* w, bool asked, bool* flag) -> Task<void> {
      co_await r->refresh(w, QStringLiteral("c1"), asked);
      *flag = true;
    }(controller.get(), window.get(), c.asked, &done);
    // This holds without spinning the event loop, since the refresh runs synchronously up to the
    // gate.
    EXPECT_TRUE(controller->state().isRefreshing);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(controller->spinner());
    EXPECT_EQ(controller->spinner()->state(), QAbstractAnimation::Running);

    open(fake->gate);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(controller->state().isRefreshing);
    EXPECT_EQ(controller->state().cacheUnavailable, c.unavailable);
    EXPECT_EQ(controller->spinner()->state(), QAbstractAnimation::Stopped);
    // The spinner is rewound as well as stopped, so the icon does not rest at an odd angle.
    EXPECT_EQ(controller->spinner()->currentTime(), 0);
    if (c.snack.isEmpty()) {
      // That nothing appears can only be seen by watching for a while.
      EXPECT_TRUE(holdsFor(50, [&] { return messenger->currentText().isEmpty(); }));
    } else {
      EXPECT_TRUE(spinUntil([&] { return messenger->currentText() == c.snack; })) << messenger->currentText().toStdString();
    }
    // Clear the messenger for the next case.
    delete messenger;
    messenger = new SnackMessenger(window.get());
  }
  EXPECT_EQ(fake->clinics.size(), int(cases.size()));
}

TEST_F(RefreshControllerTest, ASecondRefreshWhileOneRunsStartsNothingAndSuccessClearsTheMissingCache) {
  controller->syncClinicContext(QStringLiteral("c1"));
  controller->setCacheUnavailable(true);
  fake->gate = closedGate();
  detach(controller->refresh(window.get(), QStringLiteral("c1"), true), "first");
  // The first call has already set the running flag when this one starts, so it ends without
  // reaching the refresh function.
  detach(controller->refresh(window.get(), QStringLiteral("c1"), true), "second");
  EXPECT_EQ(fake->calls, 1);
  open(fake->gate);
  ASSERT_TRUE(spinUntil([&] { return !controller->state().isRefreshing; }));
  EXPECT_FALSE(controller->state().cacheUnavailable);
  // The count runs from SetUp, so neither the two setters nor the second refresh added a
  // notification.
  EXPECT_EQ(changes, 3) << "the start, the success and the end";
}

TEST_F(RefreshControllerTest, TheAutomaticRefreshRunsOncePerClinicAfterTheNextFrame) {
  controller->syncClinicContext(QStringLiteral("c1"));
  controller->maybeAutoRefresh(window.get(), QStringLiteral("c1"), emptyRecord());
  EXPECT_EQ(fake->calls, 0) << "not inside the build";
  ASSERT_TRUE(spinUntil([&] { return fake->calls == 1; }));
  // The clinic's grant is already used, so this request and the one after the refresh start
  // nothing. The list of clinics below proves it by holding "c1" once.
  controller->maybeAutoRefresh(window.get(), QStringLiteral("c1"), emptyRecord());
  ASSERT_TRUE(spinUntil([&] { return !controller->state().isRefreshing; }));
  controller->maybeAutoRefresh(window.get(), QStringLiteral("c1"), emptyRecord());

  controller->syncClinicContext(QStringLiteral("c2"));
  controller->maybeAutoRefresh(window.get(), QStringLiteral("c2"), emptyRecord());
  ASSERT_TRUE(spinUntil([&] { return fake->calls == 2; }));
  EXPECT_EQ(fake->clinics, (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));

  // A context that goes before the frame asks for nothing.
  controller->syncClinicContext(QStringLiteral("c3"));
  auto* context = new QWidget(window.get());
  controller->maybeAutoRefresh(context, QStringLiteral("c3"), emptyRecord());
  // The context must go before the event loop runs again, because the request waits for the next
  // frame.
  delete context;
  EXPECT_TRUE(holdsFor(100, [&] { return fake->calls == 2; }));
}

TEST_F(RefreshControllerTest, AControllerThatGoesWhileItsRefreshRunsTouchesNothing) {
  controller->syncClinicContext(QStringLiteral("c1"));
  fake->gate = closedGate();
  // With a live controller this failure after a tap would show a message, so silence below means
  // that the resumed refresh stopped early.
  fake->failure = std::make_exception_ptr(
      BackendFailure(QStringLiteral("analytics.refreshClinicDashboard"), QStringLiteral("deadline-exceeded")));
  detach(controller->refresh(window.get(), QStringLiteral("c1"), true), "refresh");
  const QPointer<QVariantAnimation> spinner = controller->spinner();
  const int changesBefore = changes;
  controller->dispose();
  EXPECT_TRUE(controller->isDisposed());
  EXPECT_TRUE(spinner.isNull()) << "the spin animation is released";
  // The controller is freed while its refresh is still suspended at the gate. Opening the gate
  // afterwards resumes the coroutine without its controller.
  controller.reset();

  open(fake->gate);
  EXPECT_TRUE(holdsFor(100, [&] { return messenger->currentText().isEmpty(); }));
  EXPECT_EQ(changes, changesBefore);
}

}  // namespace analytics_dashboard_refresh_test
