// The analytics page offscreen over the real repository: the dashboard cache in the
// document-database emulator, its refresh through the Functions emulator's development stand-in
// (which writes into the build's project), the user's clinic from a scripted sign-in stream.
// Loading and the background refresh, a clinic without a cache, sign-out and another user, a
// refresh that runs out of time, a page that goes while its refresh runs, the tabs and what they
// get, the release of the page's parts, and the header's time. At the end one question end to
// end: typed in the report tab, answered on the device by the report agent whose chart query
// reaches the loopback analytics gateway, saved, and listed under My reports.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include "analytics/agent/analytics_report_agent_context_factory.h"
#include "analytics/agent/gemma_report_agent.h"
#include "analytics/views/analytics_ai_result_sheet.h"
#include "analytics/views/analytics_controls.h"
#include "analytics/views/analytics_dashboard_page.h"
#include "analytics/views/analytics_report_states.h"
#include "analytics/views/analytics_report_tab.h"
#include "analytics/views/analytics_saved_reports.h"
#include "analytics/analytics_fixtures.h"
#include "analytics/refresh_stand_in_fixture.h"
#include "base/prefs/preferences.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/functions/functions_rest.h"
#include "cloud/http/authed_http.h"
#include "jobs/gemma_engine.h"
#include "support/async_test.h"
#include "support/emulator_endpoints.h"
#include "support/emulator_client_fixture.h"
#include "support/fake_timers.h"
#include "support/firestore_emulator.h"
#include "support/log_capture.h"
#include "support/mcp_gateway_peer.h"
#include "support/scoped_time_zone.h"
#include "support/scripted_language_model_runtime.h"
#include "support/storage_test_env.h"
#include "support/unsigned_id_token.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_dashboard_page_test {

using analytics_test::at;
using analytics_test::cacheDoc;
using analytics_test::cacheDocPath;
using Data = AnalyticsDashboardData;
using namespace std::chrono_literals;

namespace {

// The press lands at the centre of the widget's own rectangle and goes through its mouse handling,
// so a disabled button reacts as it would to a user, unlike a direct call of its handler.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// A task that finishes with a fixed answer. `value` is taken by copy, so it stays in the
// coroutine's frame even if the task is awaited after the caller has returned.
Task<bool> answer(bool value) { co_return value; }

// The report agent on `engine` while nothing records and the pipeline is idle.
std::shared_ptr<GemmaReportAgent> idleAgentOn(GemmaEngine& engine) {
  // The agent is handed a plain pointer, so `engine` has to outlive it. The fixtures keep the
  // engine as a member and delete the page in TearDown, before their members go.
  GemmaReportAgent::Options agent;
  agent.engine = &engine;
  agent.isRecording = [] { return false; };
  agent.pipelineBusy = [] { return false; };
  return std::make_shared<GemmaReportAgent>(agent);
}

// A window like the application's: theme, language, snack bars and the overlay root.
struct PageWindow {
  // Property, theme and language are put on the root before a page is built under it, so that a
  // page finds them in its constructor.
  explicit PageWindow(const char* language = "en") {
    root.setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &root);
    AppLocalizationsScope::install(&root, lookupAppLocalizations(QString::fromLatin1(language)));
    layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    messenger = new SnackMessenger(&root);
    // A long display time keeps a message up until the test reads it, and a check that no message
    // came cannot pass just because one has already gone.
    messenger->setDisplayDuration(600'000);
    root.resize(1280, 900);
    // The root has to be shown: isVisible() on a child such as the banner is true only while its
    // ancestors are visible too.
    root.show();
  }
  QWidget root;
  QVBoxLayout* layout;
  SnackMessenger* messenger;
};

// The tab view the page shows now, as `View`.
template <typename View>
View* shownTab(const AnalyticsDashboardPage* page) {
  // Null when the page has no switcher or when the current tab is of another type, so callers
  // assert the result before using it. The pointer holds only until the tab is left, since the
  // page then drops the view.
  return page->switcher() ? qobject_cast<View*>(page->switcher()->currentView()) : nullptr;
}

// The fixture of the page tests on the REST path. services() wires a page to the emulators and to
// fakes owned here, open() puts it in a window, and signIn() and signOut() drive it through the
// `uids` stream. Refreshes are counted from log lines for one clinic id, so a test can tell how
// many ran and for whom.
class AnalyticsPageTest : public RefreshStandInFixture {
 protected:
  // Declared before `engine`, which is built from it: members are initialised in the order of
  // their declaration.
  std::shared_ptr<ScriptedLanguageModelRuntime> runtime = std::make_shared<ScriptedLanguageModelRuntime>();
  GemmaEngine engine{runtime, QStringLiteral("windows_x64")};

