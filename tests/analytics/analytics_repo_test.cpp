// The analytics repository against the document-database emulator, through the database client
// and through the REST client: the live dashboard cache with its last-good merge, and the saved
// reports. The refresh of the cache runs against the Functions emulator's development stand-in.
#include <gtest/gtest.h>

#include <algorithm>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "analytics/analytics_repo.h"
#include "analytics_fixtures.h"
#include "base/errors/backend_failure.h"
#include "base/errors/format_error.h"
#include "base/time/app_clock.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/firestore/firestore_path.h"
#include "cloud/functions/functions_rest.h"
#include "support/async_test.h"
#include "support/emulator_endpoints.h"
#include "support/unsigned_id_token.h"
#include "support/emulator_client_fixture.h"
#include "support/fake_timers.h"
#include "support/log_capture.h"
#include "analytics/refresh_stand_in_fixture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_repo_test {

using analytics_test::bookingDays;
using analytics_test::cacheDoc;
using analytics_test::cacheDocPath;
using analytics_test::doc;
using Data = AnalyticsDashboardData;

namespace {

using namespace std::chrono_literals;

// The figure is put in as text before parsing, so overview(410) yields "activePatients": 410. The
// UTF-8 buffer is a temporary that lives until the return expression ends, which is long enough
// for cacheDoc to read it.
DocMap overview(int activePatients) {
  return cacheDoc(QStringLiteral(R"({"windowDays": 30, "kpis": {"activePatients": %1}})")
                      .arg(activePatients)
                      .toUtf8()
                      .constData());
}

QMap<QString, DocMap> fullCache() { return analytics_test::fullCache(overview(410)); }

// Keeps everything a stream delivers, in order, so a test can look at the latest value as well as
// at how many came. The callbacks hold this object's address, so it must not be moved or copied
// once it listens. The subscription is declared last and is therefore destroyed before the vectors
// they write to.
template <typename T>
struct Collected {
  std::vector<T> values;
  std::vector<QString> errors;
  Subscription subscription;

  void listen(const Stream<T>& stream) {
    subscription = stream.listen([this](const T& v) { values.push_back(v); },
                                 [this](std::exception_ptr e) { errors.push_back(describeError(e)); });
  }
};

// The two ways to the database: the database client (true) and the REST client (false).
class AnalyticsRepoEmulatorTest : public EmulatorClientFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // Both clients are always supplied and only the switch differs, so a test body runs unchanged on
  // either path. The fake timers put the polling of the watches under the test's control.
  AnalyticsRepo makeRepo() {
    AnalyticsRepo::Options options;
    const bool cloudSdk = GetParam();
    options.useCloudSdk = [cloudSdk] { return cloudSdk; };
    options.database = db.get();
    options.rest = rest.get();
    options.timers = timers.factory();
    return AnalyticsRepo(std::move(options));
  }
  // The database client's watches poll every 30 s, the REST watches every 60 s or 30 s: a minute
  // of fake time reaches every one of them.
  bool tickUntil(const std::function<bool()>& done) { return ::tickUntil(timers, 60s, done); }

  // Writes through the owner client, past the repository under test. The tests then advance the
  // fake time until a watch has picked the change up.
  void writeAsOwner(const QString& path, DocMap data) { runTask(owner->setDocument(path, std::move(data))); }
  void deleteAsOwner(const QString& path) { runTask(owner->deleteDocument(path)); }
};

}  // namespace

