// The recording uploads repository against the storage fake and a temporary documents folder:
// which local files are pending, uploads with their metadata, patient links, summaries, the
// deletion of a recording's objects, and the signed-out answers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "base/errors/format_error.h"
#include "base/events/app_bootstrap.h"
#include "base/time/app_clock.h"
#include "cloud/storage/storage_miss_cache.h"
#include "jobs/recording_uploads_repo.h"
#include "recordings/recording_recovery_service.h"
#include "support/async_test.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace recording_uploads_repo_test {

using namespace std::chrono_literals;

namespace {

// A name the pending listing accepts: "recording_", eight digits, an underscore, six digits and
// ".aac". The first test lays near misses of it beside the real file.
constexpr const char* kRec = "recording_20240102_030405.aac";

// Gives each test its own documents folder, storage fake, signed-in user and clock. The lambdas
// handed out capture the fixture and read its fields when called, so a test changes the user or
// the time by assigning `uid` or `now`, even after a repository was made. No repository may be
// used after its fixture is gone.
class RecordingUploadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(docs.isValid());
    // The miss cache is one instance for the whole process. A miss left by an earlier test could
    // answer for the same path here and throw off the request counts.
    StorageMissCache::instance().clear();
    AppClock::setNowForTesting([this] { return now; });
  }
  void TearDown() override {
    // The clock function captures this fixture, so it has to be unset before the fixture is
    // destroyed.
    AppClock::setNowForTesting({});
    StorageMissCache::instance().clear();
  }

  // Without an argument the repository talks to the fake; a test passes its own client to make
  // storage unreachable. That client must outlive the repository, which gets only the pointer.
  RecordingUploadsRepo repo(StorageClient* storage = nullptr) {
    RecordingUploadsRepo::Options o;
    o.documents = [this]() -> Task<QString> { co_return docs.path(); };
    o.currentUid = [this] { return uid; };
    o.storage = storage ? storage : env.client.get();
    return RecordingUploadsRepo(o);
  }
  QString file(const QString& name, const QByteArray& bytes = "audio") {
    const QString path = docs.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // A missing object reads as empty bytes, so a comparison with expected JSON fails as an ordinary
  // expectation instead of dereferencing an empty optional.
  QByteArray stored(const QString& name) { return env.fake.object(env.bucket(), name).value_or(StorageFakeServer::Object{}).data; }

  QTemporaryDir docs;
  StorageTestEnv env;
  std::optional<QString> uid = QStringLiteral("u1");
  QDateTime now{QDate(2024, 3, 5), QTime(7, 8, 9)};
};

}  // namespace

TEST_F(RecordingUploadsTest, OnlyTheRecordersOwnFilesArePending) {
  const QString pending = file(kRec);
  file("recording_20240102_030405.AAC");
  file("recording_20240102_030405.wav");
  file("voice memo.aac");
  file("recording_2024_0102.aac");
  file("recording_20240102_030405.aac.bak");
  // This folder and the link below have names of the accepted form, so only their kind can keep
  // them out of the listing.
  ASSERT_TRUE(QDir(docs.path()).mkdir("recording_20240102_030406.aac"));
  ASSERT_TRUE(QFile::link(pending, docs.filePath("recording_20240102_030407.aac")));

  auto r = repo();
  EXPECT_EQ(runTask(r.listPendingLocalAudioFileNames()), QStringList{kRec});
  const QList<PendingLocalAudioRecording> recordings = runTask(r.listPendingLocalAudioRecordingsForCurrentPlatform());
  ASSERT_EQ(recordings.size(), 1);
  EXPECT_EQ(recordings[0], (PendingLocalAudioRecording{kRec, pending, "audio/aac"}));
  // A folder that does not exist is an error, not an empty list, so a caller cannot mistake it for
  // "nothing pending".
  EXPECT_THROW(runTask(RecordingUploadsRepo::listPendingLocalAudioFileNamesInDirectory(docs.filePath("gone"))),
               AppException);

  // Deleting by name touches only pending files; a file already gone is skipped.
  runTask(r.deletePendingLocalAudioFilesNamed({kRec, "voice memo.aac", "recording_20240102_030407.aac"}));
  EXPECT_FALSE(QFile::exists(pending));
  EXPECT_TRUE(QFile::exists(docs.filePath("voice memo.aac")));
  // The link's target was deleted just above, so QFile::exists, which follows links, would answer
  // false even with the link in place. isSymLink looks at the link itself.
  EXPECT_TRUE(QFileInfo(docs.filePath("recording_20240102_030407.aac")).isSymLink());
  runTask(RecordingUploadsRepo::deletePendingLocalAudioRecording(recordings[0]));
}