  void SetUp() override {
    RefreshStandInFixture::SetUp();
    // A fatal failure in the base's SetUp returns only from that function, so it has to be asked
    // for here before going on.
    if (HasFatalFailure()) return;
    // A new id for each test keeps its documents and its counted log lines apart from those of
    // other tests.
    clinic = newClinicId();
    log = std::make_unique<LogCapture>();
  }
  void TearDown() override {
    // The page goes first, while the window, the streams and the database it points to still live.
    // Where a test has already deleted it, the QPointer is null and the delete does nothing.
    delete page.data();
    window.reset();
    RefreshStandInFixture::TearDown();
  }

  // The account has clinic data: the stand-in can build its cache.
  void giveClinicData(const QString& id) {
    // The presence of this document decides how a refresh ends: tests that leave it out see the
    // cache reported as unavailable.
    runTask(database->setDocument(QStringLiteral("users/") + id, analytics_test::doc(R"({"planMode": "free"})")));
  }

  // The Functions client of the page, signing as the user signed in now. It lives for the whole
  // run: a call abandoned at its time-out may still be under way.
  static FunctionsRest& functions() {
    // Built on the first call and never deleted. Its callbacks capture nothing, so a late call
    // does not reach into a fixture that has already gone.
    static FunctionsRest* client = [] {
      AuthedHttp::Options options;
      options.idToken = [](bool) -> Task<std::optional<QString>> {
        // The token is made anew on each request from the uid held at that moment, so after a
        // change of user the one shared client signs as the new user.
        co_return unsignedIdToken(signedIn(), emulatorEndpoints().options().projectId);
      };
      options.appCheckToken = []() -> Task<std::optional<QString>> { co_return std::nullopt; };
      options.mayCarryTokens = [](const QUrl& url) { return emulatorEndpoints().mayCarryTokens(url); };
      auto* http = new AuthedHttp(options);
      return new FunctionsRest(*http, [](const QString& name) {
        return emulatorEndpoints().functionUrl(QString::fromLatin1(CloudEndpoints::kRegionEuropeWest3), name);
      });
    }();
    return *client;
  }
  // Static because functions() outlives each fixture and cannot read a member of one. It keeps the
  // last uid until the next signIn(); signing out does not clear it.
  static QString& signedIn() {
    static QString uid;
    return uid;
  }

  // The default limit leaves a refresh ample time to finish, while the time-out tests pass 1ms.
  // The callbacks capture `this` and the pointers lead to members, so the page has to be gone
  // before the fixture is.
  AnalyticsDashboardPage::Services services(std::chrono::milliseconds refreshTimeout = 180s) {
    AnalyticsDashboardPage::Services s;
    s.repo.uidChanges = [this] { return uids.stream(); };
    // With the cloud SDK off, the repository works through `rest` and `functions`, which is why
    // both are set here.
    s.repo.useCloudSdk = [] { return false; };
    s.repo.backendAvailable = [] { return true; };
    s.repo.rest = database.get();
    s.repo.functions = &functions();
    s.repo.timers = timers.factory();
    s.repo.refreshTimeout = refreshTimeout;
    s.actions.isFreeMode = [] { return true; };
    // No model is downloaded and none is available, so asking for the audit report ends in the
    // message that the local model is required.
    s.actions.isModelDownloaded = [] { return answer(false); };
    s.actions.isAvailable = [] { return answer(false); };
    // The language-model runtime is there (scripted); the model is not.
    s.actions.makeAgent = [this] { return idleAgentOn(engine); };
    AnalyticsReportAgentContextFactory::Options factory;
    factory.makeClient = [this] {
      // Counting the calls lets a test prove that opening and closing a page made no query client
      // at all.
      ++clientsMade;
      return std::make_unique<McpBigQueryClient>();
    };
    // The fixture keeps its own share of the factory, so a test can still look into it after the
    // page has been deleted.
    contextFactory = std::make_shared<AnalyticsReportAgentContextFactory>(
        []() -> Task<bool> { co_return false; }, [] { return LocalJobsStats{}; }, factory);
    s.actions.contextFactory = contextFactory;
    // The compliance tab's evaluation fails at once, before it reaches any service.
    s.compliance.makeRepo = [] {
      // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
      // exception therefore ends up in the task and surfaces where the task is awaited; in a plain
      // function it would fly out of the call itself.
      return std::make_shared<ComplianceRepo>(
          nullptr, []() -> Task<bool> { throw std::runtime_error("no settings in this test"); co_return false; },
          [] { return LocalJobsStats{}; });
    };
    s.preferences = &prefs;
    return s;
  }

  AnalyticsDashboardPage* open(AnalyticsDashboardPage::Services s) {
    // One window serves the whole test, and it is made only if the test has not set one up itself.
    if (!window) window = std::make_unique<PageWindow>();
    page = new AnalyticsDashboardPage(std::move(s), &window->root);
    window->layout->addWidget(page);
    page->show();  // the page follows the clinic from its first show on
    return page;
  }
  AnalyticsDashboardPage* open() { return open(services()); }

  void signIn(const QString& uid) {
    // The uid is set before the event goes out: the page may start its refresh while handling the
    // event, and the token for that call reads signedIn().
    signedIn() = uid;
    uids.add(uid);
  }
  void signOut() { uids.add(std::nullopt); }

