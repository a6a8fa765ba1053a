// The Recordings tab over the real pipeline (scripted model runtime), the storage fake and pending
// audio files in a temporary documents folder: loading, refreshing, the list, the detail choice,
// the poller's ticks offline, a failed load and a change of user.
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "base/errors/app_exception.h"
#include "cloud/auth/cloud_auth.h"
#include "recording/recording_state.h"
#include "recordings/views/recordings_master_row_tile.h"
#include "recordings/views/recording_detail_pane.h"
#include "recordings/views/recording_view_rig.h"
#include "recordings/views/recordings_page.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/identity_harness.h"
#include "support/local_pipeline_harness.h"
#include "support/silent_audio_player_port.h"
#include "support/storage_test_env.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recordings_page_test {

namespace {

// Owns everything a page works on and lets a test steer it in mid-run. The services read `uid`,
// `connectivity` and `failDocuments` at the moment they are called, so changing a field takes
// effect on the next call; the stream controllers tell the page that something has changed.
class RecordingsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(documents.isValid());
    // The flag is shared by the whole process, so it is cleared before and after each test, or one
    // test's recording would refresh the next one's page.
    RecordingState::setHasRecentlyRecorded(false);
    snacks = recording_view_rig::prepareWindow(window, {1200, 800});
    pipeline = harness.make();
    runTask(pipeline->ensureLoaded());
  }

  // The page goes first, because it uses the pipeline. Then the pipeline comes to rest and writes
  // out what it still holds, before the members it depends on are destroyed.
  void TearDown() override {
    close(page);
    ASSERT_TRUE(spinUntil([&] { return !pipeline->busy.value(); }));
    runTask(pipeline->flush());
    RecordingState::setHasRecentlyRecorded(false);
  }

  RecordingsPage::Services services() {
    RecordingsPage::Services s;
    s.recordings.http = env.http.get();
    s.recordings.storage = env.client.get();
    s.recordings.currentUid = [this] { return uid; };
    s.recordings.summarizeUrl = QUrl(QStringLiteral("http://127.0.0.1:9/unused"));
    const QString folder = documents.path();
    // A coroutine, so the exception becomes the failure of the awaited task. That makes the page's
    // load fail in the way an unreachable folder would.
    s.uploads.documents = [this, folder]() -> Task<QString> {
      if (failDocuments) throw AppException(QStringLiteral("documents folder unavailable"));
      co_return folder;
    };
    s.uploads.currentUid = [this] { return uid; };
    s.uploads.storage = env.client.get();
    s.checkConnectivity = [this]() -> Task<QStringList> { co_return connectivity; };
    s.connectivityChanges = [this] { return connectivityChanges.stream(); };
    s.uploadDone = [this] { return uploadDone.stream(); };
    // A new listener is told the current user first and later changes after that. The order inside
    // matters: `l` is used for the first value before it is moved into the subscription.
    s.uidChanges = [this] {
      return Stream<std::optional<QString>>([this](StreamListener<std::optional<QString>> l) {
        if (l.onData) l.onData(uid);
        return uidChanges.stream().listen(std::move(l));
      });
    };
    s.pipeline = pipeline.get();
    s.cache = &cache;
    s.timers = timers.factory();
    // By default the pane is a plain label, and its callbacks are kept so that a test can call
    // them as the pane would. Only with `realCloudPane` set is the full pane built.
    s.panes.cloud = [this](std::shared_ptr<RecordingItem> item, RecordingDetailPane::Callbacks callbacks,
                           QWidget* parent) -> QWidget* {
      if (realCloudPane) return cloudPane(std::move(item), std::move(callbacks), parent);
      cloudCallbacks = std::move(callbacks);
      return new QLabel(item->fileName, parent);
    };
    return s;
  }

  // The cloud pane itself, reading its texts from the storage fake; audio, chart and patients stay
  // out of the way.
  QWidget* cloudPane(std::shared_ptr<RecordingItem> item, RecordingDetailPane::Callbacks callbacks, QWidget* parent) {
    RecordingsRepo::Options o;
    o.http = env.http.get();
    o.storage = env.client.get();
    o.currentUid = [this] { return uid; };
    o.summarizeUrl = QUrl(QStringLiteral("http://127.0.0.1:9/unused"));
    // Shared, because the `fetchTexts` lambda keeps its own reference: the repository lives as
    // long as the pane can still ask it for texts.
    auto repo = std::make_shared<RecordingsRepo>(o);
    RecordingDetailPane::Services p;
    p.fetchTexts = [repo](QString name, qint64 maxBytes) { return repo->fetchCurrentDetailTexts(std::move(name), maxBytes); };
    p.resolveAudio = [](QString) -> Task<std::optional<RecordingAudioSource>> { co_return std::nullopt; };
    p.cloudAvailable = [] { return true; };
    p.timers = timers.factory();
    p.audio = recording_view_rig::silentAudio();
    p.player = recording_view_rig::silentPlayer();
    p.odontogram = recording_view_rig::emptyChart();
    p.integrationMode = [] { return QStringLiteral("DizoduRorari"); };
    p.fetchJournalPatients = []() -> Task<std::optional<QList<PatientSelectionRecord>>> { co_return std::nullopt; };
    p.fetchRegisterPatients = []() -> Task<std::optional<QList<PatientPickerRecord>>> { co_return std::nullopt; };
    p.savePatientLink = [](QString, PatientSelectionRecord) -> Task<bool> { co_return false; };
    p.confirmDelete = [](QWidget*, QString) -> Task<bool> { co_return false; };
    p.deleteArtifacts = [](QString) -> Task<bool> { co_return false; };
    p.sharePdf = [](QString, QString, QString, QString, QString) -> Task<void> { co_return; };
    return new RecordingDetailPane(std::move(item), std::move(callbacks), std::move(p), parent);
  }

  // Deletes a page once its reads have ended: they run on the fixture's storage client.
  void close(RecordingsPage*& p) {
    if (p) {
      EXPECT_TRUE(spinUntil([&] { return !p->poller().isBusy() && !p->isLoading() && !p->isRefreshing(); }));
    }
    delete p;
    p = nullptr;
  }
  // Overwrites `page` without deleting what it held. A test that opens a second page first closes
  // the old one or moves its pointer elsewhere.
  RecordingsPage* open() {
    page = new RecordingsPage(services(), &window);
    page->resize(window.size());
    window.show();
    return page;
  }
  bool shown() const { return page && page->view() && !page->isLoading(); }
  // Taps a row once the list has laid it out on screen.
  void tap(QWidget* row) {
    ASSERT_TRUE(spinUntil([&] { return row->isVisible() && !row->visibleRegion().isEmpty(); }));
    QTest::mouseClick(row, Qt::LeftButton);
  }
  RecordingsDesktopView* view() const { return page->view(); }

  // Leaves a small file in the documents folder, as a recording that waits for its upload. It is
  // closed when `file` goes out of scope.
  void pending(const QString& name) {
    QFile file(QDir(documents.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("aac");
  }
  // Puts a recording into the fake storage. The audio is always written; `summary` adds both a
  // transcript and a summary, so the row counts as done, and without it the row counts as
  // transcribing. The whole patient name goes into the first name.
  void cloud(const QString& owner, const QString& name, const QString& patient = {}, bool summary = false) {
    env.fake.putObject(env.bucket(), owner + "/audio/" + name, "a");
    // Drops the last four characters, so this fits extensions of three letters:
    // "recording_20250301_090000.aac" gives "recording_20250301_090000", the name that the texts
    // and the patient are stored under.
    const QString base = QString(name).chopped(4);
    if (summary) {
      env.fake.putObject(env.bucket(), owner + "/transcriptions/" + base + ".json", "{}");
      env.fake.putObject(env.bucket(), owner + "/summaries/" + base + ".json", "{}");
    }
    if (!patient.isEmpty()) {
      env.fake.putObject(env.bucket(), owner + "/patients/" + base + ".json",
                         QStringLiteral(R"({"first_name":"%1","last_name":"","social_security_number":"19121212-1212"})")
                             .arg(patient)
                             .toUtf8());
    }
  }
  // The rows as the view shows them, after search and filter, while `fileNames()` below lists the
  // page's whole library.
  QStringList rowIds() const {
    QStringList out;
    for (RecordingsMasterRowTile* tile : view()->tiles()) out << tile->rowId();
    return out;
  }
  // Listings of the users' audio folders: reads of the library (the poller reads other folders).
  int libraryReads() const {
    int n = 0;
    // The slash in front of the folder is percent-encoded in the raw request, hence "%2Faudio".
    for (const auto& r : env.fake.requests()) n += r.rawTarget.contains("%2Faudio") ? 1 : 0;
    return n;
  }
  QStringList fileNames() const {
    QStringList out;
    for (const auto& item : page->list().items()) out << item->fileName;
    return out;
  }
  // The name is taken by value, because the coroutine may outlive the caller's argument. The 59
  // seconds come back as "00:59" in the row's text.
  Task<LocalRecordingJob> enqueue(QString name) {
    LocalJobFields fields;
    fields.rawTranscript = QStringLiteral("Karies på 16.");
    fields.patientName = name;
    fields.durationSec = 59;
    Task<LocalRecordingJob> adding = pipeline->enqueue(fields);
    LocalRecordingJob job = co_await std::move(adding);
    co_return job;
  }

  QTemporaryDir documents;
  StorageTestEnv env;
  LocalPipelineHarness harness;
  std::unique_ptr<LocalPipelineService> pipeline;
  RecordingLibrarySessionCache cache;
  FakeTimers timers;
  StreamController<QStringList> connectivityChanges;
  StreamController<std::monostate> uploadDone;
  StreamController<std::optional<QString>> uidChanges;
  std::optional<QString> uid = QStringLiteral("u1");
  QStringList connectivity{QStringLiteral("wifi")};
  bool failDocuments = false;
  RecordingDetailPane::Callbacks cloudCallbacks;
  bool realCloudPane = false;
  // Declared after the storage, pipeline, timers and streams, and members are destroyed in
  // reverse. A page still inside the window is therefore deleted while all of these exist.
  QWidget window;
  SnackMessenger* snacks = nullptr;
  RecordingsPage* page = nullptr;
};

}  // namespace