TEST_F(RecordingUploadsTest, UploadMetadataAndContentType) {
  const struct {
    std::optional<QString> prompt;
    AudioUploadMetadata metadata;
  } cases[] = {
      {std::nullopt, {{"targetLanguage", "sv"}}},
      {QStringLiteral("  \n "), {{"targetLanguage", "sv"}}},
      {QStringLiteral(" word "), {{"targetLanguage", "sv"}, {"prePrompt", "word"}}},
  };
  // The prompt is trimmed before it is judged: "  \n " becomes empty and adds no key, just like no
  // prompt, while " word " is sent as "word".
  for (const auto& c : cases) EXPECT_EQ(RecordingUploadsRepo::audioUploadMetadata(c.prompt, "sv"), c.metadata);

  auto r = repo();
  const AudioUploadMetadata metadata{{"targetLanguage", "en"}, {"prePrompt", "word"}};
  // The content type does not simply follow the extension: .mp4 goes up as video/mp4, but .wav
  // goes up as audio/aac.
  for (const auto& [name, type] : {std::pair{"clip.mp4", "video/mp4"}, std::pair{"clip.wav", "audio/aac"}}) {
    SCOPED_TRACE(name);
    const QString path = file(name, "bytes of " + QByteArray(name));
    // The answer is the bare file name; the object itself lies under "u1/audio/".
    EXPECT_EQ(runTask(r.uploadRecordedAudioForCurrentUser(metadata, path)), QString::fromLatin1(name));
    const auto object = env.fake.object(env.bucket(), QStringLiteral("u1/audio/") + name);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->contentType, QString::fromLatin1(type));
    EXPECT_EQ(object->data, "bytes of " + QByteArray(name));
    // Custom metadata is a map on the service's side.
    auto sent = object->customMetadata;
    // Pairs sort by key, which puts "prePrompt" first although it was passed second. Unsorted, the
    // comparison would hang on the order in which the fake reports them.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (AudioUploadMetadata{{"prePrompt", "word"}, {"targetLanguage", "en"}}));
    EXPECT_FALSE(QFile::exists(path)) << "deleted once uploaded";
  }
  EXPECT_TRUE(runTask(r.audioExistsForCurrentUser("clip.mp4")).value());
  EXPECT_FALSE(runTask(r.audioExistsForCurrentUser("other.aac")).value());
  // A server error must not read as "not there": absence answers false, as for other.aac, while a
  // 500 throws.
  env.fake.failObject(env.bucket(), "u1/audio/broken.aac", 500);
  EXPECT_ANY_THROW(runTask(r.audioExists("broken.aac", "u1")));
}

TEST_F(RecordingUploadsTest, AFailedUploadKeepsTheFileAndSignedOutNothingIsTouched) {
  const QString path = file(kRec);
  // This client bypasses the fake, so the failing upload adds nothing to the fake's requests,
  // which the end of the test expects to be empty.
  StorageClient unreachable(*env.http, "http://127.0.0.1:1", env.bucket());
  auto failing = repo(&unreachable);
  const PendingLocalAudioRecording recording = RecordingUploadsRepo::pendingLocalAudioRecordingFromFile(path);
  EXPECT_ANY_THROW(runTask(failing.uploadPendingLocalAudioRecordingAndDeleteForCurrentUser({}, recording)));
  EXPECT_TRUE(QFile::exists(path));

  // The repository made next asks for the user on each call and gets none. The file and the
  // recording from above are reused, so a signed-out call that deleted or uploaded would show.
  uid.reset();
  auto r = repo();
  EXPECT_EQ(runTask(r.uploadRecordedAudioForCurrentUser({}, path)), std::nullopt);
  EXPECT_FALSE(runTask(r.uploadPendingLocalAudioRecordingAndDeleteForCurrentUser({}, recording)));
  EXPECT_FALSE(runTask(r.savePatientLinkForCurrentUser(kRec, Patient{})));
  EXPECT_FALSE(runTask(r.savePendingJournalPatientLinkForCurrentUser(kRec, PatientSelectionRecord{})));
  EXPECT_EQ(runTask(r.fetchPendingJournalPatientLinkForCurrentUserBase("recording_20240102_030405")), std::nullopt);
  EXPECT_FALSE(runTask(r.markPatientLinkJournalUploadedForCurrentUser({}, "recording_20240102_030405")));
  EXPECT_EQ(runTask(r.listSummaryFileNamesForCurrentUser()), std::nullopt);
  EXPECT_EQ(runTask(r.fetchSummaryTextForCurrentUser("x.aac.json")), std::nullopt);
  // Signed out, the answer is nullopt rather than false, since false means that storage was asked
  // and has no such object.
  EXPECT_EQ(runTask(r.audioExistsForCurrentUser("x.aac")), std::nullopt);
  EXPECT_FALSE(runTask(r.deleteRecordingArtifactsForCurrentUser(kRec)));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_TRUE(env.fake.requests().isEmpty());
}