  // The space after the id belongs to the prefix. Without it, a count for "ab" would also take in
  // the lines of a clinic called "abc".
  int refreshesOf(const QString& id) const {
    return log->startingWith(QStringLiteral("refreshClinicDashboard start: clinicId=%1 ").arg(id)).size();
  }
  // Counts both outcomes, success and exception. A refresh still under way is in refreshesOf() but
  // not yet here, so equal counts mean that each one started has also ended.
  int refreshesEndedOf(const QString& id) const {
    return log->startingWith(QStringLiteral("refreshClinicDashboard success: clinicId=%1 ").arg(id)).size() +
           log->startingWith(QStringLiteral("refreshClinicDashboard FunctionsRestException: clinicId=%1 ").arg(id)).size();
  }
  QString snack() const { return window ? window->messenger->currentText() : QString(); }
  // Reads through `page`, so it must not be called once a test has deleted the page.
  bool refreshing() const { return page->refreshController().state().isRefreshing; }

  std::unique_ptr<LogCapture> log;
  FakeTimers timers;  // never advanced: only a refresh's reported write makes the watch poll
  StreamController<std::optional<QString>> uids;
  MemoryPreferences prefs;
  std::shared_ptr<AnalyticsReportAgentContextFactory> contextFactory;
  int clientsMade = 0;
  QString clinic;
  std::unique_ptr<PageWindow> window;
  // Becomes null by itself when the page is destroyed, whether by a test or through its parent.
  QPointer<AnalyticsDashboardPage> page;
};

}  // namespace

// The cache is built by a repository of its own before the page opens, so whatever is counted
// after that belongs to the page.
TEST_F(AnalyticsPageTest, ACompleteCacheLoadsUntilItsFirstSnapshotAndRefreshesOnceQuietly) {
  if (HasFatalFailure()) return;
  giveClinicData(clinic);
  {
    // The cache exists before the page opens.
    signedIn() = clinic;
    // Only signedIn() was set above, with no event on the stream: the token needs the user, but
    // the page must not have one yet.
    AnalyticsRepo::Options options = services().repo;
    AnalyticsRepo builder(std::move(options));
    runTask(builder.refreshClinicDashboard(clinic));
  }
  // The builder's refresh is in the log too, so the page's own are measured against this count:
  // with 1 here, the page's single refresh brings it to 2.
  const int before = refreshesOf(clinic);

  open();
  // The stream has not said yet whether someone is signed in, which is a different phase from
  // being signed out.
  EXPECT_EQ(page->phase(), AnalyticsDashboardPage::Phase::waiting);
  EXPECT_TRUE(page->waitingIndicator());
  signIn(clinic);
  // Nothing spins the event loop between signIn() and this check, so the page has to change phase
  // while the event is being delivered.
  ASSERT_EQ(page->phase(), AnalyticsDashboardPage::Phase::clinic);
  EXPECT_EQ(page->currentTab(), AnalyticsDashboardTab::report) << "a new page opens on the Report tab";
  EXPECT_TRUE(page->showsLoading()) << "until the first snapshot";
  EXPECT_EQ(page->subtitleText(), QStringLiteral("Last 30 days · Fetching the latest report"));
  auto* report = shownTab<AnalyticsReportTabBody>(page);
  ASSERT_TRUE(report);

  ASSERT_TRUE(spinUntil([&] { return page->latestRecord() && page->latestRecord()->hasAnyPayload(); }, 30000));
  EXPECT_FALSE(page->showsLoading());
  EXPECT_TRUE(page->subtitleText().startsWith(QStringLiteral("Last 30 days · Last updated ")));
  // `report` was fetched before the snapshot came. The same view must take the new data, not be
  // replaced by another one.
  EXPECT_TRUE(spinUntil([&] { return report->props().data.hasAnyPayload() && !report->props().showLoading; }));

  // The empty record before the snapshot asked for one refresh in the background.
  ASSERT_TRUE(spinUntil([&] { return refreshesEndedOf(clinic) == before + 1 && !refreshing(); }, 30000));
  // The wait above counted refreshes that ended; this counts those that started, so a second one
  // just under way would be caught.
  EXPECT_EQ(refreshesOf(clinic), before + 1);
  EXPECT_FALSE(page->refreshController().state().cacheUnavailable);
  EXPECT_EQ(page->refreshController().spinner()->state(), QAbstractAnimation::Stopped);
  // Watching for a while catches a message or a refresh that would come late, which a single check
  // would miss.
  EXPECT_TRUE(holdsFor(100, [&] { return snack().isEmpty() && refreshesOf(clinic) == before + 1; }));
}