TEST_F(RecordingsPageTest, APendingFileAlreadyInTheCloudIsDeletedAndListedOnce) {
  pending("recording_20250301_090000.aac");  // uploaded already
  pending("recording_20250301_100000.aac");  // still waiting
  cloud("u1", "recording_20250301_090000.aac", "Anna Berg", true);
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(); }));

  // Newest first by the time in the name: 10:00 before 09:00. The file that is both pending and in
  // the cloud appears once.
  EXPECT_EQ(fileNames(), (QStringList{"recording_20250301_100000.aac", "recording_20250301_090000.aac"}));
  EXPECT_FALSE(QFile::exists(QDir(documents.path()).filePath("recording_20250301_090000.aac")));
  EXPECT_TRUE(QFile::exists(QDir(documents.path()).filePath("recording_20250301_100000.aac")));
  EXPECT_EQ(rowIds(), (QStringList{"lib:recording_20250301_100000.aac", "lib:recording_20250301_090000.aac"}));
  // The waiting file counts as processing; the uploaded one has its summary and does not.
  EXPECT_EQ(view()->subtitleText(), "2 recordings · 1 processing");
  EXPECT_EQ(view()->tiles().last()->title()->text(), "Anna Berg");
  EXPECT_EQ(view()->tiles().first()->title()->text(), "Unlinked recording");

  // A later page of the process shows the kept library without fetching.
  const int reads = libraryReads();
  // Guards the comparison at the end: with no reads counted at all, equal numbers would prove
  // nothing.
  ASSERT_GT(reads, 0);
  close(page);
  // `cache` belongs to the fixture and outlives the closed page, which is how the second page gets
  // the library without another listing.
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  EXPECT_EQ(fileNames().size(), 2);
  EXPECT_EQ(libraryReads(), reads);
}

