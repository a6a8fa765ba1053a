// The cloud recordings repository: the library list and its read, the detail texts, summary
// regeneration against a loopback summarisation service, and the audio's candidates, source and
// local playback copy.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/errors/format_error.h"
#include "base/errors/repo_failure.h"
#include "base/errors/state_error.h"
#include "base/time/app_clock.h"
#include "cloud/storage/storage_miss_cache.h"
#include "recordings/recordings_repo.h"
#include "schedule/patient_kv.h"
#include "support/async_test.h"
#include "support/detached_work.h"
#include "support/fake_timers.h"
#include "support/firestore_emulator.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recordings_repo_test {

using nlohmann::ordered_json;

namespace {

// Seconds are included because file names such as recording_20240102_030405 carry them.
QDateTime localAt(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime); }

// Keeps the order of the items, so comparing with a list also checks the sorting.
QStringList fileNames(const QList<RecordingItem>& items) {
  QStringList out;
  for (const RecordingItem& item : items) out << item.fileName;
  return out;
}

// Each test talks to a fake storage bucket and a loopback summarisation service as the signed-in
// user u1. A repository made here holds pointers and callbacks into the fixture, so it must not
// outlive it.
class RecordingsRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(playback.isValid());
    // The miss cache is one instance for the whole process, so a miss remembered by an earlier
    // test could hide an object that this one stores.
    StorageMissCache::instance().clear();
    // The clock reads the member at each call, so a test moves time on by assigning to now.
    AppClock::setNowForTesting([this] { return now; });
  }
  void TearDown() override {
    // The clock callback captures this fixture and has to be taken out before the fixture is
    // destroyed.
    AppClock::setNowForTesting({});
    StorageMissCache::instance().clear();
  }

  // Without an argument the repository uses the fixture's storage client; the time-out tests pass
  // their own.
  RecordingsRepo repo(StorageClient* storage = nullptr) {
    RecordingsRepo::Options o;
    o.http = &http;
    // Asked anew at each use, so resetting uid signs the user out of a repository that already
    // exists.
    o.currentUid = [this] { return uid; };
    o.storage = storage ? storage : env.client.get();
    o.summarizeUrl = service.url("/summarize");
    o.playbackFolder = [this]() -> Task<QString> { co_return playback.path(); };
    return RecordingsRepo(o);
  }
  void put(const QString& name, const QByteArray& data) { env.fake.putObject(env.bucket(), name, data); }
  // Only reads of an object's content carry alt=media, so listings and other requests are left
  // out. The count runs from the last clearRequests.
  int downloads() const {
    int n = 0;
    for (const auto& r : env.fake.requests()) n += r.rawTarget.contains("alt=media") ? 1 : 0;
    return n;
  }

  StorageTestEnv env;
  LoopbackHttpServer service;
  AuthedHttp http{AuthedHttp::Options{[](bool) -> Task<std::optional<QString>> { co_return QStringLiteral("id-token"); },
                                      []() -> Task<std::optional<QString>> { co_return std::nullopt; },
                                      [](const QUrl&) { return true; }, std::chrono::seconds(30)}};
  // A temporary folder for each test, removed along with the fixture and the copies in it.
  QTemporaryDir playback;
  std::optional<QString> uid = QStringLiteral("u1");
  QDateTime now{QDate(2024, 3, 5), QTime(7, 8, 9)};
};

}  // namespace