// The shell makes every tab's page at start-up: a page that was never shown asks nothing.
TEST_F(AnalyticsPageTest, APageNeverShownFollowsNoClinic) {
  if (HasFatalFailure()) return;
  window = std::make_unique<PageWindow>();
  page = new AnalyticsDashboardPage(services(), &window->root);
  // The explicit hide has to come before addWidget(): a layout shows a widget added to a visible
  // parent unless it was hidden on purpose.
  page->hide();
  window->layout->addWidget(page);
  signIn(clinic);
  EXPECT_TRUE(holdsFor(100, [&] { return page->phase() == AnalyticsDashboardPage::Phase::waiting; }));
  EXPECT_EQ(refreshesOf(clinic), 0);

  page->show();
  // The uid is sent again, since the page did not follow the stream when the first one passed.
  signIn(clinic);
  EXPECT_EQ(page->phase(), AnalyticsDashboardPage::Phase::clinic);
}

// giveClinicData() is left out on purpose, so the refresh has nothing to build a cache from and
// ends as "not-found".
TEST_F(AnalyticsPageTest, AClinicWithoutACacheShowsTheBannerAndRetriesWithoutAMessage) {
  if (HasFatalFailure()) return;
  open();
  signIn(clinic);
  ASSERT_TRUE(spinUntil([&] { return refreshing(); }));
  EXPECT_TRUE(page->showsLoading()) << "while the refresh runs";
  // Passes if the button is disabled or has no handler; either one keeps a tap from starting a
  // second refresh.
  EXPECT_FALSE(page->refreshButton()->isEnabled() && page->refreshButton()->props().onRefresh);

  // Both conditions are needed: the flag alone could be read while the refresh is still winding
  // down.
  ASSERT_TRUE(spinUntil([&] { return page->refreshController().state().cacheUnavailable && !refreshing(); }, 30000));
  EXPECT_TRUE(spinUntil([&] { return !page->showsLoading(); })) << "once the cache has answered";
  auto* report = shownTab<AnalyticsReportTabBody>(page);
  ASSERT_TRUE(report);
  ASSERT_TRUE(spinUntil([&] { return report->banner() && report->banner()->isVisible(); }));
  EXPECT_TRUE(holdsFor(200, [&] { return refreshesOf(clinic) == 1; })) << "no second automatic refresh";

  // The banner's retry asks again; "not-found" still shows no message.
  report->props().onRetry();
  // Two ends are expected, the automatic refresh and the retry.
  ASSERT_TRUE(spinUntil([&] { return refreshesEndedOf(clinic) == 2 && !refreshing(); }, 30000));
  EXPECT_TRUE(page->refreshController().state().cacheUnavailable);
  EXPECT_TRUE(snack().isEmpty());
}

TEST_F(AnalyticsPageTest, SignOutAnotherUserAndTheSameUserAgain) {
  if (HasFatalFailure()) return;
  open();
  signIn(clinic);
  ASSERT_TRUE(spinUntil([&] { return page->refreshController().state().cacheUnavailable && !refreshing(); }, 30000));

  signOut();
  // As with signing in, the page changes within the event, so nothing is awaited here.
  ASSERT_EQ(page->phase(), AnalyticsDashboardPage::Phase::signedOut);
  ASSERT_TRUE(page->signedOutText());
  EXPECT_EQ(page->signedOutText()->text(), QStringLiteral("Sign in to see the clinic report."));
  ASSERT_TRUE(page->header());
  EXPECT_EQ(page->header()->title()->text(), QStringLiteral("Clinic report"));
  EXPECT_FALSE(page->refreshButton());
  // The record has to be dropped with the user, or the next one could see another clinic's
  // figures.
  EXPECT_FALSE(page->latestRecord()) << "nothing of the clinic stays behind";

  // Another user: the flags start again and one refresh runs for the new clinic.
  const QString other = newClinicId();
  signIn(other);
  EXPECT_EQ(page->refreshController().state().clinicId, other);
  // The first clinic left this flag set, so false here shows that the flags were reset for the new
  // id, not carried over.
  EXPECT_FALSE(page->refreshController().state().cacheUnavailable);
  ASSERT_TRUE(spinUntil([&] { return refreshesEndedOf(other) == 1 && !refreshing(); }, 30000));

  // The same user again: the flags still belong to that clinic, so no refresh.
  signOut();
  signIn(other);
  EXPECT_EQ(page->phase(), AnalyticsDashboardPage::Phase::clinic);
  // Still true from this clinic's earlier refresh. Signing out keeps the flags, and only a
  // different clinic id resets them.
  EXPECT_TRUE(page->refreshController().state().cacheUnavailable);
  EXPECT_TRUE(holdsFor(200, [&] { return refreshesOf(other) == 1 && !refreshing(); }));
  // The first clinic keeps its single refresh: neither the sign-outs nor the other user started
  // one for it.
  EXPECT_EQ(refreshesOf(clinic), 1);
}

