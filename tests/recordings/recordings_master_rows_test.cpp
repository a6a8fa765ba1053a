// The rows of the Recordings tab and their day groups, the library's small text forms, the
// session cache and the metadata poller.
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <algorithm>

#include "base/errors/app_exception.h"
#include "recordings/recording_library_list_controller.h"
#include "recordings/recording_library_metadata_poller.h"
#include "recordings/recording_library_session_cache.h"
#include "recordings/recording_library_text.h"
#include "recordings/recordings_master_rows.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recordings_master_rows_test {

namespace {

// Builds the time in the process's local zone, because the day groups are cut at local midnight. A
// test that needs a certain zone has to set it before calling this.
QDateTime localAt(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }

// The row built from a job gets the id "job:" followed by this id, which is how the expected lists
// name it. Name, number and duration may be left out and then stay empty or zero.
LocalRecordingJob job(const QString& id, LocalJobStatus status, const QDateTime& created, const QString& name = {},
                      const QString& ssn = {}, qint64 seconds = 0) {
  LocalRecordingJob j;
  j.id = id;
  j.status = status;
  j.createdAt = PreciseDateTime(created);
  j.patientName = name;
  j.patientSsn = ssn;
  j.durationSec = seconds;
  return j;
}

// One argument, summary, raises both the transcript and the summary flag. So false, false is a
// recording not yet in the cloud, true, false one that still waits for its texts, and true, true a
// complete one. The date comes from the file name, so a name such as visit.aac carries no
// recording time.
std::shared_ptr<RecordingItem> item(const QString& fileName, bool inCloud, bool summary, const QString& name = {},
                                    const QString& number = {}) {
  auto i = std::make_shared<RecordingItem>();
  i->fileName = fileName;
  i->date = recordingLibraryDateForFile(fileName);
  i->inCloud = inCloud;
  i->hasTranscript = summary;
  i->hasSummary = summary;
  i->patientName = name;
  i->personalId = number;
  return i;
}

// Flattens the groups in their order, so one list comparison checks both the filter and the
// sorting. The borders between groups are lost here; tests that care about them look at the groups
// themselves.
QStringList ids(const QList<RecordingsMasterGroup>& groups) {
  QStringList out;
  for (const auto& g : groups)
    for (const auto& r : g.rows) out << r.id();
  return out;
}

}  // namespace

TEST(RecordingsMasterGroups, FiltersByStateAndCountsOnlyBusyRowsAsProcessing) {
  const QDateTime t = localAt(2025, 3, 4, 10, 0);
  // The creation times rise from 10:00:01 to 10:00:06 in the order written, so a correct
  // newest-first list shows the jobs in reverse.
  const QList<LocalRecordingJob> jobs{
      job("failed", LocalJobStatus::failed, t.addSecs(1)),     job("queued", LocalJobStatus::queued, t.addSecs(2)),
      job("done", LocalJobStatus::done, t.addSecs(3)),         job("fixing", LocalJobStatus::correcting, t.addSecs(4)),
      job("writing", LocalJobStatus::summarizing, t.addSecs(5)), job("audit", LocalJobStatus::auditing, t.addSecs(6)),
  };
  // These lie an hour before the jobs on the same day, so they follow all the jobs in the same
  // group.
  const QList<std::shared_ptr<RecordingItem>> items{
      item("recording_20250304_090000.aac", false, false), item("recording_20250304_090100.aac", true, false),
      item("recording_20250304_090200.aac", true, true)};

  struct Case {
    const char* filter;
    QStringList expected;  // newest first
  };
  // A queued job is listed under done, not under processing, and a failed one shows up only under
  // all. A library row counts as done only with its texts present; the other two, one of them not
  // yet uploaded, count as processing.
  const Case cases[] = {
      {"all", {"job:audit", "job:writing", "job:fixing", "job:done", "job:queued", "job:failed",
               "lib:recording_20250304_090200.aac", "lib:recording_20250304_090100.aac",
               "lib:recording_20250304_090000.aac"}},
      {"done", {"job:done", "job:queued", "lib:recording_20250304_090200.aac"}},
      {"processing", {"job:audit", "job:writing", "job:fixing", "lib:recording_20250304_090100.aac",
                      "lib:recording_20250304_090000.aac"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(ids(buildRecordingsMasterGroups(QString::fromLatin1(c.filter), items, jobs, QString())), c.expected);
  }
  const auto all = buildRecordingsMasterGroups("all", items, jobs, QString());
  // All nine rows fall on 4 March 2025, so they form a single group. The assertion also guards the
  // call to first() below, which needs a non-empty list.
  ASSERT_EQ(all.size(), 1);
  const auto& rows = all.first().rows;
  const auto failed = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.id() == "job:failed"; });
  EXPECT_EQ(failed->state(), RecordingsMasterState::failed);
  EXPECT_FALSE(failed->isProcessing());
  // The last row is the oldest, the 09:00:00 recording with inCloud false, and that flag makes its
  // state uploading.
  EXPECT_EQ(rows.last().state(), RecordingsMasterState::uploading);
}