TEST(RecordingLibraryItems, MergeSortsNewestFirstWithUndatedItemsLast) {
  RecordingLibraryCloudSnapshot snapshot;
  // The undated visit.aac stands between two dated names, so neither keeping nor reversing the
  // input order would give the expected result.
  snapshot.audioNames = {"recording_20240102_030405.aac", "visit.aac", "recording_20240301_090000.aac"};
  snapshot.flags.transcripts = {"recording_20240102_030405"};
  snapshot.flags.summaries = {"recording_20240301_090000"};
  snapshot.patients.insert("recording_20240102_030405", {"Anna Berg", "19121212"});

  // The second argument holds the local files. The one named here is missing from the cloud names,
  // so it joins the list with inCloud false.
  const QList<RecordingItem> items =
      RecordingLibraryItems::mergeLocalAndCloud(snapshot, {"recording_20240105_100000.aac"});
  EXPECT_EQ(fileNames(items), (QStringList{"recording_20240301_090000.aac", "recording_20240105_100000.aac",
                                           "recording_20240102_030405.aac", "visit.aac"}));
  EXPECT_EQ(items[0], (RecordingItem{"recording_20240301_090000.aac", localAt(2024, 3, 1, 9, 0, 0), true, false, true, "", ""}));
  EXPECT_FALSE(items[1].inCloud);
  EXPECT_EQ(items[2], (RecordingItem{"recording_20240102_030405.aac", localAt(2024, 1, 2, 3, 4, 5), true, true, false,
                                     "Anna Berg", "19121212"}));
  // A name without a time stamp gets the epoch as its date, which is why it sorts behind the real
  // recordings.
  EXPECT_EQ(items[3].date, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime());

  // Flags are only raised.
  QList<RecordingItem> raised = items;
  // The return value tells whether something changed. Empty flags lower nothing, so the list stays
  // equal to its copy.
  EXPECT_FALSE(RecordingLibraryItems::applyFlags(raised, {}));
  EXPECT_EQ(raised, items);
  EXPECT_TRUE(RecordingLibraryItems::applyFlags(raised, {{"visit"}, {"visit"}}));
  EXPECT_TRUE(raised[3].hasTranscript && raised[3].hasSummary);
  // An item is outstanding while either text is missing: the first lacks its transcript, the
  // second both and the third its summary. Only visit.aac, just given both flags, drops out.
  EXPECT_EQ(fileNames(RecordingLibraryItems::outstandingMetadata(raised)),
            (QStringList{"recording_20240301_090000.aac", "recording_20240105_100000.aac",
                         "recording_20240102_030405.aac"}));
}

TEST(RecordingLibraryItems, APatientRecordingAsALibraryItem) {
  // hasAudio turns into inCloud, and name and number come from the arguments. With no createdAt
  // the date is read from the file name.
  PatientRecording recording;
  recording.audioFileName = "recording_20240102_030405.aac";
  recording.hasAudio = true;
  recording.hasSummary = true;
  EXPECT_EQ(PatientRecordingLibraryItem::toRecordingItem(recording, "Anna Berg", "1912"),
            (RecordingItem{"recording_20240102_030405.aac", localAt(2024, 1, 2, 3, 4, 5), true, false, true, "Anna Berg", "1912"}));
  // Once createdAt is set it wins over the time in the file name, here 1 February over 2 January.
  recording.createdAt = localAt(2024, 2, 1, 8, 0, 0);
  EXPECT_EQ(PatientRecordingLibraryItem::toRecordingItem(recording, "", "").date, localAt(2024, 2, 1, 8, 0, 0));
}