TEST_F(AnalyticsPageTest, ARefreshThatRunsOutOfTimeSaysSoOnlyAfterATap) {
  if (HasFatalFailure()) return;
  // With clinic data the refresh could succeed, so the failure comes from the 1ms limit alone and
  // not from a missing cache.
  giveClinicData(clinic);
  open(services(1ms));
  signIn(clinic);
  // The automatic refresh fails quietly.
  ASSERT_TRUE(spinUntil([&] { return refreshesOf(clinic) == 1 && !refreshing(); }, 30000));
  EXPECT_TRUE(holdsFor(100, [&] { return snack().isEmpty(); }));

  // A tap; a second tap while it runs starts nothing.
  click(page->refreshButton());
  EXPECT_TRUE(refreshing());
  // The handler is empty while a refresh runs, which is what makes the second tap harmless.
  EXPECT_FALSE(page->refreshButton()->props().onRefresh);
  click(page->refreshButton());
  ASSERT_TRUE(spinUntil([&] { return !refreshing(); }, 30000));
  // One automatic refresh and one from the first tap. A second tap that got through would make it
  // 3.
  EXPECT_EQ(refreshesOf(clinic), 2);
  EXPECT_TRUE(spinUntil([&] { return snack() == QStringLiteral("Could not refresh the report (deadline-exceeded)."); }))
      << snack().toStdString();
  // A time-out says nothing about whether the cache exists, so it must not bring up the banner's
  // state.
  EXPECT_FALSE(page->refreshController().state().cacheUnavailable);
  EXPECT_TRUE(page->refreshButton()->props().onRefresh);
}

TEST_F(AnalyticsPageTest, APageThatGoesWhileItsRefreshRunsLeavesNoTrace) {
  if (HasFatalFailure()) return;
  giveClinicData(clinic);
  open(services(1ms));
  signIn(clinic);
  // Waits for the logged end as well as for the page's flag, so that the second end counted below
  // can only be that of the tapped refresh.
  ASSERT_TRUE(spinUntil([&] { return refreshesEndedOf(clinic) == 1 && !refreshing(); }, 30000));
  // A tap would show the time-out; the page goes before the refresh ends.
  click(page->refreshButton());
  ASSERT_TRUE(refreshing());
  // Held weakly, so that after the delete it shows whether the page took its spinner along.
  const QPointer<QVariantAnimation> spinner = page->refreshController().spinner();
  delete page.data();
  EXPECT_TRUE(spinner.isNull());
  // Spinning goes on after the page has gone, which gives the abandoned refresh every chance to
  // run code that would touch it. refreshing() cannot be asked here, as `page` is null.
  ASSERT_TRUE(spinUntil([&] { return refreshesEndedOf(clinic) == 2; }, 30000));
  EXPECT_TRUE(holdsFor(100, [&] { return snack().isEmpty(); }));
  EXPECT_EQ(log->startingWith(QStringLiteral("Dashboard refresh failed")).size(), 1)
      << "only the automatic refresh's: nothing of the tapped one ran after its await";
}

TEST_F(AnalyticsPageTest, TheTabsShareThePromptAndTheComplianceTabGetsThePagesInputs) {
  if (HasFatalFailure()) return;
  // The text carries the enum's name in front, unlike the bare "myReports" that the segments use
  // as their id further down.
  EXPECT_EQ(analyticsDashboardTabText(AnalyticsDashboardTab::myReports), QStringLiteral("AnalyticsDashboardTab.myReports"));
  // Only the overview is cached at first; the claims summary is written later, so that the
  // compliance tab can be seen both without and with it.
  runTask(database->setDocument(cacheDocPath(clinic, Data::kOverviewDocId),
                                cacheDoc(R"({"windowDays": 30, "kpis": {"activePatients": 5}})")));
  open();
  signIn(clinic);
  // Held weakly, because the end of the test checks that this view was destroyed when its tab was
  // left.
  const QPointer<AnalyticsReportTabBody> report = shownTab<AnalyticsReportTabBody>(page);
  ASSERT_TRUE(report);
  ASSERT_TRUE(spinUntil([&] { return report->promptBar() && report->promptBar()->field(); }));
  QTest::keyClicks(report->promptBar()->field(), QStringLiteral("Bookings in March?"));

  // The segments choose the tab by its name; My reports shows the same prompt text.
  ASSERT_TRUE(page->tabControl());
  EXPECT_EQ(page->tabControl()->props().selectedId, QStringLiteral("report"));
  // Calls the handler with a segment's id, as a choice in the control would, to check the way from
  // id to tab and back to selectedId.
  page->tabControl()->props().onChanged(QStringLiteral("myReports"));
  EXPECT_EQ(page->currentTab(), AnalyticsDashboardTab::myReports);
  EXPECT_EQ(page->tabControl()->props().selectedId, QStringLiteral("myReports"));
  auto* saved = shownTab<AnalyticsSavedReportsTab>(page);
  ASSERT_TRUE(saved);
  // The field may not exist yet when the view is new, so it is waited for before its text is read.
  ASSERT_TRUE(spinUntil([&] { return saved->promptBar()->field() != nullptr; }));
  EXPECT_EQ(saved->promptBar()->field()->text(), QStringLiteral("Bookings in March?"));
  ASSERT_TRUE(spinUntil([&] { return saved->state() == AnalyticsSavedReportsTab::State::shown; }, 30000));

  // Compliance: the clinic, no claim figures until the cache has them, and the audit report.
  page->selectTab(AnalyticsDashboardTab::compliance);
  auto* compliance = shownTab<ComplianceTab>(page);
  ASSERT_TRUE(compliance);
  EXPECT_EQ(compliance->clinicId(), clinic);
  EXPECT_FALSE(compliance->claimsCache());
  runTask(database->setDocument(cacheDocPath(clinic, Data::kClaimsSummaryDocId),
                                cacheDoc(R"({"submittedCount": 4, "validatedCount": 3, "errorCount": 1})")));
  // The REST watch polls after the refresh's write; a refresh by the button brings the new cache.
  click(page->refreshButton());
  ASSERT_TRUE(spinUntil([&] { return compliance->claimsCache().has_value(); }, 30000));
  // The tab gets the cached numbers under its own names: submittedCount 4 becomes `submitted`,
  // errorCount 1 becomes `errors`.
  EXPECT_EQ(compliance->claimsCache()->submitted, 4);
  EXPECT_EQ(compliance->claimsCache()->errors, 1);
  ASSERT_TRUE(compliance->auditReportAction());
  // The first pair of parentheses fetches the action, the second runs it.
  compliance->auditReportAction()();
  EXPECT_TRUE(spinUntil(
      [&] { return snack() == QStringLiteral("Requires the local AI model to be downloaded (Settings → Plan)."); }))
      << snack().toStdString();

  // Back on the Report tab: a new view with the same prompt text.
  page->selectTab(AnalyticsDashboardTab::report);
  auto* again = shownTab<AnalyticsReportTabBody>(page);
  ASSERT_TRUE(again);
  EXPECT_TRUE(spinUntil([&] { return report.isNull(); })) << "the first view went when its tab was left";
  // The text outlives the view it was typed in because it sits in the prompt controller that the
  // tabs share.
  EXPECT_EQ(again->props().promptController->text(), QStringLiteral("Bookings in March?"));
}