TEST_P(AnalyticsRepoEmulatorTest, TheCacheKeepsTheLastGoodPartsPerClinic) {
  if (HasFatalFailure()) return;
  const QString a = QStringLiteral("clinic-a");
  const auto cache = fullCache();
  // The whole cache is in place before the watch starts, so the first snapshot is complete and can
  // serve as the last good one.
  for (auto it = cache.begin(); it != cache.end(); ++it) writeAsOwner(cacheDocPath(a, it.key()), it.value());

  LogCapture log;
  auto repo = makeRepo();
  Collected<Data> watched;
  watched.listen(repo.watchClinicDashboard(a));
  // No fake time is advanced here: the first snapshot must come from listening alone, without
  // waiting for a poll.
  ASSERT_TRUE(spinUntil([&] { return !watched.values.empty(); }));
  {
    const Data& first = watched.values.back();
    ASSERT_TRUE(first.overview());
    EXPECT_EQ(first.overview()->activePatients, 410);
    EXPECT_EQ(first.bookingsDaily().size(), 3u);
    EXPECT_EQ(first.docIds().size(), 10);
  }

  // The backend rewrites the cache: for a moment only the new overview is there.
  for (auto it = cache.begin(); it != cache.end(); ++it)
    if (it.key() != Data::kOverviewDocId) deleteAsOwner(cacheDocPath(a, it.key()));
  // The overview is replaced, not removed, and its figure changes from 410 to 512, so the merged
  // result shows which parts are new and which are kept.
  writeAsOwner(cacheDocPath(a, Data::kOverviewDocId), overview(512));
  // Waits for the new figure and not just for another value, so a snapshot taken partway through
  // the rewrite does no harm.
  ASSERT_TRUE(tickUntil([&] {
    const Data& last = watched.values.back();
    return last.overview() && last.overview()->activePatients == 512;
  }));
  {
    const Data& second = watched.values.back();
    EXPECT_EQ(second.bookingsDaily().size(), 3u) << "the lists of the first snapshot stay";
    // The claims document is deleted by now, so this summary can come only from the remembered
    // snapshot.
    EXPECT_EQ(second.claimsSummary(), (AnalyticsClaimsSummary{4, 3, 1}));
    EXPECT_EQ(second.bookingsByCaregiver().size(), 1u);
  }
  // One document available and nine missing make up the ten of a full cache. The ids are listed
  // alphabetically, and the text has to match exactly. The test asks for at least one such line,
  // since several polls may see the same partial state.
  EXPECT_FALSE(log.startingWith(QStringLiteral("watchClinicDashboard partial cache: clinicId=clinic-a available=[overview_30d] "
                                               "missing=[bookings_by_caregiver_30d, bookings_by_status_30d, "
                                               "bookings_daily_30d, claims_summary_30d, new_patients_30d, "
                                               "payments_daily_30d, revenue_by_article_30d, revenue_daily_30d, "
                                               "sales_per_user_30d]"))
                   .isEmpty())
      << log.messages().join(QLatin1Char('\n')).toStdString();

  // No document at all: the last good figures again.
  deleteAsOwner(cacheDocPath(a, Data::kOverviewDocId));
  // The figures are expected to stay the same, so the arrival of a snapshot can be told only by
  // the number of values.
  const size_t before = watched.values.size();
  ASSERT_TRUE(tickUntil([&] { return watched.values.size() > before; }));
  {
    const Data& empty = watched.values.back();
    ASSERT_TRUE(empty.overview());
    // The last good figures are those of the merged snapshot: 512 from the rewritten overview, not
    // the 410 first seen, together with the lists kept from before.
    EXPECT_EQ(empty.overview()->activePatients, 512);
    EXPECT_EQ(empty.bookingsDaily().size(), 3u);
  }
  EXPECT_FALSE(log.startingWith(QStringLiteral("watchClinicDashboard empty cache: clinicId=clinic-a "
                                               "path=clinics/clinic-a/dashboardCache"))
                   .isEmpty());

  // Another clinic of the same repository, with no cache yet, borrows nothing.
  Collected<Data> other;
  // The same repository is used on purpose: it still remembers the figures of clinic-a, and only a
  // memory kept per clinic leaves this one empty.
  other.listen(repo.watchClinicDashboard(QStringLiteral("clinic-b")));
  ASSERT_TRUE(spinUntil([&] { return !other.values.empty(); }));
  EXPECT_EQ(other.values.back().clinicId(), "clinic-b");
  // An absent cache is still reported, as a value without payload, so a listener is not left
  // waiting.
  EXPECT_FALSE(other.values.back().hasAnyPayload());
  EXPECT_TRUE(other.values.back().docIds().isEmpty());
  EXPECT_TRUE(watched.errors.empty() && other.errors.empty());
}