TEST_F(RecordingsPageTest, AnEmptyLibraryShowsZeroCountsTheEmptyTextAndTheEmptyDetail) {
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  EXPECT_EQ(view()->subtitleText(), "0 recordings · 0 processing");
  EXPECT_EQ(view()->emptyListText(), "No recordings yet — your visits will appear here.");
  ASSERT_TRUE(view()->detail());
  EXPECT_EQ(view()->detail()->objectName(), "recordingsEmptyDetail");

  // A search changes the reason for the empty list, so the text now names the search instead of
  // the empty library.
  view()->setSearchText("Anna");
  EXPECT_EQ(view()->emptyListText(), "No recordings match “Anna”.");
}

TEST_F(RecordingsPageTest, AnUploadRefreshesWithOneSnackAndTheViewsRefreshShowsNone) {
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  cloud("u1", "recording_20250302_080000.aac");
  // Two uploads finishing together make one refresh and one snack.
  uploadDone.add({});
  uploadDone.add({});
  ASSERT_TRUE(spinUntil([&] { return shown() && !page->isRefreshing() && fileNames().size() == 1; }));
  ASSERT_TRUE(spinUntil([&] { return snacks->currentText() == "Recordings refreshed"; }));
  // One snack is on screen and none waits behind it; a second refresh with its own snack would
  // have left 1 here.
  EXPECT_EQ(snacks->queuedCount(), 0);

  // The snack above stays up for the whole test: a second one would wait in the queue.
  cloud("u1", "recording_20250302_090000.aac");
  // The argument `false` asks for a refresh without a snack, as the view's own refresh does.
  runTask(page->refresh(false));
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  EXPECT_EQ(fileNames().size(), 2);
  EXPECT_EQ(snacks->queuedCount(), 0);
}