TEST_F(AnalyticsPageTest, ClosingThePageReleasesItsPartsInOrderAndMakesNothingOnTheWayOut) {
  if (HasFatalFailure()) return;
  open();
  signIn(clinic);
  // The automatic refresh has to be over, so that the order recorded below is that of a page at
  // rest.
  ASSERT_TRUE(spinUntil([&] { return refreshesEndedOf(clinic) == 1 && !refreshing(); }, 30000));
  QStringList released;
  // QObject emits `destroyed` from its destructor, so each slot notes the moment its part goes.
  // The slots write to the local `released`, which outlives the three parts because the page is
  // deleted within this test.
  QObject::connect(page->actions().promptController(), &QObject::destroyed, [&] { released << QStringLiteral("prompt"); });
  QObject::connect(page->refreshController().spinner(), &QObject::destroyed, [&] { released << QStringLiteral("spinner"); });
  QObject::connect(page->ticker(), &QObject::destroyed, [&] { released << QStringLiteral("ticker"); });
  delete page.data();
  EXPECT_EQ(released, (QStringList{QStringLiteral("prompt"), QStringLiteral("spinner"), QStringLiteral("ticker")}));
  // Covers the page's whole life: neither opening it nor tearing it down may make a client just to
  // release it.
  EXPECT_EQ(clientsMade, 0);
  EXPECT_FALSE(contextFactory->hasClient());
  EXPECT_EQ(contextFactory->complianceRepo(), nullptr);
}

TEST_F(AnalyticsPageTest, TheHeaderShowsWhenTheFiguresWereMadeInLocalTime) {
  if (HasFatalFailure()) return;
  // Stockholm is one hour ahead of UTC on 5 March, before summer time starts, so 08:07Z has to be
  // shown as 09:07. A fixed zone keeps the result the same on every machine.
  const ScopedTimeZone stockholm("Europe/Stockholm");
  runTask(database->setDocument(cacheDocPath(clinic, Data::kOverviewDocId),
                                cacheDoc(R"({"windowDays": 30, "kpis": {"activePatients": 5}})",
                                         at("2026-03-05T08:07:00Z"))));
  open();
  signIn(clinic);
  ASSERT_TRUE(spinUntil([&] { return page->latestRecord() && page->latestRecord()->hasAnyPayload(); }, 30000));
  // The date stands between U+2068 and U+2069, the Unicode marks that isolate a piece of text so
  // that its direction does not mix with the words around it.
  EXPECT_EQ(page->subtitleText(), QStringLiteral("Last 30 days · Last updated \u20682026-03-05 09:07\u2069"));
  EXPECT_EQ(page->header()->subtitle()->text(), page->subtitleText());
}

// ---- one question end to end ----