TEST_P(AnalyticsRepoEmulatorTest, SavedReportsAreListedNewestFirstAndDeleted) {
  if (HasFatalFailure()) return;
  const QString uid = QStringLiteral("user-1");
  auto repo = makeRepo();
  AiChartSpec first;
  first.chartType = QStringLiteral("bar");
  first.title = QStringLiteral("Bookings per day");
  first.labels = QStringList{QStringLiteral("Mon"), QStringLiteral("Tue")};
  first.datasets = std::vector<AiChartDataset>{{QStringLiteral("Bookings"), {4, 2.5}}};
  AiChartSpec second;
  // Chart type, labels and datasets are left unset, so this report shows that absent parts come
  // back as absent, while the first one covers the filled-in lists.
  second.title = QStringLiteral("Patients");
  second.value = 410;

  // The save time comes from the server, whose clock may differ a little from this one; a minute
  // is allowed on either side.
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
  // Each save has finished before the next begins, which gives the two server times the order that
  // the list is checked for.
  runTask(repo.saveReport(uid, QStringLiteral("bookings per day?"), first));
  runTask(repo.saveReport(uid, QStringLiteral("how many patients?"), second));

  Collected<std::vector<SavedReport>> watched;
  watched.listen(repo.watchSavedReports(uid));
  ASSERT_TRUE(spinUntil([&] { return !watched.values.empty() && watched.values.back().size() == 2; }));
  const auto reports = watched.values.back();
  EXPECT_EQ(reports[0].query, "how many patients?") << "newest first";
  EXPECT_EQ(reports[0].chartSpec, second);
  EXPECT_EQ(reports[1].query, "bookings per day?");
  EXPECT_EQ(reports[1].chartSpec, first);
  for (const auto& r : reports) {
    EXPECT_GE(r.savedAt, before) << "the server's time of the save";
    EXPECT_LE(r.savedAt, QDateTime::currentDateTimeUtc().addSecs(60));
  }
  // Equal times are accepted, since the two saves follow closely on each other.
  EXPECT_LE(reports[1].savedAt, reports[0].savedAt);

  // The id comes from the watched list, as it would for a caller: saveReport is not asked for one.
  runTask(repo.deleteReport(uid, reports[0].id));
  ASSERT_TRUE(tickUntil([&] { return watched.values.back().size() == 1; }));
  EXPECT_EQ(watched.values.back()[0].id, reports[1].id);

  // A report whose server time is not filled in yet shows the clock's now.
  const QDateTime now = QDateTime(QDate(2024, 5, 31), QTime(9, 30), Qt::UTC).toLocalTime();
  // With the clock fixed, the substituted time can be compared exactly. The setting is static and
  // outlasts this repository, so it is taken back once the value has been checked.
  AppClock::setNowForTesting([now] { return now; });
  writeAsOwner(QStringLiteral("users/user-1/savedReports/pending"),
               doc(R"({"query": "pending?", "chartSpec": {"chartType": "text", "explanation": "x"}, "savedAt": null})"));
  ASSERT_TRUE(tickUntil([&] { return watched.values.back().size() == 2; }));
  // The report still waiting for its time comes second, after the one that has a server time.
  EXPECT_EQ(watched.values.back()[1].id, "pending");
  EXPECT_EQ(watched.values.back()[1].savedAt, now);
  AppClock::setNowForTesting({});
  EXPECT_TRUE(watched.errors.empty());

  // A chart that is no map fails the watch.
  writeAsOwner(QStringLiteral("users/user-1/savedReports/broken"),
               doc(R"({"query": "broken?", "chartSpec": "bar", "savedAt": "2024-05-31T10:00:00Z"})"));
  // One unreadable report puts an error on the stream; it is not silently left out of the list.
  ASSERT_TRUE(tickUntil([&] { return !watched.errors.empty(); }));
  EXPECT_TRUE(watched.errors.back().contains(QStringLiteral("TypeError"))) << watched.errors.back().toStdString();
}