TEST_F(RecordingsPageTest, AVisitRecordedOnHomeShowsInTheTabAfterTheRecentRecordingRefresh) {
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  const LocalRecordingJob job = runTask(enqueue(QStringLiteral("Bo Ek")));
  // Stands for the home screen reporting a new visit. The page clears the flag when it takes it
  // up, so waiting for the flag to drop is waiting for that refresh.
  RecordingState::setHasRecentlyRecorded(true);
  ASSERT_TRUE(spinUntil([&] { return !RecordingState::hasRecentlyRecorded() && shown(); }));
  EXPECT_EQ(snacks->currentText(), "Recordings refreshed");
  ASSERT_TRUE(spinUntil([&] { return rowIds().contains("job:" + job.id); }));
  RecordingsMasterRowTile* tile = view()->tiles().first();
  EXPECT_EQ(tile->title()->text(), "Bo Ek");
  ASSERT_TRUE(tile->meta());
  EXPECT_TRUE(tile->meta()->text().endsWith(" · 00:59"));
  // Nothing was chosen: as the only row, the visit becomes the detail by itself.
  EXPECT_EQ(view()->detailRowId(), "job:" + job.id);
  EXPECT_EQ(view()->detail()->objectName(), "recordingsDetail:job:" + job.id);
}

TEST_F(RecordingsPageTest, AHiddenChosenRowMakesTheFirstVisibleRowTheDetail) {
  cloud("u1", "recording_20250301_090000.aac", "Anna", true);   // summarized
  cloud("u1", "recording_20250302_090000.aac", "Bo", false);    // transcribing
  cloud("u1", "recording_20250303_090000.aac", "Cecilia", true);  // summarized, newest
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  EXPECT_EQ(view()->detailRowId(), "lib:recording_20250303_090000.aac");

  // With the newest first the order is Cecilia, Bo, Anna, so Bo is at index 1.
  RecordingsMasterRowTile* bo = view()->tiles().at(1);
  ASSERT_NO_FATAL_FAILURE(tap(bo));
  ASSERT_TRUE(spinUntil([&] { return view()->detailRowId() == "lib:recording_20250302_090000.aac"; }));
  EXPECT_TRUE(view()->tiles().at(1)->isSelected());
  EXPECT_EQ(view()->detail()->objectName(), "recordingsDetail:lib:recording_20250302_090000.aac");

  // Bo is still transcribing and is hidden by this filter. The choice itself is kept and only the
  // detail moves to the first visible row, Cecilia. That is why going back to "all" brings Bo back
  // without another tap.
  view()->setFilter("done");
  EXPECT_EQ(view()->chosenId(), "lib:recording_20250302_090000.aac");
  EXPECT_EQ(view()->detailRowId(), "lib:recording_20250303_090000.aac");
  EXPECT_TRUE(view()->tiles().first()->isSelected());
  view()->setFilter("all");
  EXPECT_EQ(view()->detailRowId(), "lib:recording_20250302_090000.aac");
}