TEST(RecordingsMasterGroups, QueryMatchesNameBlankAndNumberCaseFreeButNotFileNames) {
  const QDateTime t = localAt(2025, 3, 4, 10, 0);
  // Job b is 60 seconds older than job a, and both are newer than the library items, which fixes
  // the order in the expected lists.
  const QList<LocalRecordingJob> jobs{job("a", LocalJobStatus::done, t, "Anna Berg", "19121212-1212"),
                                      job("b", LocalJobStatus::done, t.addSecs(-60), "Bo Ek", "20010101-0101")};
  const QList<std::shared_ptr<RecordingItem>> items{
      item("recording_20250304_090000.aac", true, true, "Åsa Öberg", "19800101-0000"),
      item("recording_20250304_080000.aac", true, true)};
  struct Case {
    QString query;
    QStringList expected;
  };
  // The query is trimmed first, so one of blanks alone matches every row. "0101" hits the end of
  // Bo's number and the middle of 19800101-0000. "a" finds Anna and Åsa but not the unnamed
  // recording, although its file name ends in aac.
  const Case cases[] = {
      {"   ", {"job:a", "job:b", "lib:recording_20250304_090000.aac", "lib:recording_20250304_080000.aac"}},
      {"ANNA", {"job:a"}},
      {"berg 1912", {"job:a"}},  // across the blank between name and number
      {"  öBERG ", {"lib:recording_20250304_090000.aac"}},
      {"0101", {"job:b", "lib:recording_20250304_090000.aac"}},
      {"recording", {}},  // file names are not searched
      {"a", {"job:a", "lib:recording_20250304_090000.aac"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    EXPECT_EQ(ids(buildRecordingsMasterGroups("all", items, jobs, c.query)), c.expected);
  }
  // The same matching, asked of a single row without the grouping around it. "Bergg" shows that
  // the whole query has to occur, not just its beginning.
  const RecordingsMasterRow row{LocalJobMasterRow(jobs.first())};
  EXPECT_TRUE(row.matchesQuery(" \t "));
  EXPECT_TRUE(row.matchesQuery("Berg 19121212"));
  EXPECT_FALSE(row.matchesQuery("Bergg"));
}

TEST(RecordingsMasterGroups, GroupsByLocalCalendarDayAlsoOnDaylightSavingDays) {
  // Set before the table is built, because localAt reads the zone when it makes the times. The
  // cases then hold whatever zone the machine runs in.
  ScopedTimeZone zone("Europe/Stockholm");
  struct Case {
    const char* name;
    QDateTime earlier;
    QDateTime later;
    int groups;
  };
  // Elapsed time is no measure of the day here. From 00:10 to 23:50 on 26 October 2025 is 24 hours
  // and 40 minutes because the clock goes back, yet it is one group; five minutes across midnight
  // make two.
  const Case cases[] = {
      {"minutes apart across midnight", localAt(2025, 1, 14, 23, 58), localAt(2025, 1, 15, 0, 3), 2},
      {"across the midnight before a 23-hour day", localAt(2025, 3, 29, 23, 58), localAt(2025, 3, 30, 0, 3), 2},
      {"both ends of a 25-hour day", localAt(2025, 10, 26, 0, 10), localAt(2025, 10, 26, 23, 50), 1},
      {"across the midnight after a 25-hour day", localAt(2025, 10, 26, 23, 58), localAt(2025, 10, 27, 0, 3), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The older job is passed first, so finding the late one in front shows that the rows were
    // sorted and not left in input order.
    const QList<LocalRecordingJob> jobs{job("early", LocalJobStatus::done, c.earlier),
                                        job("late", LocalJobStatus::done, c.later)};
    const auto groups = buildRecordingsMasterGroups("all", {}, jobs, QString());
    ASSERT_EQ(groups.size(), c.groups);
    EXPECT_EQ(groups.first().rows.first().id(), "job:late");
    EXPECT_EQ(groups.first().day, c.later.date());
    // The start is the zone's own start of that date, so it must not be reckoned by adding or
    // taking away 24 hours.
    EXPECT_EQ(groups.first().start, c.later.date().startOfDay());
  }
}

TEST(RecordingsMasterRows, DurationLabelsAndDating) {
  // Minutes are not carried over into hours: 425 seconds are 7 minutes and 5 seconds, 07:05, while
  // 7500 seconds give 125:00. Zero and negative lengths give an empty label instead of 00:00.
  const std::pair<qint64, QString> cases[] = {{0, ""}, {-3, ""}, {1, "00:01"}, {59, "00:59"},
                                              {425, "07:05"}, {3600, "60:00"}, {7500, "125:00"}};
  for (const auto& [seconds, label] : cases) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(LocalJobMasterRow(job("j", LocalJobStatus::done, localAt(2025, 1, 1, 9, 0), {}, {}, seconds)).durationLabel(),
              label);
  }
  // Whether a library row is dated depends on the time stamp in its file name, which visit.aac
  // lacks.
  EXPECT_TRUE(RecordingsMasterRow(LibraryMasterRow(item("recording_20250101_090000.aac", true, true))).isDated());
  EXPECT_FALSE(RecordingsMasterRow(LibraryMasterRow(item("visit.aac", true, true))).isDated());
  EXPECT_EQ(RecordingsMasterRow(LibraryMasterRow(item("visit.aac", true, true))).durationLabel(), "");
}

TEST(RecordingLibraryText, SortFieldsAndPatientRecordingTextForms) {
  EXPECT_EQ(toString(RecordingLibrarySortField::date), "RecordingLibrarySortField.date");
  EXPECT_EQ(toString(RecordingLibrarySortField::patientName), "RecordingLibrarySortField.patientName");
  EXPECT_EQ(toString(RecordingLibrarySortField::fileName), "RecordingLibrarySortField.fileName");

  // hasTranscript and updatedAt are left untouched, to show that they print as false and null.
  PatientRecording r;
  r.audioFileName = "recording_20250101_090000.aac";
  r.hasAudio = true;
  r.hasSummary = true;
  r.jobStatus = "completed";
  // A UTC time ends in Z and a local one has no suffix. Milliseconds are written in both, as .120
  // here and as .000 for the booking.
  r.createdAt = QDateTime(QDate(2025, 1, 1), QTime(9, 0, 5, 120), Qt::UTC);
  r.nearestBooking = QDateTime(QDate(2025, 1, 1), QTime(8, 30), Qt::LocalTime);
  EXPECT_EQ(toString(r),
            "PatientRecording(audioFileName: recording_20250101_090000.aac, hasAudio: true, hasTranscript: false, "
            "hasSummary: true, jobStatus: completed, createdAt: 2025-01-01 09:00:05.120Z, updatedAt: null, "
            "nearestBooking: 2025-01-01 08:30:00.000)");
}

TEST(RecordingLibrarySessionCache, KeepsOnlySucceededLoadsOfTheCurrentGeneration) {
  RecordingLibrarySessionCache cache;
  // A failed load is forgotten, so the next load starts anew instead of awaiting the failure.
  const quint64 failing = cache.beginLoad();
  // The short sleep keeps the operation unfinished while the cache is checked, as nothing runs the
  // event loop until spinUntil at the end. The failure therefore arrives after the cache has
  // dropped the load.
  const auto failingLoad = SharedOperation<RecordingLibraryItemList>::start([]() -> Task<RecordingLibraryItemList> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw AppException(QStringLiteral("offline"));
  }());
  cache.setLoadInFlight(failing, failingLoad);
  ASSERT_TRUE(cache.loadInFlight());
  // The number from beginLoad says which load is meant. Forgetting it removes the load in flight
  // and leaves the items unset.
  cache.forgetFailedLoad(failing);
  EXPECT_FALSE(cache.loadInFlight());
  EXPECT_FALSE(cache.items());

  // A load that began before a sign-out cannot fill the cleared cache.
  const quint64 before = cache.beginLoad();
  // Clearing makes the number taken before it stale, so the result stored under that number is
  // dropped.
  cache.clear();
  cache.storeLoaded(before, {item("recording_20250101_090000.aac", true, true, "Anna")});
  EXPECT_FALSE(cache.items());

  // A number taken after the clear is accepted again, so clearing shuts out only the older loads.
  const quint64 current = cache.beginLoad();
  cache.storeLoaded(current, {item("recording_20250101_090000.aac", true, true)});
  ASSERT_TRUE(cache.items());
  EXPECT_EQ(cache.items()->size(), 1);
  // The forgotten load ends before the test does.
  EXPECT_TRUE(spinUntil([&] { return failingLoad.isFinished(); }));
}

namespace {

// The options hold a pointer to list and callbacks that capture this, so a fixture must stay where
// it was built. The poller is declared last and is therefore destroyed first, while the list,
// timers and counters it uses still exist.
struct PollerFixture {
  RecordingLibraryListController list;
  FakeTimers timers;
  bool online = true;
  bool shown = true;
  int fetches = 0;
  int onlineChecks = 0;
  int changes = 0;
  int errors = 0;
  // Has to be set before restart, since the first poll comes at once and calling an empty
  // std::function throws.
  std::function<Task<std::optional<RecordingLibraryFlags>>()> answer;
  std::unique_ptr<RecordingLibraryMetadataPoller> poller;

  PollerFixture() {
    // The first recording lacks its texts and gives the poller something to wait for; the second
    // is complete and needs nothing.
    list.setItems({item("recording_20250101_090000.aac", true, false), item("recording_20250101_100000.aac", true, true)});
    RecordingLibraryMetadataPoller::Options o;
    o.list = &list;
    o.fetchFlags = [this] {
      ++fetches;
      // The answer is looked up at each fetch, so a test can change it between two polls.
      return answer();
    };
    o.isOnline = [this] {
      ++onlineChecks;
      return online;
    };
    o.isShown = [this] { return shown; };
    o.onChanged = [this] { ++changes; };
    o.onError = [this](std::exception_ptr) { ++errors; };
    o.timers = timers.factory();
    poller = std::make_unique<RecordingLibraryMetadataPoller>(std::move(o));
  }
};

// Takes the flags by value, so they live in the coroutine's own frame and not in the caller's
// temporaries.
Task<std::optional<RecordingLibraryFlags>> flagsOf(std::optional<RecordingLibraryFlags> flags) { co_return flags; }

}  // namespace

TEST(RecordingLibraryMetadataPoller, OfflineTicksFetchNothingAndTheFirstOnlineTickDoes) {
  PollerFixture f;
  f.online = false;
  f.answer = [] { return flagsOf(RecordingLibraryFlags{}); };
  f.poller->restart();
  ASSERT_TRUE(spinUntil([&] { return f.onlineChecks == 1; }));  // the poll right after the start
  // Polls below come with steps of 30 seconds, so 90 seconds leave room for several. None of them
  // may fetch while offline, yet the poller has to go on running to notice the return.
  f.timers.advance(std::chrono::seconds(90));
  EXPECT_EQ(f.fetches, 0);
  EXPECT_TRUE(f.poller->isRunning());

  f.online = true;
  // Flags name a recording by its base name, without the .aac of the item's file name. Being in
  // both sets completes the only outstanding item.
  f.answer = [] { return flagsOf(RecordingLibraryFlags{{"recording_20250101_090000"}, {"recording_20250101_090000"}}); };
  f.timers.advance(std::chrono::seconds(30));
  // The fetch counter rises before the answer is handled, so the wait also asks that the poll has
  // ended before the list is read.
  ASSERT_TRUE(spinUntil([&] { return f.fetches == 1 && !f.poller->isBusy(); }));
  EXPECT_EQ(f.changes, 1);
  EXPECT_TRUE(f.list.items().first()->hasSummary);
  EXPECT_FALSE(f.poller->isRunning());  // nothing outstanding any more
}

TEST(RecordingLibraryMetadataPoller, FailuresGoOnNoFlagsStopAndPollsNeverOverlap) {
  PollerFixture f;
  // The sleep makes the failure come out of the awaited task later on, as a network error would,
  // and not out of the call itself.
  f.answer = []() -> Task<std::optional<RecordingLibraryFlags>> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw AppException(QStringLiteral("storage down"));
  };
  f.poller->restart();
  ASSERT_TRUE(spinUntil([&] { return f.errors == 1 && !f.poller->isBusy(); }));
  // A failure is reported through onError but does not end the polling.
  EXPECT_TRUE(f.poller->isRunning());

  // A tick while a poll is out starts no second one.
  auto gate = std::make_shared<bool>(false);
  // The coroutine reads gate through the closure kept in answer, so answer must not be replaced
  // while this poll is still out.
  f.answer = [gate]() -> Task<std::optional<RecordingLibraryFlags>> {
    while (!*gate) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    co_return std::nullopt;  // nobody signed in
  };
  f.timers.advance(std::chrono::seconds(30));
  ASSERT_TRUE(f.poller->isBusy());
  f.timers.advance(std::chrono::seconds(30));
  // One fetch failed and one waits at the gate; the second step of 30 seconds found the poller
  // busy and added none.
  EXPECT_EQ(f.fetches, 2);
  *gate = true;
  ASSERT_TRUE(spinUntil([&] { return !f.poller->isBusy(); }));
  // An empty answer, unlike an exception, stops the poller.
  EXPECT_FALSE(f.poller->isRunning());

  // Disposed: a restart starts nothing.
  f.poller->dispose();
  f.poller->restart();
  EXPECT_FALSE(f.poller->isRunning());
}

}  // namespace recordings_master_rows_test