TEST_F(RecordingsRepoTest, TheLibraryReadsFlagsAndPatients) {
  // The two texts are stored under different forms of name, one with the audio extension before
  // .json and one without. Both are cut to the base name, so visit.wav.json is counted as visit.
  put("u1/audio/recording_20240102_030405.aac", "a");
  put("u1/audio/visit.wav", "a");
  put("u1/transcriptions/recording_20240102_030405.json", "{}");
  put("u1/summaries/visit.wav.json", "{}");
  auto r = repo();
  RecordingLibraryCloudSnapshot snapshot = runTask(r.fetchCurrentLibraryCloudSnapshot()).value();
  EXPECT_EQ(snapshot.audioNames, (QStringList{"recording_20240102_030405.aac", "visit.wav"}));
  EXPECT_EQ(snapshot.flags.transcripts, QSet<QString>{"recording_20240102_030405"});
  EXPECT_EQ(snapshot.flags.summaries, QSet<QString>{"visit"});
  EXPECT_TRUE(snapshot.patients.isEmpty());
  EXPECT_EQ(downloads(), 0) << "an empty patients folder downloads nothing";

  // 17 links: one is no JSON object and one fails; only those two lose their patient.
  for (int i = 0; i < 17; ++i) {
    // The number is padded to two digits, giving rec00 to rec16, so the names changed below do
    // exist.
    put(QStringLiteral("u1/patients/rec%1.json").arg(i, 2, 10, QLatin1Char('0')),
        QStringLiteral(R"({"first_name":"F%1","last_name":null,"social_security_number":"S%1"})").arg(i).toUtf8());
  }
  // Replaces the link written in the loop with valid JSON that is an array and not an object.
  put("u1/patients/rec03.json", "[1]");
  env.fake.failObject(env.bucket(), "u1/patients/rec11.json", 500);
  snapshot = runTask(r.fetchLibraryCloudSnapshot("u1"));
  // 17 links less the array and the failing one leave 15; the load as a whole still succeeds.
  EXPECT_EQ(snapshot.patients.size(), 15);
  EXPECT_EQ(snapshot.patients.value("rec00"), (RecordingLibraryPatientMeta{"F0", "S0"}));
  EXPECT_FALSE(snapshot.patients.contains("rec03"));
  EXPECT_FALSE(snapshot.patients.contains("rec11"));
  // Nothing had been downloaded before, so this is one read for each link, and the one answered
  // with 500 is not tried again.
  EXPECT_EQ(downloads(), 17);

  uid.reset();
  // Signed out gives no snapshot at all, which a caller can tell from an empty library.
  EXPECT_EQ(runTask(r.fetchCurrentLibraryCloudSnapshot()), std::nullopt);
}

TEST(RecordingsRepoTexts, TranscriptAndReadableText) {
  const struct {
    const char* json;
    std::optional<QString> transcript;
  } transcripts[] = {
      {R"({"transcript":{"_openai_correction":{"corrected_text":"  Fixed  "},"segments":[{"text":"raw"}]}})", "Fixed"},
      {R"({"transcript":{"_openai_correction":{"corrected_text":"  "},"segments":[{"text":" a "},{"text":null},7,{"text":"b"}]}})",
       "a b"},
      {R"({"transcript":{"segments":[{"text":" "},{}]}})", std::nullopt},
      {R"({"transcript":"flat"})", std::nullopt},
      {R"([1])", std::nullopt},
  };
  for (const auto& c : transcripts) {
    EXPECT_EQ(RecordingsRepo::extractTranscriptTextFromJson(ordered_json::parse(c.json)), c.transcript) << c.json;
  }
  EXPECT_EQ(RecordingsRepo::extractTranscriptTextFromJson(std::nullopt), std::nullopt);

  const struct {
    const char* json;
    std::optional<QString> text;
  } readable[] = {
      {R"({"a":"  ","b":{"c":[" x "],"d":" Note "},"e":"later"})", " Note "},
      {R"({"a":["text"],"b":5})", std::nullopt},
      {R"("bare")", "\"bare\""},
      {R"(12)", "12"},
      {R"(null)", std::nullopt},
  };
  for (const auto& c : readable) {
    EXPECT_EQ(RecordingsRepo::extractReadableTextFromJson(ordered_json::parse(c.json)), c.text) << c.json;
  }
}