TEST_F(RecordingsPageTest, APaneThatReadsOtherFlagsThanTheLibraryUpdatesItsRowInPlace) {
  // The texts under the base name: the transcript readable, the summary without readable text.
  const QString older = QStringLiteral("recording_20250301_090000.m4a");
  const QString newest = QStringLiteral("recording_20250303_090000.m4a");
  cloud("u1", older, "Anna", true);
  cloud("u1", newest, "Cecilia");
  env.fake.putObject(env.bucket(), "u1/transcriptions/recording_20250303_090000.json",
                     R"({"transcript":{"segments":[{"text":"Karies 16."}]}})");
  // Valid JSON, but with no text in it. The library sees that a summary file exists, while the
  // pane that opens it finds nothing to show, and this is the disagreement under test.
  env.fake.putObject(env.bucket(), "u1/summaries/recording_20250303_090000.json", R"({"n":5})");
  realCloudPane = true;
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  ASSERT_EQ(view()->detailRowId(), "lib:" + newest);
  const int reads = libraryReads();
  // The search serves as a marker: if the tab were rebuilt, the text would be lost. It also shows
  // that the match ignores case, since "ceci" has to keep Cecilia's row.
  view()->setSearchText(QStringLiteral("ceci"));

  // Guarded: a reload of the tab would replace the pane.
  QPointer<RecordingDetailPane> pane;
  ASSERT_TRUE(spinUntil([&] { return (pane = qobject_cast<RecordingDetailPane*>(view()->detail())) != nullptr; }));
  ASSERT_TRUE(spinUntil([&] { return pane && pane->body() == RecordingDetailPane::Body::busy; })) << "no readable summary";
  ASSERT_TRUE(spinUntil([&] {
    const QList<RecordingsMasterRowTile*> tiles = view()->tiles();
    // The row follows what the pane found: no readable summary, so it goes on as transcribing.
    return !tiles.isEmpty() && tiles.first()->look().state == RecordingsMasterState::transcribing;
  }));
  ASSERT_TRUE(pane);
  EXPECT_TRUE(pane->item().hasTranscript) << "read under the base name, as the library counts it";
  // The condition has to hold throughout the 300 milliseconds, so a reload that starts a little
  // late is caught too.
  EXPECT_TRUE(holdsFor(300, [&] { return libraryReads() == reads && view()->detail() == pane.data(); }))
      << "the tab read its library again";
  EXPECT_EQ(view()->searchText(), QStringLiteral("ceci"));
  EXPECT_EQ(view()->detailRowId(), "lib:" + newest);
}

TEST_F(RecordingsPageTest, NarrowWindowsShowTheListOrTheDetail) {
  cloud("u1", "recording_20250301_090000.aac", "Anna", true);
  struct Case {
    int width;
    bool narrow;
  };
  // The two sides of the limit: at 1119 list and detail take turns, from 1120 they stand side by
  // side. The same page is used for both, so the second case also covers a window that grows.
  for (const Case c : {Case{1119, true}, Case{1120, false}}) {
    SCOPED_TRACE(c.width);
    window.resize(c.width, 800);
    if (!page) open();
    ASSERT_TRUE(spinUntil([&] { return shown(); }));
    // The page is not in a layout of the window, so it has to be given the new size by hand.
    page->resize(window.size());
    ASSERT_TRUE(spinUntil([&] {
      return view()->listPane()->isVisible() && (view()->detail() != nullptr && view()->detail()->isVisible()) == !c.narrow;
    }));
    // In both widths a tap opens the detail. Only in the narrow one does that hide the list.
    ASSERT_NO_FATAL_FAILURE(tap(view()->tiles().first()));
    ASSERT_TRUE(spinUntil([&] { return view()->detailOpen(); }));
    EXPECT_EQ(view()->listPane()->isVisible(), !c.narrow);
    ASSERT_TRUE(view()->detail());
    EXPECT_TRUE(view()->detail()->isVisible());
    // The pane gets a way back only where it covers the list. Beside the list there is nothing to
    // go back to.
    EXPECT_EQ(bool(cloudCallbacks.onBack), c.narrow);
    if (c.narrow) {
      // Going back also returns `detailOpen()` to false, so the wide case starts from a closed
      // detail.
      cloudCallbacks.onBack();
      ASSERT_TRUE(spinUntil([&] { return !view()->detailOpen(); }));
      EXPECT_TRUE(view()->listPane()->isVisible());
    }
  }
}