TEST_F(RecordingUploadsTest, PatientLinksKeepTheirKeysInOrder) {
  const QString link = "u1/patients/recording_20240102_030405.json";
  EXPECT_EQ(RecordingUploadsRepo::patientLinkPath(kRec, "u1"), link);
  // Both extensions are stripped, first ".json" and then ".aac", so a recording's name and the
  // name with ".json" appended lead to the same link.
  EXPECT_EQ(RecordingUploadsRepo::patientLinkPath("recording_20240102_030405.aac.json", "u1"), link);

  auto r = repo();
  PatientSelectionRecord record;
  // The record claims "Uploaded" on purpose: saving it as pending must overwrite that value, and
  // do so in place, leaving the key second of three.
  record.raw = DocMap{{"id", "p1"}, {"journalSent", "Uploaded"}, {"first_name", "A"}};
  EXPECT_TRUE(runTask(r.savePendingJournalPatientLinkForCurrentUser(kRec, record)));
  EXPECT_EQ(stored(link), R"({"id":"p1","journalSent":"Pending","first_name":"A"})");
  EXPECT_EQ(env.fake.object(env.bucket(), link)->contentType, "application/json");

  auto read = runTask(r.fetchPendingJournalPatientLinkForCurrentUserBase("recording_20240102_030405"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->patientId, "p1");
  // The record names no journal user, so the signed-in user's id stands in. The link below with
  // "tolbek_user_id" shows the other case.
  EXPECT_EQ(read->journalUserId, "u1");
  EXPECT_EQ(read->journalSentState, "Pending");
  EXPECT_FALSE(read->isJournalUploaded());
  // The whole object read before is written back with just "journalSent" changed, so "first_name",
  // which the link's own fields do not cover here, survives.
  EXPECT_TRUE(runTask(r.markPatientLinkJournalUploadedForCurrentUser(*read, "recording_20240102_030405")));
  EXPECT_EQ(stored(link), R"({"id":"p1","journalSent":"Uploaded","first_name":"A"})");

  // Without "journalSent" the delivered copy ends with it; the link's journal user is kept.
  env.fake.putObject(env.bucket(), "u1/patients/b.json", R"({"id":7,"tolbek_user_id":"t9"})");
  read = runTask(r.fetchPendingJournalPatientLinkForCurrentUserBase("b"));
  ASSERT_TRUE(read);
  // The id keeps its JSON type: the number 7 stays a number and is written back without quotes.
  EXPECT_EQ(read->patientId, 7);
  EXPECT_EQ(read->journalUserId, "t9");
  EXPECT_EQ(read->journalSentState, "");
  runTask(r.markPatientLinkJournalUploaded(*read, "b", "u1"));
  EXPECT_EQ(stored("u1/patients/b.json"), R"({"id":7,"tolbek_user_id":"t9","journalSent":"Uploaded"})");

  // The Home tab's link is the patient's JSON form.
  Patient patient;
  patient.id = "p2";
  // The extension ".wav" is dropped like ".aac", which gives "c.json".
  EXPECT_TRUE(runTask(r.savePatientLinkForCurrentUser("c.wav", patient)));
  EXPECT_EQ(stored("u1/patients/c.json"), QByteArray::fromStdString(patient.toJson().dump()));
}

TEST_F(RecordingUploadsTest, AMissingLinkIsAskedForOnceWithinItsMissTime) {
  auto r = repo();
  EXPECT_EQ(runTask(r.fetchPendingJournalPatientLinkForCurrentUserBase("none")), std::nullopt);
  // At 299 s the remembered miss still answers and the GET count stays at 1. Two seconds later,
  // 301 s after the first question, a second GET goes out.
  now = now.addSecs(299);
  EXPECT_EQ(runTask(r.fetchPendingJournalPatientLinkForCurrentUserBase("none")), std::nullopt);
  EXPECT_EQ(env.requestCount("GET"), 1);
  now = now.addSecs(2);
  EXPECT_EQ(runTask(r.fetchPendingJournalPatientLinkForCurrentUserBase("none")), std::nullopt);
  EXPECT_EQ(env.requestCount("GET"), 2);
}

TEST_F(RecordingUploadsTest, ALinkThatIsNoJsonObjectFails) {
  const struct {
    QByteArray bytes;
    const char* message;
  } cases[] = {
      {"[1,2]", "JSON root is not an object"},
      {"\"text\"", "JSON root is not an object"},
      {"{\"a\":\"\xff\"}", "UTF-8"},
      {"{", "JSON"},
  };
  auto r = repo();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.toStdString());
    env.fake.putObject(env.bucket(), "u1/patients/bad.json", c.bytes);
    // Only a FormatError is caught, so any other exception type fails the test, and a read that
    // succeeds reaches ADD_FAILURE.
    try {
      runTask(r.fetchPatientLinkJsonForBase(300s, "bad", "u1"));
      ADD_FAILURE() << "read";
    } catch (const FormatError& e) {
      EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.message))) << e.what();
    }
  }
  // Keys keep the order of the text, "b" before "a"; a sorting JSON type would swap them and so
  // reorder links on rewriting.
  EXPECT_EQ(RecordingUploadsRepo::_decodeRecordingUploadJsonObject(R"({"b":1,"a":2})").dump(), R"({"b":1,"a":2})");
}