TEST_F(RecordingsRepoTest, DetailTextsAreFetchedAndMissesRemembered) {
  put("u1/transcriptions/x.aac.json", R"({"transcript":{"segments":[{"text":"Hello"}]}})");
  put("u1/summaries/x.aac.json", R"({"summary":"Visit"})");
  auto r = repo();
  // Neither text is stored as shown: the transcript is put together from its segments and the
  // summary is taken out of its JSON.
  const RecordingDetailTexts texts = runTask(r.fetchCurrentDetailTexts("x.aac")).value();
  EXPECT_EQ(texts.transcript, QStringLiteral("Hello"));
  EXPECT_EQ(texts.summary, QStringLiteral("Visit"));

  // The second argument limits the size in bytes. Both stored objects are longer than 10, and the
  // read throws instead of cutting a text short.
  EXPECT_ANY_THROW(runTask(r.fetchDetailTexts("x.aac", 10, "u1"))) << "larger than the cap";

  // The other names the library counts for a recording: another audio extension, the base name.
  put("u1/transcriptions/z.wav.json", R"({"transcript":{"segments":[{"text":"Other"}]}})");
  put("u1/summaries/z.json", R"({"summary":"Base"})");
  // Nothing is stored under z.m4a itself, so the transcript is found by the .wav name and the
  // summary by the bare one.
  const RecordingDetailTexts other = runTask(r.fetchDetailTexts("z.m4a", RecordingsRepo::kDetailMaxBytes, "u1"));
  EXPECT_EQ(other.transcript, QStringLiteral("Other"));
  EXPECT_EQ(other.summary, QStringLiteral("Base"));

  // Six names for each of the two texts: its own, the four other extensions, the base name.
  constexpr int kNamesPerRead = 12;
  // Drops the reads made above, so that only those for y.aac are counted.
  env.fake.clearRequests();
  // The first round asks for two times six names. The second finds them all remembered as missing
  // and asks for nothing, so the count stays at 12.
  for (int i = 0; i < 2; ++i) {
    const RecordingDetailTexts none = runTask(r.fetchDetailTexts("y.aac", RecordingsRepo::kDetailMaxBytes, "u1"));
    EXPECT_FALSE(none.transcript || none.summary);
  }
  EXPECT_EQ(downloads(), kNamesPerRead) << "each missing object is asked for once within 60 s";
  // One second past the 60, so the misses no longer hold and all 12 names are asked for again. The
  // requests were not cleared, which makes 24 in total.
  now = now.addSecs(61);
  runTask(r.fetchDetailTexts("y.aac", RecordingsRepo::kDetailMaxBytes, "u1"));
  EXPECT_EQ(downloads(), 2 * kNamesPerRead);
}

TEST_F(RecordingsRepoTest, RegenerationSendsItsBodyAndStoresTheAnswer) {
  // The answer is queued before the call, because the service has to have it ready when the
  // request comes in.
  service.enqueue(ScriptedResponse::json(200, R"({"summary":{"text":"New note"}})"));
  auto r = repo();
  const auto summary = runTask(r.regenerateAndSaveSummaryForCurrentUser("x.aac", QStringLiteral("P"), QStringLiteral("sv")));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->text, QStringLiteral("New note"));
  ASSERT_EQ(service.requests().size(), 1);
  // Compared as text, so the order of the keys counts too. The file name is sent with .json added
  // to the audio name.
  EXPECT_EQ(service.requests()[0].body, R"({"userId":"u1","fileName":"x.aac.json","prePrompt":"P","targetLanguage":"sv"})");
  const auto stored = env.fake.object(env.bucket(), "u1/summaries/x.aac.json");
  ASSERT_TRUE(stored);
  // The service's whole JSON is stored, while the caller gets only the text taken from it.
  EXPECT_EQ(stored->data, R"({"summary":{"text":"New note"}})");
  EXPECT_EQ(stored->contentType, "application/json");
  // Values that are not given are sent as null and not left out, so the body has the same four
  // keys either way.
  EXPECT_EQ(RecordingsRepo::regenerateSummaryPayload("x.aac.json", std::nullopt, std::nullopt, "u1").dump(),
            R"({"userId":"u1","fileName":"x.aac.json","prePrompt":null,"targetLanguage":null})");

  service.enqueue(ScriptedResponse{500, "boom"});
  try {
    runTask(r.regenerateAndSaveSummary("z.aac", std::nullopt, QStringLiteral("sv"), "u1"));
    // Without this line a call that wrongly succeeds would pass, since the checks stand in the
    // catch block.
    ADD_FAILURE() << "succeeded";
  } catch (const RepoFailure& e) {
    EXPECT_EQ(e.operation(), "recordings.regenerateSummary");
    // The wrapper names the operation, and the cause under it keeps the status and body of the
    // answer.
    EXPECT_EQ(exceptionText(e.cause()), "HTTP 500: boom");
  }
  // A failed regeneration must leave nothing behind that would later be read as a summary.
  EXPECT_FALSE(env.fake.object(env.bucket(), "u1/summaries/z.aac.json"));
}