TEST_F(RecordingsPageTest, OfflineThePollerTicksWithoutFetchingAndFetchesOnceOnlineAgain) {
  connectivity = {QStringLiteral("none")};
  pending("recording_20250301_090000.aac");
  open();
  // The list can be shown without the cloud because the pending file comes from the local folder.
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  EXPECT_FALSE(page->isOnline());
  EXPECT_TRUE(env.fake.requests().empty());  // offline: the cloud was not asked
  EXPECT_TRUE(page->poller().isRunning());
  // The fake timers run the poller's ticks without real waiting. The short hold after it leaves
  // room for a request that a tick might start with a delay.
  timers.advance(std::chrono::seconds(95));
  EXPECT_TRUE(holdsFor(30, [&] { return env.fake.requests().empty(); }));
  EXPECT_TRUE(page->poller().isRunning());

  connectivityChanges.add({QStringLiteral("ethernet")});
  // Read right after the event, without spinning: the page takes over the new state at once, and
  // the next tick does the fetching.
  EXPECT_TRUE(page->isOnline());
  EXPECT_TRUE(env.fake.requests().empty());  // a change loads nothing
  timers.advance(std::chrono::seconds(30));
  // Also waits for the poller to finish, so the test does not end in the middle of a fetch.
  ASSERT_TRUE(spinUntil([&] { return !env.fake.requests().empty() && !page->poller().isBusy(); }));
}

