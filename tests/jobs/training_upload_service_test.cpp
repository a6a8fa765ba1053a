/*
 * Drives the training data service from a finished job to the upload, with the cloud, the network
 * and the settings replaced by fakes. A capture checks owner and consent, stages a sealed sample
 * in the outbox and deletes the audio; a drain uploads the three files, commits the index
 * document, counts the donation and removes the sample. The service asks for the user and the
 * settings through callbacks into the fixture, so a test changes either by assigning a member.
 * Direct calls are awaited with runTask; a drain set off by a network change has to be waited for
 * with spinUntil.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/errors/state_error.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"
#include "jobs/training_upload_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "training_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace training_upload_service_test {

using namespace training_test;

namespace {

// Takes its text by value: the coroutine's frame then owns it, where a reference could outlive the
// caller's string.
Task<QString> readyText(QString text) { co_return text; }

// Records the cloud steps as text instead of carrying them out, so a test can compare their order
// and arguments with a plain list. The base class still gets a real support folder, below which
// the outbox is created.
class FakeTrainingRepo : public TrainingDataRepo {
 public:
  // The user comes as a function, not a value, so a sign-in or sign-out in the middle of a test
  // reaches a repository that already exists.
  FakeTrainingRepo(QString supportFolder, std::function<std::optional<QString>()> uid)
      : TrainingDataRepo(Options{.currentUid = std::move(uid),
                                 .cloudAvailable = {},
                                 .supportFolder = [supportFolder] { return readyText(supportFolder); }}) {}

  Task<void> uploadSampleObject(QString localPath, QString objectPath, QString contentType) override {
    const QString name = QFileInfo(localPath).fileName();
    // removeOne takes the name out as it finds it, so the next try at the same file goes through.
    // The throw comes before the recording, which leaves in uploads just the files that succeeded.
    if (failOnce.removeOne(name)) throw StateError(QStringLiteral("upload refused"));
    uploads << objectPath + u' ' + contentType;
    co_return;
  }
  Task<void> commitSample(nlohmann::ordered_json indexDoc, QString ownerUid, QString sampleId, QString prefix) override {
    commits << ownerUid + u' ' + sampleId + u' ' + prefix;
    lastIndexDoc = std::move(indexDoc);
    co_return;
  }
  Task<void> incrementDonationCount(QString uid) override {
    donations << uid;
    co_return;
  }

  QStringList failOnce;
  QStringList uploads;
  QStringList commits;
  QStringList donations;
  nlohmann::ordered_json lastIndexDoc;
};

// Starts on a mobile link, so a captured sample stays in the outbox until a test changes the
// network.
class FakeNetwork : public NetworkTransportSource {
 public:
  QList<NetworkTransport> current() const override { return now; }
  void set(NetworkTransport transport) {
    // Set before the signal, so a listener that asks for the current transports gets the new one.
    now = {transport};
    Q_EMIT changed();
  }
  // Assigning this directly changes the link without a signal, for tests that start drains
  // themselves.
  QList<NetworkTransport> now{NetworkTransport::cellular};
};

Task<std::optional<UserSettingsData>> settingsTask(std::optional<UserSettingsData> settings) { co_return settings; }

// The service keeps pointers to the network and the preferences, and its callbacks hold this
// fixture; the tests keep the service in a local variable, so it goes before the members it uses.
class TrainingServiceTest : public ::testing::Test {
 public:
  std::unique_ptr<TrainingDataService> makeService(bool platformSupported, QString key = {}) {
    // Each service gets a fresh repository, so nothing recorded for an earlier one carries over.
    // The service shares its ownership.
    _repo = std::make_shared<FakeTrainingRepo>(_support.path(), [this] { return _uid; });
    // Tells a null key from an empty one: leaving the argument out makes a usable key, while an
    // empty literal is not null and reaches the service as it is.
    if (key.isNull()) key = QString::fromLatin1(makeRecipientKeys().publicKey.toBase64());
    TrainingDataService::Options options;
    options.platformSupported = platformSupported;
    options.recipientPublicKeyBase64 = key;
    // Counts up for as long as the fixture lives, so an id also shows how many were drawn before
    // it.
    options.newId = [this] { return QStringLiteral("sample-%1").arg(++_ids); };
    options.loadSettings = [this] {
      // The exchange clears the hook before calling it, so it runs for one read. It runs before
      // the settings are handed over, which imitates an account change during the load.
      if (_whileLoadingSettings) std::exchange(_whileLoadingSettings, nullptr)();
      return settingsTask(_settings);
    };
    options.cachedSettings = [this] { return _settings; };
    options.network = &_network;
    options.preferences = &_prefs;
    return std::make_unique<TrainingDataService>(_repo, std::move(options));
  }

  // A done job whose kept audio lies in the temporary folder.
  LocalRecordingJob job() {
    // A new file for each job, since a capture deletes the audio it was given.
    const QString path = _support.filePath(QStringLiteral("anon_%1.wav").arg(++_wavs));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(loudWav(6'000));
    LocalRecordingJob j;
    j.id = QStringLiteral("job-%1").arg(_wavs);
    j.rawTranscript = QStringLiteral("we look at the upper molar now");
    j.patientName = QStringLiteral("Anna Svensson");
    j.audioPath = path;
    j.languageTag = QStringLiteral("sv");
    j.asrModelId = QStringLiteral("kb-whisper-small-int8");
    // Speech of 4.5 seconds inside 6 seconds of audio, well over the 2999 ms that the table of
    // captures without a sample finds too short.
    j.asrSegments = QList<TranscriptTurn>{seg(0.5, 5.0, "we look at the upper molar now")};
    return j;
  }

  QString outboxRoot() const { return _support.filePath(QStringLiteral("training_outbox")); }

  QTemporaryDir _support;
  std::shared_ptr<FakeTrainingRepo> _repo;
  FakeNetwork _network;
  MemoryPreferences _prefs;
  std::optional<QString> _uid = QStringLiteral("uid-1");
  // A user who chose to help improve the models.
  static UserSettingsData consenting() {
    UserSettingsData s;
    // Consent has to be given explicitly: default settings are those of a user who never chose,
    // and they capture nothing.
    s.helpImproveEnabled = true;
    return s;
  }
  std::optional<UserSettingsData> _settings = consenting();
  std::function<void()> _whileLoadingSettings;  // runs once, as the next settings are read
  int _ids = 0;
  int _wavs = 0;
};

}  // namespace

// This build's setting: nothing is retained for any input, the audio goes, no outbox appears.
TEST_F(TrainingServiceTest, SwitchedOffKeepsNothingAndCreatesNoOutbox) {
  auto service = makeService(false);
  // Wi-Fi is up, so a missing upload cannot be put down to the link.
  _network.now = {NetworkTransport::wifi};
  const struct {
    const char* tag;
    const char* model;
  } inputs[] = {{"sv", "kb-whisper-small-int8"}, {"auto", "kb-whisper-small-int8"}, {"en", nullptr}, {nullptr, nullptr}};
  for (const auto& in : inputs) {
    const auto text = [](const char* t) { return t ? std::optional<QString>(QString::fromLatin1(t)) : std::nullopt; };
    EXPECT_FALSE(service->shouldRetainAudioForTraining(text(in.tag), text(in.model)));
  }

  const LocalRecordingJob j = job();
  EXPECT_EQ(runTask(service->captureFromJob(j)), std::nullopt);
  // The capture deletes the audio even though the feature is off; otherwise the recording would
  // stay behind with nobody to remove it.
  EXPECT_FALSE(QFileInfo::exists(*j.audioPath));
  runTask(service->init());
  runTask(service->drainOutbox());
  // Still null after init and a drain, so neither of them creates the outbox when the platform is
  // not supported.
  EXPECT_EQ(service->outbox(), nullptr);
  EXPECT_FALSE(QFileInfo::exists(outboxRoot()));
  EXPECT_TRUE(_repo->uploads.isEmpty());
}

// Every way a capture can end without a sample deletes the audio and stages nothing.
TEST_F(TrainingServiceTest, CaptureWithoutSampleDeletesTheAudio) {
  // Each row spoils one condition of a capture that would otherwise succeed, either in the fixture
  // (settings, user) or in the job.
  const struct {
    const char* name;
    std::function<void(TrainingServiceTest&, LocalRecordingJob&)> arrange;
  } rows[] = {
      {"opted out", [](TrainingServiceTest& t, LocalRecordingJob&) { t._settings->helpImproveEnabled = false; }},
      {"never chose", [](TrainingServiceTest& t, LocalRecordingJob&) { t._settings = UserSettingsData{}; }},
      {"no settings", [](TrainingServiceTest& t, LocalRecordingJob&) { t._settings.reset(); }},
      {"signed out", [](TrainingServiceTest& t, LocalRecordingJob&) { t._uid.reset(); }},
      {"German", [](TrainingServiceTest&, LocalRecordingJob& j) { j.languageTag = QStringLiteral("de"); }},
      {"no segments", [](TrainingServiceTest&, LocalRecordingJob& j) { j.asrSegments.reset(); }},
      {"2999 ms kept", [](TrainingServiceTest&, LocalRecordingJob& j) {
         // From 0.5 to 3.499 s is 2.999 s, one millisecond short of three seconds.
         j.asrSegments = QList<TranscriptTurn>{seg(0.5, 3.499, "too short to keep")};
       }},
  };
  for (const auto& row : rows) {
    auto service = makeService(true);
    // Undoes what the previous row arranged. Doing so after the service is made is fine, as its
    // callbacks read these members when called.
    _uid = QStringLiteral("uid-1");
    _settings = consenting();
    LocalRecordingJob j = job();
    row.arrange(*this, j);
    LogCapture logs;
    EXPECT_EQ(runTask(service->captureFromJob(j)), std::nullopt) << row.name;
    EXPECT_FALSE(QFileInfo::exists(*j.audioPath)) << row.name;
    // A capture that ends early may leave the outbox uncreated, hence the check for null first.
    EXPECT_TRUE(!service->outbox() || service->outbox()->pending().isEmpty()) << row.name;
    if (QString::fromLatin1(row.name) == u"2999 ms kept") {
      EXPECT_TRUE(logs.messages().contains(QStringLiteral("🎓 training sample skipped (nothing uploadable)")));
    }
  }
}

// A visit is captured with its owner's consent only: while another account is signed in (also one
// that signs in as the settings are read), its audio stays, nothing is staged, and the capture
// takes it once its owner is back.
TEST_F(TrainingServiceTest, AnotherAccountsVisitWaitsForItsOwnersConsent) {
  auto service = makeService(true);
  LocalRecordingJob j = job();
  j.ownerUid = QStringLiteral("uid-2");
  EXPECT_EQ(runTask(service->captureFromJob(j)), std::nullopt);
  EXPECT_TRUE(QFileInfo::exists(*j.audioPath)) << "signed in: uid-1";

  _uid = QStringLiteral("uid-2");
  // The owner matches when the capture begins and no longer does when the settings arrive, so the
  // check has to hold after that wait too; the settings read may be the other account's.
  _whileLoadingSettings = [this] { _uid = QStringLiteral("uid-1"); };
  EXPECT_EQ(runTask(service->captureFromJob(j)), std::nullopt);
  EXPECT_TRUE(QFileInfo::exists(*j.audioPath)) << "uid-1 signed in while the settings were read";
  EXPECT_TRUE(!service->outbox() || service->outbox()->pending().isEmpty());

  _uid = QStringLiteral("uid-2");
  // The first id of the test: the two attempts that were put off drew none.
  EXPECT_EQ(runTask(service->captureFromJob(j)), QStringLiteral("sample-1"));
  EXPECT_FALSE(QFileInfo::exists(*j.audioPath));
  ASSERT_EQ(service->outbox()->pending().size(), 1);
  EXPECT_EQ(service->outbox()->pending().first().ownerUid, QStringLiteral("uid-2"));
}

TEST_F(TrainingServiceTest, EmptyRecipientKeyFailsTheCaptureAndDeletesTheAudio) {
  auto service = makeService(true, QStringLiteral(""));
  const LocalRecordingJob j = job();
  LogCapture logs;
  // The failure ends inside the capture: the caller gets no sample and no exception, and the log
  // line carries the reason. Deleting the audio must therefore not depend on success.
  EXPECT_EQ(runTask(service->captureFromJob(j)), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(*j.audioPath));
  EXPECT_TRUE(logs.messages().contains(QStringLiteral("TrainingData capture failed: recipient public key must be 32 raw bytes")))
      << logs.messages().join(u'\n').toStdString();
  EXPECT_TRUE(service->outbox()->pending().isEmpty());
}

// Staged while on a mobile link; the switch to Wi-Fi uploads the three files and the index
// document, then the sample leaves the outbox.
TEST_F(TrainingServiceTest, CaptureStagesAndWifiDrainsIt) {
  auto service = makeService(true);
  EXPECT_TRUE(service->shouldRetainAudioForTraining(QStringLiteral("sv"), std::nullopt));
  EXPECT_FALSE(service->shouldRetainAudioForTraining(QStringLiteral("de"), std::nullopt));

  const LocalRecordingJob j = job();
  // The result is the sample's id, which is also its folder's name in the outbox and the last part
  // of its upload path.
  EXPECT_EQ(runTask(service->captureFromJob(j)), QStringLiteral("sample-1"));
  EXPECT_FALSE(QFileInfo::exists(*j.audioPath));
  ASSERT_EQ(service->outbox()->pending().size(), 1);
  EXPECT_TRUE(holdsFor(50, [&] { return _repo->uploads.isEmpty(); }));  // not over a mobile link

  _network.set(NetworkTransport::wifi);
  // The signal starts the drain by itself and gives the test no task to await, so it watches for
  // the donation count.
  ASSERT_TRUE(spinUntil([&] { return _repo->donations.size() == 1; }));
  const QString prefix = QStringLiteral("training-data/sv/uid-1/sample-1");
  // The order is fixed, envelope, metadata, then audio, below a path made of language, user and
  // sample id.
  EXPECT_EQ(_repo->uploads, QStringList({prefix + QStringLiteral("/envelope.json application/json"),
                                         prefix + QStringLiteral("/meta.json.enc application/octet-stream"),
                                         prefix + QStringLiteral("/audio.wav.enc application/octet-stream")}));
  EXPECT_EQ(_repo->commits, QStringList({QStringLiteral("uid-1 sample-1 ") + prefix}));
  EXPECT_EQ(_repo->lastIndexDoc["lang"], "sv");
  EXPECT_FALSE(QFileInfo::exists(QDir(outboxRoot()).filePath(QStringLiteral("sample-1"))));
}

// A failed upload leaves the finished files marked; the next drain sends only what is missing.
TEST_F(TrainingServiceTest, NextDrainResumesAfterTheLastUploadedFile) {
  auto service = makeService(true);
  ASSERT_TRUE(runTask(service->captureFromJob(job())).has_value());
  _repo->failOnce = {QStringLiteral("audio.wav.enc")};

  _network.set(NetworkTransport::wifi);
  // Waits for the end of the drain as well as for the counted attempt, so the drain below starts
  // on its own and not into one still running.
  ASSERT_TRUE(spinUntil([&] {
    const auto pending = service->outbox()->pending();
    return !service->isDraining() && pending.size() == 1 && pending[0].attempts == 1;
  }));
  const OutboxTask task = service->outbox()->pending()[0];
  // These marks come from a new listing, so they were saved with the task; the next drain relies
  // on them to skip the two files.
  EXPECT_TRUE(task.uploaded.envelope);
  EXPECT_TRUE(task.uploaded.meta);
  EXPECT_FALSE(task.uploaded.audio);
  EXPECT_EQ(_repo->uploads.size(), 2);
  EXPECT_TRUE(_repo->commits.isEmpty());

  // Emptied so that the list below shows the second drain alone. The refusal was used up by the
  // first, so the audio now goes through.
  _repo->uploads.clear();
  runTask(service->drainOutbox());
  EXPECT_EQ(_repo->uploads, QStringList({QStringLiteral("training-data/sv/uid-1/sample-1/audio.wav.enc application/octet-stream")}));
  EXPECT_EQ(_repo->commits.size(), 1);
  EXPECT_TRUE(service->outbox()->pending().isEmpty());
}

// Another user's samples stay; after an opt-out nothing leaves the device until consent is back.
TEST_F(TrainingServiceTest, DrainUploadsOnlyTheSignedInUsersTasksAndOnlyWithConsent) {
  _network.now = {NetworkTransport::ethernet};
  auto service = makeService(true);
  runTask(service->init());
  // Lets a drain that init may have started finish, so the uploads below belong to the calls made
  // here.
  ASSERT_TRUE(spinUntil([&] { return !service->isDraining(); }));
  TrainingOutbox& outbox = *service->outbox();
  known_owners::note(_prefs, QStringLiteral("uid-2"));  // its samples were stored here, by the app
  // Staged directly, past the capture's checks, which is how a task of a user who is not signed in
  // gets into the same outbox.
  outbox.stage("a", "{}", nlohmann::ordered_json::object(), QStringLiteral("sv"), "m", QStringLiteral("uid-2"), QStringLiteral("theirs"));
  outbox.stage("a", "{}", nlohmann::ordered_json::object(), QStringLiteral("sv"), "m", QStringLiteral("uid-1"), QStringLiteral("mine"));

  _settings->helpImproveEnabled = false;
  // The link and the user would both allow an upload, so consent is read again at the drain and
  // not just at the capture. Both tasks stay for later.
  runTask(service->drainOutbox());
  EXPECT_TRUE(_repo->uploads.isEmpty());
  EXPECT_EQ(outbox.pending().size(), 2);

  _settings->helpImproveEnabled = true;
  runTask(service->drainOutbox());
  // One commit for two waiting tasks: the other user's is passed over and kept, not uploaded under
  // the signed-in user's name.
  EXPECT_EQ(_repo->commits, QStringList({QStringLiteral("uid-1 mine training-data/sv/uid-1/mine")}));
  ASSERT_EQ(outbox.pending().size(), 1);
  EXPECT_EQ(outbox.pending()[0].sampleId, u"theirs");
}

}  // namespace training_upload_service_test