TEST_F(RecordingUploadsTest, SummaryNamesAndTexts) {
  const struct {
    std::optional<nlohmann::ordered_json> json;
    const char* text;
  } cases[] = {
      {nlohmann::ordered_json::parse(R"({"summary":null,"text":"T"})"), "T"},
      {nlohmann::ordered_json::parse(R"({"summary":"S","text":"T"})"), "S"},
      {nlohmann::ordered_json::parse(R"({"summary":5})"), "5"},
      {nlohmann::ordered_json::parse(R"({"other":"x"})"), ""},
      {nlohmann::ordered_json::parse(R"("bare text")"), ""},
      {std::nullopt, ""},
  };
  // "summary" wins over "text" unless it is null, and a number is turned into text, 5 into "5". An
  // object with neither key, a root that is no object, and no JSON at all give an empty text.
  for (const auto& c : cases) EXPECT_EQ(RecordingUploadsRepo::summaryTextFromJson(c.json), QString::fromLatin1(c.text));

  env.fake.putObject(env.bucket(), "u1/summaries/x.aac.json", R"({"summary":"Visit summary"})");
  // An object one folder deeper must stay out of the listing, which returns names without their
  // "u1/summaries/" prefix.
  env.fake.putObject(env.bucket(), "u1/summaries/old/y.aac.json", "{}");
  auto r = repo();
  EXPECT_EQ(runTask(r.listSummaryFileNamesForCurrentUser()), QStringList{"x.aac.json"});
  EXPECT_EQ(runTask(r.fetchSummaryTextForCurrentUser("x.aac.json")), QStringLiteral("Visit summary"));
}

TEST_F(RecordingUploadsTest, DeletionGoesInOrderAndStopsAtAFailure) {
  const QStringList paths = RecordingUploadsRepo::recordingArtifactPaths(kRec, "u1");
  ASSERT_EQ(paths.size(), 18);
  EXPECT_EQ(paths.first(), "u1/audio/recording_20240102_030405.aac");
  EXPECT_EQ(paths.last(), "u1/patients/recording_20240102_030405.json");

  auto r = repo();
  EXPECT_TRUE(runTask(r.deleteRecordingArtifactsForCurrentUser(kRec))) << "nothing to delete is no failure";
  // Missing objects do not shorten the run: a DELETE is sent for each of the 18 paths.
  EXPECT_EQ(env.requestCount("DELETE"), 18);

  env.fake.clearRequests();
  for (const QString& path : paths) env.fake.putObject(env.bucket(), path, "x");
  // Index 6 is the seventh path: six deletions succeed, the seventh fails and the other eleven are
  // not tried, hence 7 requests.
  env.fake.failObject(env.bucket(), paths[6], 500);
  EXPECT_ANY_THROW(runTask(r.deleteRecordingArtifacts(kRec, "u1")));
  EXPECT_EQ(env.requestCount("DELETE"), 7);
  for (int i = 0; i < paths.size(); ++i) {
    // The failed object itself remains too, so indexes 6 to 17 are still there, among them the
    // patient link, which comes last.
    EXPECT_EQ(env.fake.object(env.bucket(), paths[i]).has_value(), i >= 6) << paths[i].toStdString();
  }
}

TEST(RecordingRecovery, OneInstanceWithNoSessions) {
  int starts = 0;
  // The starter refers to the local counter, so it is replaced at the end, before the counter goes
  // out of scope.
  AppBootstrap::setStarter([&] { ++starts; });
  RecordingRecoveryService& service = RecordingRecoveryService::instance();
  EXPECT_EQ(&service, &RecordingRecoveryService::instance());
  EXPECT_TRUE(service.sessions().value().isEmpty());
  service.start();
  EXPECT_TRUE(AppBootstrap::isStarted());
  EXPECT_TRUE(service.sessions().value().isEmpty());
  AppBootstrap::setStarter({});
}

}  // namespace recording_uploads_repo_test