namespace {

// A model turn without text that asks for a tool: the agent has to run the query and return the
// rows before the model can go on.
LanguageModelChatResponse chartCall() {
  LanguageModelChatResponse response;
  response.functionCalls = {LanguageModelFunctionCall{
      QStringLiteral("create_chart"),
      {{QStringLiteral("title"), QStringLiteral("Per dag")}, {QStringLiteral("sql"), QStringLiteral("SELECT z, a FROM t")}}}};
  return response;
}

// A model turn with text and no call, which ends the exchange.
LanguageModelChatResponse said(const QString& text) {
  LanguageModelChatResponse response;
  response.text = text;
  return response;
}

// The gateway answers clinic "list" with two rows: the signed-in user is that clinic.
const QString kClinic = QStringLiteral("list");

// The fixture of the question tests, on the cloud SDK path: here the repository gets `db` as well
// as `rest`, and no Functions client. It adds a loopback gateway for the chart's query and a
// storage client for the compliance repository. The tests build their own Services, because they
// differ in mode, model and endpoint.
class AnalyticsPageQuestionTest : public EmulatorClientFixture {
 protected:
  AnalyticsPageQuestionTest()
      : runtime(std::make_shared<ScriptedLanguageModelRuntime>()), engine(runtime, QStringLiteral("windows_x64")) {}

  void SetUp() override {
    EmulatorClientFixture::SetUp();
    if (HasFatalFailure()) return;
    QString whyNot;
    peer = McpGatewayPeer::start(&whyNot);
    // FAIL() returns from SetUp at once and carries the peer's own reason into the report.
    if (!peer) FAIL() << "the gateway peer did not start: " << whyNot.toStdString();
  }
  void TearDown() override {
    delete page.data();
    window.reset();
    // The gate is opened before the wait, so that a generation held there can finish.
    // isGenerating() is static and shared by all agents: one still running would reach into the
    // next test, and would use `engine` after it was destroyed.
    runtime->openGate();
    EXPECT_TRUE(spinUntil([] { return !GemmaReportAgent::isGenerating(); }));
    EmulatorClientFixture::TearDown();
  }

  // Has to stay above `engine`, which the constructor builds from it.
  std::shared_ptr<ScriptedLanguageModelRuntime> runtime;
  GemmaEngine engine;
  std::unique_ptr<McpGatewayPeer> peer;
  StorageTestEnv storage;
  StreamController<std::optional<QString>> uids;
  MemoryPreferences prefs;
  std::unique_ptr<PageWindow> window;
  QPointer<AnalyticsDashboardPage> page;
};

}  // namespace

TEST_F(AnalyticsPageQuestionTest, AQuestionAnsweredOnTheDeviceIsSavedAndListedUnderMyReports) {
  if (HasFatalFailure()) return;
  // The clinic's cache has figures, so the page asks for no refresh.
  runTask(owner->setDocument(cacheDocPath(kClinic, Data::kOverviewDocId),
                             cacheDoc(R"({"windowDays": 30, "kpis": {"activePatients": 5}})")));

  AnalyticsDashboardPage::Services s;
  s.repo.uidChanges = [this] { return uids.stream(); };
  // Selects the SDK path, so the repository reads through `db`.
  s.repo.useCloudSdk = [] { return true; };
  s.repo.database = db.get();
  s.repo.rest = rest.get();
  s.repo.timers = timers.factory();
  s.actions.isFreeMode = [] { return true; };
  s.actions.isModelDownloaded = [] { return answer(true); };
  s.actions.isAvailable = [] { return answer(true); };
  s.actions.makeAgent = [this] { return idleAgentOn(engine); };
  AnalyticsReportAgentContextFactory::Options factory;
  // The URL is copied into the lambda, so a client can be made later without asking the peer
  // again.
  factory.makeClient = [url = peer->jsonUrl()] { return std::make_unique<McpBigQueryClient>(McpGatewayPeer::clientOptions(url)); };
  factory.complianceRepo.database = db.get();
  factory.complianceRepo.storage = storage.client.get();
  s.actions.contextFactory = std::make_shared<AnalyticsReportAgentContextFactory>(
      []() -> Task<bool> { co_return false; }, [] { return LocalJobsStats{}; }, factory);
  s.preferences = &prefs;

  window = std::make_unique<PageWindow>();
  page = new AnalyticsDashboardPage(std::move(s), &window->root);
  window->layout->addWidget(page);
  page->show();
  uids.add(kClinic);
  // The question waits for the first figures, so the prompt is used on a page that has finished
  // loading.
  ASSERT_TRUE(spinUntil([&] { return page->latestRecord() && page->latestRecord()->hasAnyPayload(); }, 30000));

  // The script is filled before the question is sent, in the order of the turns: first the call
  // for a chart, then the closing sentence once the rows are back.
  runtime->script().chatResponses.push_back(chartCall());
  runtime->script().chatResponses.push_back(said(QStringLiteral("Två dagar med bokningar.")));
  auto* report = shownTab<AnalyticsReportTabBody>(page);
  ASSERT_TRUE(report);
  ASSERT_TRUE(spinUntil([&] { return report->promptBar() && report->promptBar()->field(); }));
  QTest::keyClicks(report->promptBar()->field(), QStringLiteral("Bokningar per dag?"));
  // Return submits the prompt; no button is involved.
  QTest::keyClick(report->promptBar()->field(), Qt::Key_Return);

  AnalyticsAiResultSheet* sheet = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        // The sheet is looked up anew on each pass, as it appears only after the question is sent.
        // One that is closing is passed over, and the wait ends when loading is done, leaving
        // `sheet` set for the checks below.
        ModalOverlay* overlay = ModalOverlay::find(&window->root, QString::fromLatin1(AnalyticsAiResultSheet::kOverlayName));
        sheet = overlay && !overlay->isClosing() ? overlay->findChild<AnalyticsAiResultSheet*>() : nullptr;
        return sheet && !sheet->controller()->loading();
      },
      30000));
  ASSERT_EQ(sheet->shown(), AnalyticsAiResultSheet::Shown::result);
  EXPECT_TRUE(sheet->controller()->onDevice());
  EXPECT_EQ(sheet->resultTitle(), QStringLiteral("Per dag")) << "the chart the gateway's rows made";
  click(sheet->starButton());
  ASSERT_TRUE(spinUntil([&] { return sheet->controller()->saved(); }, 30000));
  // Closed before the tab changes, so the list is seen on the page itself and not beneath the
  // sheet.
  ModalOverlay::find(&window->root, QString::fromLatin1(AnalyticsAiResultSheet::kOverlayName))->close();

  page->selectTab(AnalyticsDashboardTab::myReports);
  auto* saved = shownTab<AnalyticsSavedReportsTab>(page);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(spinUntil([&] { return saved->grid() && saved->grid()->cards().size() == 1; }, 30000));
  // The card holds the question as typed, while its title comes from the arguments of the chart
  // call, not from the model's closing sentence.
  EXPECT_EQ(saved->grid()->cards().front()->report().query, QStringLiteral("Bokningar per dag?"));
  EXPECT_EQ(saved->grid()->cards().front()->report().chartSpec.title, QStringLiteral("Per dag"));
}