TEST_P(AnalyticsRepoEmulatorTest, EveryChartTypeIsSavedAndReadBack) {
  if (HasFatalFailure()) return;
  const QString uid = QStringLiteral("user-charts");
  auto repo = makeRepo();
  struct Case {
    const char* query;
    const char* chart;
  };
  // Besides one chart of each type, the cases hold values that are easily lost in storage: a zero,
  // fractions, an empty dataset label, an empty title and an empty table row. Firestore takes no
  // array directly inside another, so the table's rows also test how nested lists are stored and
  // restored.
  const Case cases[] = {
      {"bar?", R"({"chartType": "bar", "title": "Bookings", "labels": ["Mon", "Tue"],
                   "datasets": [{"label": "Booked", "data": [3, 4.5]}, {"label": "Cancelled", "data": [1, 0]}]})"},
      {"line?", R"({"chartType": "line", "title": "Revenue", "labels": ["Jan", "Feb", "Mar"],
                    "datasets": [{"label": "SEK", "data": [1200, 980.5, 1430]}], "explanation": "Up in March."})"},
      {"pie?", R"({"chartType": "pie", "title": "Status", "labels": ["Done", "Open"],
                   "datasets": [{"label": "", "data": [7, 3]}]})"},
      {"metric?", R"({"chartType": "metric", "title": "New patients", "value": 42, "unit": "patients"})"},
      {"table?", R"({"chartType": "table", "title": "Top treatments", "columns": ["Treatment", "Count"],
                     "rows": [["Check-up", "12"], ["Filling", "7"], []], "explanation": "Last 30 days."})"},
      {"text?", R"({"chartType": "text", "title": "", "explanation": "No bookings this week."})"},
  };
  // The saved chart and the expected one are parsed from the same text by the same function, so a
  // difference found below must come from saving or reading back.
  for (const Case& c : cases) runTask(repo.saveReport(uid, QString::fromUtf8(c.query), AiChartSpec::fromJson(doc(c.chart))));

  Collected<std::vector<SavedReport>> watched;
  watched.listen(repo.watchSavedReports(uid));
  const size_t count = std::size(cases);
  // The count must be exactly six, one for each case. The reports are saved under a user id of
  // their own, so those of the other test do not add to it.
  ASSERT_TRUE(spinUntil([&] { return !watched.values.empty() && watched.values.back().size() == count; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const auto& reports = watched.values.back();
    // Reports are found by their question, so the check does not depend on how saves with nearly
    // the same time are ordered.
    const auto found = std::find_if(reports.begin(), reports.end(),
                                    [&](const SavedReport& r) { return r.query == QString::fromUtf8(c.query); });
    ASSERT_NE(found, reports.end());
    EXPECT_EQ(found->chartSpec, AiChartSpec::fromJson(doc(c.chart)));
  }
  EXPECT_TRUE(watched.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(BothPaths, AnalyticsRepoEmulatorTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The name ends up in the test's full name, where GoogleTest accepts
                           // only letters, digits and underscores and needs each one to be
                           // different.
                           return info.param ? "DatabaseClient" : "RestClient";
                         });

// ---- The refresh, against the development stand-in of the callable ----

namespace {


class AnalyticsRefreshTest : public RefreshStandInFixture {
 protected:
  void SetUp() override {
    RefreshStandInFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    // A new id for each test keeps a cache built by an earlier one out of sight, which the checks
    // for an empty first snapshot and for a missing account rely on.
    clinic = newClinicId();
  }

  // Clients live for the whole run: a call abandoned at its time-out may still be under way. The
  // table itself is never destroyed either, so that the clients stay reachable to the end.
  static FunctionsRest& functionsAs(const QString& uid) {
    // One pair of clients per user id, made on first use and then shared by every repository for
    // that user. The function client refers to the HTTP client, so the two must live equally long.
    static auto& clients = *new QHash<QString, std::pair<AuthedHttp*, FunctionsRest*>>;
    if (!clients.contains(uid)) {
      AuthedHttp::Options options;
      // The token is made anew at each call and names the user the callable will see. A refresh
      // gives the same identity, so the flag is ignored.
      options.idToken = [uid](bool) -> Task<std::optional<QString>> {
        co_return unsignedIdToken(uid, emulatorEndpoints().options().projectId);
      };
      options.appCheckToken = []() -> Task<std::optional<QString>> { co_return std::nullopt; };
      options.mayCarryTokens = [](const QUrl& url) { return emulatorEndpoints().mayCarryTokens(url); };
      auto* http = new AuthedHttp(options);
      auto* functions = new FunctionsRest(*http, [](const QString& name) {
        return emulatorEndpoints().functionUrl(QString::fromLatin1(CloudEndpoints::kRegionEuropeWest3), name);
      });
      clients.insert(uid, {http, functions});
    }
    return *clients.value(uid).second;
  }

  // The user id decides only whom the callable is asked as. The cache is read through the
  // fixture's own database client, whichever user is given.
  AnalyticsRepo repoAs(const QString& uid, std::chrono::milliseconds refreshTimeout = 180s) {
    AnalyticsRepo::Options options;
    options.useCloudSdk = [] { return false; };
    options.rest = database.get();
    options.functions = &functionsAs(uid);
    options.timers = timers.factory();
    options.refreshTimeout = refreshTimeout;
    return AnalyticsRepo(std::move(options));
  }

  // Only a BackendFailure is caught; a rejected caller's exception passes through and must be
  // expected by the test itself.
  static BackendFailure refreshFailure(AnalyticsRepo& repo, const QString& clinicId) {
    try {
      runTask(repo.refreshClinicDashboard(clinicId));
    } catch (const BackendFailure& e) {
      return e;
    }
    // A non-fatal failure is used because fatal assertions need a function that returns void. The
    // empty failure returned next only satisfies the return type; the test is already marked as
    // failed.
    ADD_FAILURE() << "the refresh did not fail";
    return BackendFailure(QString(), QString());
  }

  FakeTimers timers;  // never advanced: only the refresh's reported write makes the watch poll
  QString clinic;
};

}  // namespace

TEST_F(AnalyticsRefreshTest, ARebuiltCacheReachesTheRestWatchAtOnce) {
  if (HasFatalFailure()) return;
  // The callable needs this document: without it the refresh ends in not-found, as the next test
  // shows. The clinic id doubles as the user id, so the caller refreshes its own clinic.
  runTask(database->setDocument(QStringLiteral("users/") + clinic, doc(R"({"planMode": "free"})")));
  LogCapture log;
  auto repo = repoAs(clinic);
  Collected<Data> watched;
  watched.listen(repo.watchClinicDashboard(clinic));
  // The empty snapshot has to arrive before the refresh starts; otherwise the payload might come
  // from the first read and prove nothing about the refresh.
  ASSERT_TRUE(spinUntil([&] { return !watched.values.empty(); }));
  EXPECT_FALSE(watched.values.back().hasAnyPayload());

  runTask(repo.refreshClinicDashboard(clinic));
  ASSERT_TRUE(spinUntil([&] { return watched.values.back().hasAnyPayload(); }, 30000));
  const Data& rebuilt = watched.values.back();
  ASSERT_TRUE(rebuilt.overview());
  EXPECT_EQ(rebuilt.overview()->windowDays, 30);
  // One entry for each day of the 30-day window, although the test has written no bookings: days
  // without any are listed too.
  EXPECT_EQ(rebuilt.bookingsDaily().size(), 30u);
  EXPECT_TRUE(rebuilt.claimsSummary());
  EXPECT_EQ(rebuilt.docIds().size(), 10);
  EXPECT_TRUE(rebuilt.generatedAt().has_value());
  EXPECT_EQ(log.startingWith(QStringLiteral("refreshClinicDashboard start: clinicId=%1 callable=refreshClinicDashboardCache "
                                            "region=europe-west3")
                                 .arg(clinic))
                .size(),
            1);
  // The text stops at "response=" because what the callable answers is not fixed here; only that
  // success is logged once.
  EXPECT_EQ(log.startingWith(QStringLiteral("refreshClinicDashboard success: clinicId=%1 response=").arg(clinic)).size(), 1);
}

TEST_F(AnalyticsRefreshTest, CallableFailuresBecomeBackendFailures) {
  if (HasFatalFailure()) return;
  LogCapture log;
  // The account has no clinic data yet.
  auto repo = repoAs(clinic);
  // Must run before the account's document is written below, since its absence is what brings on
  // not-found.
  BackendFailure notFound = refreshFailure(repo, clinic);
  EXPECT_EQ(notFound.operation(), "analytics.refreshClinicDashboard");
  EXPECT_TRUE(notFound.isNotFound()) << notFound.code().toStdString();
  EXPECT_EQ(notFound.backendMessage(), QStringLiteral("No clinic data for this account."));
  EXPECT_FALSE(log.startingWith(QStringLiteral("refreshClinicDashboard FunctionsRestException: clinicId=%1 code=not-found")
                                    .arg(clinic))
                   .isEmpty());

  // The clinic id is the caller's choice; the stand-in serves only the caller's own clinic. Its
  // refusal (403) is a rejection of the caller, which passes unchanged.
  runTask(database->setDocument(QStringLiteral("users/") + clinic, doc(R"({"planMode": "free"})")));
  auto stranger = repoAs(QStringLiteral("someone-else"));
  // By now the clinic's document exists, so the refusal is due to who is asking and not to missing
  // data. It is expected as it stands, not wrapped in a BackendFailure.
  EXPECT_THROW(runTask(stranger.refreshClinicDashboard(clinic)), AuthRejectedException);

  // No answer in time.
  auto hurried = repoAs(clinic, 1ms);
  // One millisecond runs out before the callable can answer. The time-out is reported as a
  // BackendFailure with a code, so callers handle it like the callable's own errors.
  EXPECT_EQ(refreshFailure(hurried, clinic).code(), "deadline-exceeded");

  // The callable plugin has no native side on this host.
  AnalyticsRepo::Options options;
  // This switch alone selects the plugin's path, so no function client is supplied.
  options.useCallablePlugin = [] { return true; };
  options.rest = database.get();
  AnalyticsRepo plugin(std::move(options));
  const BackendFailure unavailable = refreshFailure(plugin, clinic);
  EXPECT_EQ(unavailable.operation(), "analytics.refreshClinicDashboard");
  // A failure that brings no code of its own is reported as "unknown", still under the same
  // operation name.
  EXPECT_EQ(unavailable.code(), "unknown");
}

TEST(AnalyticsRepo, TheClinicIdIsTheSignedInUserWhileCloudDataCanBeReached) {
  // The user is followed when either switch is on: the database client alone is enough, and so is
  // the backend alone. Only with both off is there nothing to reach.
  const struct {
    bool useCloudSdk;
    bool backendAvailable;
    bool followsUser;
  } cases[] = {{true, true, true}, {true, false, true}, {false, true, true}, {false, false, false}};
  for (const auto& c : cases) {
    // Declared before the repository, which keeps a reference to it through the callback, and so
    // destroyed after it.
    StreamController<std::optional<QString>> uids;
    bool cloudSdk = c.useCloudSdk;
    AnalyticsRepo::Options options;
    options.uidChanges = [&uids] { return uids.stream(); };
    // Captured by reference so that the test can change the answer while the stream is being
    // listened to.
    options.useCloudSdk = [&cloudSdk] { return cloudSdk; };
    options.backendAvailable = [&c] { return c.backendAvailable; };
    AnalyticsRepo repo(std::move(options));
    Collected<std::optional<QString>> ids;
    // Listening comes before the first user is added, so both changes are seen as they happen.
    ids.listen(repo.currentClinicIdChanges());
    uids.add(QStringLiteral("user-1"));
    uids.add(std::nullopt);
    if (c.followsUser) {
      // Checked without spinning: on this path the ids must be passed on during the add itself.
      // Signing out is passed on as none.
      EXPECT_EQ(ids.values, (std::vector<std::optional<QString>>{QStringLiteral("user-1"), std::nullopt}));
      // Only the case with the database client as its sole route gets here. Where the backend is
      // available too, switching the client off would not cut the cloud data off.
      if (!c.backendAvailable) {
        // The cloud is left while listening: later users give none.
        cloudSdk = false;
        uids.add(QStringLiteral("user-2"));
        EXPECT_EQ(ids.values.back(), std::nullopt);
      }
    } else {
      // Here the single value does not come from the added users and may arrive later, so the test
      // waits for it. The exact comparison then shows that neither of the two changes led to a
      // value.
      ASSERT_TRUE(spinUntil([&] { return !ids.values.empty(); }));
      EXPECT_EQ(ids.values, (std::vector<std::optional<QString>>{std::nullopt})) << "one none, whoever signs in";
    }
  }
}

TEST(AnalyticsRepo, IdsThatAreNoSinglePathSegmentAreRefused) {
  EXPECT_EQ(AnalyticsRepoSavedReports::_savedReportsPath(QStringLiteral("user-1")), "users/user-1/savedReports");
  AnalyticsRepo repo;  // nothing is reached: every id is checked before a request
  // A slash would shift the path: "a/b" as user id gives users/a/b/savedReports, whose four
  // segments name a document and not a collection. The other two are a reserved name and an empty
  // segment.
  for (const char* id : {"a/b", "..", ""}) {
    const QString bad = QString::fromUtf8(id);
    EXPECT_THROW(AnalyticsRepoSavedReports::_savedReportsPath(bad), InvalidFirestorePathException) << id;
    // The user id is a good one here, so the refusal concerns the report id.
    EXPECT_THROW(runTask(repo.deleteReport(QStringLiteral("user-1"), bad)), InvalidFirestorePathException) << id;
    EXPECT_THROW(runTask(repo.refreshClinicDashboard(bad)), InvalidFirestorePathException) << id;
  }
}

}  // namespace analytics_repo_test