TEST_F(RecordingsRepoTest, AudioCandidatesAndSource) {
  // The .aac name is tried first and the recording's own name second. For visit.aac the two are
  // the same, and the path is listed once.
  EXPECT_EQ(RecordingsRepo::detailAudioCandidatePaths("visit.wav", "u1"), (QStringList{"u1/audio/visit.aac", "u1/audio/visit.wav"}));
  EXPECT_EQ(RecordingsRepo::detailAudioCandidatePaths("visit.aac", "u1"), QStringList{"u1/audio/visit.aac"});

  // Only the .wav exists, so the first candidate misses and the second has to be taken.
  put("u1/audio/visit.wav", "RIFF");
  auto r = repo();
  const auto source = runTask(r.resolveCurrentDetailAudioSource("visit.wav"));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->storagePath, "u1/audio/visit.wav");
  EXPECT_TRUE(source->downloadUrl.contains("token="));
  // Finding none of the candidates is an ordinary result and gives no source instead of an
  // exception.
  EXPECT_EQ(runTask(r.resolveDetailAudioSource("u1", "none.aac")), std::nullopt);
}

TEST_F(RecordingsRepoTest, ThePlaybackCopy) {
  put("u1/audio/visit.wav", "RIFF-bytes");
  auto r = repo();
  // The second field is no usable address, so the copy can only have been read by its storage
  // path.
  const RecordingAudioSource source{"u1/audio/visit.wav", "unused"};
  QList<double> progress;
  const auto copy = runTask(r.prepareDetailAudioPlaybackForCurrentPlatform(source, "visit.wav", std::nullopt,
                                                                          std::nullopt,
                                                                          [&](double p) { progress << p; }));
  EXPECT_EQ(copy.localPath, playback.filePath("visit.wav"));
  QFile file(copy.localPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "RIFF-bytes");
  ASSERT_FALSE(progress.isEmpty());
  // The first report is 0, before any data has arrived, so a progress bar can start from there.
  EXPECT_EQ(progress.first(), 0.0);
  for (double p : progress) EXPECT_TRUE(p >= 0.0 && p <= 1.0);

  // A large object reports fractions between 0 and 1 as it arrives, never going back.
  env.fake.putStreamingObject(env.bucket(), "u1/audio/long.aac", 4 * 1024 * 1024);
  progress.clear();
  runTask(r.prepareDetailAudioPlaybackForCurrentPlatform(RecordingAudioSource{"u1/audio/long.aac", "unused"}, "long.aac",
                                                         std::nullopt, std::chrono::seconds(60), [&](double p) { progress << p; }));
  EXPECT_EQ(QFileInfo(playback.filePath("long.aac")).size(), 4 * 1024 * 1024);
  EXPECT_EQ(progress.first(), 0.0);
  EXPECT_EQ(progress.last(), 1.0);
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0.0 && p < 1.0; }));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  // An existing cached copy is used as it is.
  env.fake.clearRequests();
  // The third argument is the path of a copy made earlier. As the file exists, its path is
  // returned without a request. The empty progress callback is accepted too.
  const auto cached = runTask(r.prepareDetailAudioPlaybackForCurrentPlatform(source, "visit.wav", copy.localPath,
                                                                            std::nullopt, {}));
  EXPECT_EQ(cached.localPath, copy.localPath);
  EXPECT_TRUE(env.fake.requests().isEmpty());

  // With neither a source nor a cached copy there is nothing to play, and that is an error of
  // state.
  EXPECT_THROW(runTask(r.prepareDetailAudioPlaybackForCurrentPlatform(std::nullopt, "visit.wav", std::nullopt,
                                                                      std::nullopt, {})),
               StateError);
  // A name from the cloud never leaves the playback folder.
  for (const char* name : {"", ".", "..", "../x.wav", "a\\b.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_ANY_THROW(runTask(r.prepareDetailAudioPlaybackForCurrentPlatform(source, name, std::nullopt, std::nullopt, {})));
  }
  // Still empty since the clearing further up, so the bad names were refused before storage was
  // asked.
  EXPECT_TRUE(env.fake.requests().isEmpty());
}