// A build without an analytics query service: a question asked in the cloud says so, in the
// interface's language, instead of a bare failure.
TEST_F(AnalyticsPageQuestionTest, ACloudQuestionWithoutAQueryServiceSaysNoneIsConfigured) {
  if (HasFatalFailure()) return;
  runTask(owner->setDocument(cacheDocPath(kClinic, Data::kOverviewDocId),
                             cacheDoc(R"({"windowDays": 30, "kpis": {"activePatients": 5}})")));
  // Neither an agent nor a context factory is set: with free mode off and no model on the device,
  // the question goes to the cloud.
  AnalyticsDashboardPage::Services s;
  s.repo.uidChanges = [this] { return uids.stream(); };
  s.repo.useCloudSdk = [] { return true; };
  s.repo.database = db.get();
  s.repo.rest = rest.get();
  s.repo.timers = timers.factory();
  // An empty URL stands for a build without a query service, the case under test.
  s.repo.queryEndpoint = [] { return QUrl(); };
  s.actions.isFreeMode = [] { return false; };
  s.actions.isModelDownloaded = [] { return answer(false); };
  s.actions.isAvailable = [] { return answer(false); };
  s.preferences = &prefs;

  // Swedish is chosen so that the check proves the message comes from the translations and is not
  // a fixed English text.
  window = std::make_unique<PageWindow>("sv");
  page = new AnalyticsDashboardPage(std::move(s), &window->root);
  window->layout->addWidget(page);
  page->show();
  uids.add(kClinic);
  ASSERT_TRUE(spinUntil([&] { return page->latestRecord() && page->latestRecord()->hasAnyPayload(); }, 30000));

  auto* report = shownTab<AnalyticsReportTabBody>(page);
  ASSERT_TRUE(report);
  ASSERT_TRUE(spinUntil([&] { return report->promptBar() && report->promptBar()->field(); }));
  QTest::keyClicks(report->promptBar()->field(), QStringLiteral("Hur många nya patienter?"));
  QTest::keyClick(report->promptBar()->field(), Qt::Key_Return);

  AnalyticsAiResultSheet* sheet = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        ModalOverlay* overlay = ModalOverlay::find(&window->root, QString::fromLatin1(AnalyticsAiResultSheet::kOverlayName));
        sheet = overlay && !overlay->isClosing() ? overlay->findChild<AnalyticsAiResultSheet*>() : nullptr;
        return sheet && !sheet->controller()->loading();
      },
      30000));
  EXPECT_EQ(sheet->shown(), AnalyticsAiResultSheet::Shown::error);
  // Compared as an optional, so a missing error fails here just as a different text does.
  EXPECT_EQ(sheet->controller()->error(),
            std::optional(QStringLiteral("Ingen analystjänst är konfigurerad, så frågor kan inte besvaras i molnet.")));
}

}  // namespace analytics_dashboard_page_test