TEST_F(RecordingsPageTest, AFailedLoadShowsRetryAndIsNotKept) {
  failDocuments = true;
  open();
  ASSERT_TRUE(spinUntil([&] { return page->loadFailed(); }));
  EXPECT_FALSE(page->isLoading());
  EXPECT_FALSE(page->view());
  ASSERT_TRUE(page->retryButton());
  // Neither a running load nor a result may stay in the cache. A kept failed load would be awaited
  // by the next page, which would then fail as well.
  EXPECT_FALSE(cache.loadInFlight());
  EXPECT_FALSE(cache.items());

  // A later page does not await the old failure: it loads anew.
  failDocuments = false;
  pending("recording_20250301_090000.aac");
  // The failed page is set aside, not closed, so for a while two pages live in the window.
  // Clearing `page` lets `open()` fill it anew.
  RecordingsPage* failed = page;
  page = nullptr;
  open();
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  EXPECT_EQ(fileNames().size(), 1);

  // And the failed page recovers by its Retry button.
  std::swap(page, failed);
  QTest::mouseClick(page->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  EXPECT_EQ(fileNames().size(), 1);
  close(failed);
}

TEST_F(RecordingsPageTest, SignOutAndAnotherUserDropTheListAndTheChoiceAtOnce) {
  cloud("u1", "recording_20250301_090000.aac", "Anna Berg", true);
  cloud("u2", "recording_20250305_090000.aac", "Dag Lund", true);
  pending("recording_20250306_090000.aac");
  open();
  // Two items: the one recording of u1 in the cloud and the pending file.
  ASSERT_TRUE(spinUntil([&] { return shown() && fileNames().size() == 2; }));
  view()->choose("lib:recording_20250301_090000.aac");

  // Signed out: nothing of Anna stays, not even until the next load ends.
  uid.reset();
  uidChanges.add(std::nullopt);
  // Looks in the three places where the old user's data could linger: the list, the chosen row and
  // the cache. An empty cache counts as gone.
  const auto annaGone = [&] {
    if (fileNames().contains("recording_20250301_090000.aac")) return false;
    if (page->view() && page->view()->chosenId() == "lib:recording_20250301_090000.aac") return false;
    for (const auto& kept : cache.items().value_or(RecordingLibraryItemList{}))
      if (kept->patientName == "Anna Berg") return false;
    return true;
  };
  // Checked before the event loop runs again, so the page must have dropped everything while
  // handling the event itself.
  EXPECT_TRUE(annaGone());
  ASSERT_TRUE(spinUntil([&] { return shown(); }));
  EXPECT_TRUE(annaGone());
  // The pending file lies on this computer and not in a user's cloud folder, so it remains when
  // nobody is signed in.
  EXPECT_EQ(fileNames(), QStringList{"recording_20250306_090000.aac"});
  EXPECT_TRUE(view()->chosenId().isEmpty());

  // Another user: only that user's library.
  uid = QStringLiteral("u2");
  uidChanges.add(uid);
  ASSERT_TRUE(spinUntil([&] { return shown() && fileNames().size() == 2; }));
  EXPECT_EQ(fileNames(), (QStringList{"recording_20250306_090000.aac", "recording_20250305_090000.aac"}));
  ASSERT_TRUE(cache.items());
  EXPECT_EQ(cache.items()->size(), 2);
}

// Two accounts of the Auth emulator on one computer, the pipeline following the sign-in facade as
// in the product: each sees only the on-device visits it recorded, and cannot sign or delete the
// other's by its id.
TEST_F(RecordingsPageTest, EachAccountOfTheComputerSeesAndActsOnItsOwnOnDeviceVisitsOnly) {
  const auto authority = IdentityHarness::emulatorAuthority();
  if (!authority) FAIL() << IdentityHarness::missingEmulatorMessage().toStdString();
  IdentityHarness identity(*authority);
  const QString password = QStringLiteral("pw-123456");
  const QString annaEmail = IdentityHarness::uniqueEmail();
  const QString annaUid = identity.createVerifiedUser(annaEmail, password);
  const QString boEmail = IdentityHarness::uniqueEmail();
  const QString boUid = identity.createVerifiedUser(boEmail, password);
  // The first pipeline writes out its state before it is replaced by one built on the same
  // harness.
  runTask(pipeline->flush());
  LocalPipelineService::Options o = harness.options();
  // With the harness's own account functions taken out, the pipeline learns the user from the
  // sign-in facade. The page's `uid` stays "u1" throughout, so changes in the rows come from the
  // pipeline's account.
  o.accountUid = {};
  o.watchAccount = {};
  pipeline = std::make_unique<LocalPipelineService>(o);
  runTask(pipeline->ensureLoaded());

  runTask(CloudAuth::signInWithEmailPassword(annaEmail, password));
  const LocalRecordingJob anna = runTask(enqueue(QStringLiteral("Anna Berg")));
  EXPECT_EQ(anna.ownerUid, annaUid);
  // The answers that the scripted model will give, laid out before `process()` asks for them.
  harness.answer({QStringLiteral("Karies på 16."), QString(), QStringLiteral("Karies 16.")});
  runTask(pipeline->process(anna.id));
  runTask(pipeline->flush());
  // The visit has to be finished, or the refused signature below might be due to its state and not
  // to its owner. `value(0)` gives a default job if nothing is stored, so the check then fails
  // without reading past the end.
  ASSERT_EQ(harness.stored().value(0).status, LocalJobStatus::done) << "a note Bo could sign";
  open();
  ASSERT_TRUE(spinUntil([&] { return shown() && rowIds() == QStringList{"job:" + anna.id}; }));

  runTask(CloudAuth::signOut());
  ASSERT_TRUE(spinUntil([&] { return shown() && rowIds().isEmpty(); })) << "signed out: none";
  runTask(CloudAuth::signInWithEmailPassword(boEmail, password));
  const LocalRecordingJob bo = runTask(enqueue(QStringLiteral("Bo Ek")));
  EXPECT_EQ(bo.ownerUid, boUid);
  ASSERT_TRUE(spinUntil([&] { return shown() && rowIds() == QStringList{"job:" + bo.id}; }));
  for (RecordingsMasterRowTile* tile : view()->tiles()) EXPECT_NE(tile->title()->text(), "Anna Berg");

  // Anna's visit by its id: neither signed nor deleted, and it stays hers.
  EXPECT_FALSE(runTask(pipeline->signJob(anna.id)));
  // Returns nothing that is checked here, so whether the deletion was refused is read from what is
  // stored: still two jobs, both unsigned and each with its own owner.
  runTask(pipeline->deleteJob(anna.id));
  runTask(pipeline->flush());
  const QList<LocalRecordingJob> stored = harness.stored();
  ASSERT_EQ(stored.size(), 2);
  for (const LocalRecordingJob& j : stored) {
    EXPECT_FALSE(j.isSigned());
    EXPECT_EQ(j.ownerUid, j.id == anna.id ? annaUid : boUid);
  }

  runTask(CloudAuth::signOut());
  runTask(CloudAuth::signInWithEmailPassword(annaEmail, password));
  // Anna's visit comes back with her sign-in: it was hidden from the other account, not removed.
  ASSERT_TRUE(spinUntil([&] { return shown() && rowIds() == QStringList{"job:" + anna.id}; }));
  runTask(CloudAuth::signOut());
  // The pipeline listens to the sign-in facade of this test's identity client: it goes first.
  close(page);
  runTask(pipeline->flush());
  // TearDown works on `pipeline`, so a fresh one with the harness's own account takes the place of
  // the one tied to `identity`, which ends with this test.
  pipeline = harness.make();
  runTask(pipeline->ensureLoaded());
}

}  // namespace recordings_page_test