TEST_F(RecordingsRepoTest, ThePlaybackCopyTimesOut) {
  // The download goes on after the time-out, so its peer and clients stay for the rest of the run.
  auto* silent = keptForTheRun(new LoopbackHttpServer);
  silent->setHandler([](const RecordedRequest&) {
    ScriptedResponse never;
    never.silent = true;
    return never;
  });
  auto* signer = keptForTheRun(new AuthedHttp(AuthedHttp::Options{[](bool) -> Task<std::optional<QString>> { co_return std::nullopt; },
                                                    []() -> Task<std::optional<QString>> { co_return std::nullopt; },
                                                    [](const QUrl&) { return false; }, std::chrono::seconds(30)}));
  auto* storage = keptForTheRun(new StorageClient(*signer, QStringLiteral("http://") + silent->authority(), env.bucket()));
  auto r = repo(storage);
  EXPECT_THROW(runTask(r.prepareDetailAudioPlaybackForCurrentPlatform(
                   RecordingAudioSource{"u1/audio/visit.wav", "unused"}, "visit.wav", std::nullopt,
                   std::chrono::milliseconds(100), {})),
               AudioDownloadTimeoutException);
  // Shows that the time-out struck a download under way and not a call that never reached the
  // server.
  EXPECT_TRUE(spinUntil([&] { return !silent->requests().isEmpty(); })) << "the download was asked for";
}

TEST_F(RecordingsRepoTest, APlaybackCopyThatArrivesAfterTheTimeOutIsDeleted) {
  // Answers well after the time-out; the storage clients stay for the rest of the run like above.
  auto* late = keptForTheRun(new LoopbackHttpServer);
  late->setHandler([](const RecordedRequest&) {
    ScriptedResponse answer;
    answer.body = QByteArray(4096, 'a');
    // Ten times the limit of 100 milliseconds given below, so the answer surely comes after the
    // caller has given up.
    answer.delayMs = 1000;
    return answer;
  });
  auto* signer = keptForTheRun(new AuthedHttp(AuthedHttp::Options{[](bool) -> Task<std::optional<QString>> { co_return std::nullopt; },
                                                    []() -> Task<std::optional<QString>> { co_return std::nullopt; },
                                                    [](const QUrl&) { return false; }, std::chrono::seconds(30)}));
  auto* storage = keptForTheRun(new StorageClient(*signer, QStringLiteral("http://") + late->authority(), env.bucket()));
  auto r = repo(storage);
  // Set up before the call, so that the message about the deletion cannot slip by uncaught.
  LogCapture log;
  EXPECT_THROW(runTask(r.prepareDetailAudioPlaybackForCurrentPlatform(
                   RecordingAudioSource{"u1/audio/late.wav", "unused"}, "late.wav", std::nullopt,
                   std::chrono::milliseconds(100), {})),
               AudioDownloadTimeoutException);
  // The log line marks the moment the late copy has come and gone. Looking for the file straight
  // after the time-out would prove nothing, as the download would not have arrived yet.
  ASSERT_TRUE(spinUntil([&] {
    return log.messages().join(u'\n').contains(QStringLiteral("arrived after its time-out was deleted"));
  }));
  EXPECT_FALSE(QFileInfo::exists(QDir(playback.path()).filePath(QStringLiteral("late.wav"))));
}

namespace {

// The patient page reads backend jobs from the document-database emulator and links from storage.
class RecordingsPatientPageTest : public RecordingsRepoTest {
 protected:
  void SetUp() override {
    // The base part comes first, as it sets the clock and empties the miss cache for these tests
    // as well.
    RecordingsRepoTest::SetUp();
    // A missing emulator fails the test instead of skipping it. FAIL returns from here, so the
    // members below stay null.
    if (auto why = FirestoreEmulator::missingReason()) FAIL() << why->toStdString();
    emulator = std::make_unique<FirestoreEmulator>();
    rest = emulator->makeClient();
    db = std::make_unique<FsDatabase>(FsDatabase::Options{rest.get(), std::chrono::seconds(30), timers.factory()});
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp has failed, hence the check. The reset removes the
    // documents, so the next test starts with an empty database.
    if (emulator) runTask(emulator->reset());
    RecordingsRepoTest::TearDown();
  }
  // Differs from repo() in having a database and no playback folder, since these tests read pages
  // and never play audio.
  RecordingsRepo pageRepo() {
    RecordingsRepo::Options o;
    o.http = &http;
    o.currentUid = [this] { return uid; };
    o.storage = env.client.get();
    o.summarizeUrl = service.url("/summarize");
    o.db = db.get();
    return RecordingsRepo(o);
  }
  // Job n is created n hours before noon, so job 1 is the newest.
  void job(int n, const QString& owner, DocMap fields) {
    fields.insert("user_id", owner);
    // Job 1 gets 11:00 UTC and job 12 midnight of the same day. The distinct times give the
    // newest-first pages one definite order.
    fields.insert("created_at", QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC).addSecs(-3600 * n));
    // Ids have two digits, so job 7 is stored as job07.
    runTask(db->collection("jobs").doc(QStringLiteral("job%1").arg(n, 2, 10, QLatin1Char('0'))).set(fields));
  }
  void link(const QString& base, const char* personalId) {
    // The number is written with a blank on either side, so a link matches the patient only if it
    // is trimmed before comparing.
    put("u1/patients/" + base + ".json",
        QStringLiteral(R"({"social_security_number":" %1 ","nearest_booking_date":"2024-03-06T09:30:00Z"})")
            .arg(QString::fromUtf8(personalId))
            .toUtf8());
  }
  static QStringList namesOf(const PatientRecordingsPage& page) {
    QStringList out;
    for (const PatientRecording& r : page.recordings) out << r.audioFileName;
    return out;
  }

  // Declared before the database that is given its factory. Members are destroyed in reverse, so
  // the database goes first, then its client, then the timers.
  FakeTimers timers;
  std::unique_ptr<FirestoreEmulator> emulator;
  std::unique_ptr<FirestoreRestClient> rest;
  std::unique_ptr<FsDatabase> db;
  // The personal number, not the id, decides which links belong to this patient.
  PatientKv patient{.id = "p1", .personalId = "19121212"};
};

}  // namespace

TEST_F(RecordingsPatientPageTest, PagesOfTheLinkedRecordings) {
  // The file name of a recording is taken from such a path: the last part without its .json.
  const auto summary = [](const QString& name) { return DocMap{{"summary_path", QString("u1/summaries/" + name + ".json")}}; };
  job(1, "u1", summary("r1.aac"));
  job(2, "u1", DocMap{{"summary_path", "u1/r2.aac.json"}});  // two parts
  // An empty summary path counts as none, so the name comes from the transcript path and is the
  // bare r3, without an audio extension.
  job(3, "u1", DocMap{{"summary_path", ""}, {"transcript_path", "u1/transcriptions/r3.json"}, {"status", "done"}});
  job(4, "u1", summary("other.aac"));  // another patient's link
  job(5, "u1", summary("r5.aac"));
  job(6, "u1", summary("r6.aac"));
  job(7, "u1", summary("r7.aac"));
  job(8, "u1", summary("r8.aac"));
  job(9, "u1", summary("r8.wav"));                      // the same base, older
  job(10, "u1", DocMap{{"summary_path", "u2/summaries/r10.aac.json"}});  // another owner
  job(11, "u2", summary("r11.aac"));                    // another user's job
  job(12, "u1", summary("nolink.aac"));
  // r10 and r11 are linked to the patient as well, so what keeps them out is the owner in the path
  // and the user of the job, not a missing link.
  for (const char* base : {"r1", "r3", "r5", "r6", "r7", "r8", "r10", "r11"}) link(QString::fromUtf8(base), "19121212");
  link("other", "19000101");
  put("u1/audio/r1.aac", "a");
  put("u1/summaries/r1.aac.json", "{}");
  put("u1/transcriptions/r3.json", "{}");

  auto r = pageRepo();
  const PatientRecordingsPage first = runTask(r.loadForPatientPage(std::nullopt, patient));
  // A page holds five recordings, not five jobs. Jobs 2 and 4 yield none, so jobs 1, 3, 5, 6 and 7
  // fill it and the reading goes as far as job 7.
  EXPECT_EQ(namesOf(first), (QStringList{"r1.aac", "r3", "r5.aac", "r6.aac", "r7.aac"}));
  ASSERT_TRUE(first.cursor);
  EXPECT_EQ(first.cursor->id(), "job07") << "the fifth recording's job is the cursor";
  EXPECT_TRUE(first.hasMore);

  const PatientRecording& r1 = first.recordings[0];
  // The three flags follow the objects that are in storage: r1 has audio and a summary there, r3
  // only a transcript.
  EXPECT_TRUE(r1.hasAudio && r1.hasSummary);
  EXPECT_FALSE(r1.hasTranscript);
  // Noon less one hour, as UTC; the page hands out the same moment as local time.
  EXPECT_EQ(r1.createdAt, QDateTime(QDate(2024, 3, 5), QTime(11, 0), Qt::UTC).toLocalTime());
  EXPECT_EQ(r1.updatedAt, std::nullopt);
  // The booking comes from the patient link, not from the job.
  EXPECT_EQ(r1.nearestBooking, QDateTime(QDate(2024, 3, 6), QTime(9, 30), Qt::UTC));
  const PatientRecording& r3 = first.recordings[1];
  EXPECT_TRUE(r3.hasTranscript);
  EXPECT_FALSE(r3.hasAudio || r3.hasSummary);
  EXPECT_EQ(r3.jobStatus, "done");

  const PatientRecordingsPage second = runTask(r.loadForPatientPage(first.cursor, patient));
  EXPECT_EQ(namesOf(second), QStringList{"r8.aac"}) << "it starts at the 8th job; of one base the newer counts";
  // The cursor is the last job read, even though job 12 gave no recording. Ending at r8.aac's job
  // instead would read jobs 9 to 12 again.
  EXPECT_EQ(second.cursor->id(), "job12");
  EXPECT_FALSE(second.hasMore);

  // A cursor that is no job of this query is ignored.
  EXPECT_EQ(namesOf(runTask(r.loadForPatientPage(runTask(db->collection("jobs").doc("job11").get()), patient))),
            namesOf(first));
  // Going on from the last job gives an empty page without a cursor, so a caller that asks once
  // too often still comes to an end.
  const PatientRecordingsPage last = runTask(r.loadForPatientPage(second.cursor, patient));
  EXPECT_TRUE(last.recordings.isEmpty());
  EXPECT_FALSE(last.cursor || last.hasMore);

  uid.reset();
  const PatientRecordingsPage signedOut = runTask(r.loadForPatientPage(std::nullopt, patient));
  // Signed out gives the same kind of empty page and no exception.
  EXPECT_TRUE(signedOut.recordings.isEmpty() && !signedOut.cursor);
}

TEST_F(RecordingsPatientPageTest, AJobFieldOfTheWrongTypeFailsThePage) {
  // A number where text belongs, text where a time belongs and a truth value where a path belongs.
  const std::pair<const char*, DocValue> cases[] = {{"status", 5}, {"updated_at", "yesterday"}, {"transcript_path", true}};
  for (const auto& [field, value] : cases) {
    SCOPED_TRACE(field);
    // Clears the job of the round before, so the malformed one is the only document and each field
    // is tested alone.
    runTask(emulator->reset());
    job(1, "u1", DocMap{{"summary_path", "u1/summaries/r1.aac.json"}, {field, value}});
    auto r = pageRepo();
    // One bad job fails the page instead of being passed over. No patient link is stored here, so
    // the types are checked even for a job whose recording would have been left out.
    EXPECT_THROW(runTask(r.loadForPatientPage(std::nullopt, patient)), TypeError);
  }
}

}  // namespace recordings_repo_test
