// A sign-out on the Settings tab while a visit is being recorded: the real tab over the document
// database emulator, the real recording service (a scripted microphone, the real voice-activity
// detector, a scripted recognizer) and the real pipeline service with its store, all following
// one signed-in user. The real question is answered through its buttons.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "jobs/local_recording_service.h"
#include "platform/speech/sherpa_onnx_library.h"
#include "platform/speech/voice_activity_detector.h"
#include "recording/fake_microphone.h"
#include "recording/recording_state.h"
#include "settings/settings_account_card.h"
#include "settings/settings_dialogs.h"
#include "settings/settings_page_content.h"
#include "settings/settings_page_fixture.h"
#include "support/fake_timers.h"
#include "support/local_pipeline_harness.h"
#include "support/test_paths.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/settings_kit/pill_button.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_sign_out_recording_test {

namespace {

const WhisperModel kModel = *WhisperModelRegistry::tryById(QStringLiteral("kb-whisper-small-int8"));

class SettingsSignOutRecordingTest : public SettingsPageFixture {
 protected:
  void SetUp() override {
    SettingsPageFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(recordings.isValid());
    LocalPipelineService::Options o = pipelineHarness.options();
    o.accountUid = [this] { return user.uid(); };
    o.watchAccount = [this](std::function<void()> changed) {
      return user.uidChanges().listen([changed](const std::optional<QString>&) { changed(); });
    };
    pipeline = std::make_unique<LocalPipelineService>(o);
    runTask(pipeline->ensureLoaded());
    recorder = std::make_unique<LocalRecordingService>(recordingServices());
  }
  void TearDown() override {
    if (recorder && recorder->isActive()) runTask(recorder->stop());
    SettingsPageFixture::TearDown();
    recorder.reset();
    if (pipeline) runTask(pipeline->flush());
    pipeline.reset();
    RecordingState::setRecording(false);
  }

  LocalRecordingService::Services recordingServices() {
    const QString folder = recordings.path();
    LocalRecordingService::Services s;
    s.pipeline = pipeline.get();
    s.syncCorrections = [] {};
    s.resolveModel = []() -> Task<WhisperModel> { co_return kModel; };
    s.speakerId.ensureLoaded = []() -> Task<std::optional<VoiceProfile>> { co_return std::nullopt; };
    s.speakerId.isModelDownloaded = []() -> Task<bool> { co_return false; };
    s.speakerId.acquireEmbedder = []() -> Task<void> { co_return; };
    s.speakerId.releaseEmbedder = []() -> Task<void> { co_return; };
    s.speakerId.effectiveThreshold = []() -> Task<double> { co_return 0.5; };
    s.speakerId.computeEmbedding = [](std::vector<float>) -> Task<std::optional<SpeakerTagger::Embedding>> {
      co_return std::nullopt;
    };
    s.speakerId.activeModelId = [] { return QStringLiteral("spk-model"); };
    s.deviceCapabilities = std::make_shared<DeviceCapabilitiesRepo>(DeviceHostPlatform::linux, nullptr,
                                                                    recordings.filePath(QStringLiteral("meminfo")));
    s.uploads.documents = [folder]() -> Task<QString> { co_return folder; };
    s.recognizerServices = [this, folder] {
      StreamingRecognizer::Services r;
      r.recognize = [](std::vector<float>, QString, WhisperModel) -> Task<std::optional<QString>> {
        co_return QStringLiteral("16 karies.");
      };
      r.vadModels = VadModelRepo([folder]() -> Task<QString> { co_return folder; }, VadModelRepo::assetPath());
      r.detectors = [](const VadSettings& settings, const QString& path) -> std::unique_ptr<VoiceActivityDetector> {
        static SherpaOnnxLibrary shipped(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
        return SherpaVoiceActivityDetector::create(shipped, settings, path, VadModelRepo::kModelBytes);
      };
      r.timers = recognizerTimers.factory();
      r.correct = [](const QString& t) { return t; };
      return r;
    };
    s.labelFor = [](int speaker) { return QStringLiteral("S%1").arg(speaker); };
    s.microphone = FakeMicrophone::factory(mic);
    s.disposeWhisper = []() -> Task<void> { co_return; };
    s.timers = serviceTimers.factory();
    return s;
  }

  SettingsPage::Services services() override {
    SettingsPage::Services s = SettingsPageFixture::services();
    LocalRecordingService* r = recorder.get();
    s.state.recordingVisit = [r] { return r->isActive(); };
    s.state.stopRecording = [r]() -> Task<void> {
      Task<LocalStopResult> stopping = r->stop();
      co_await std::move(stopping);
    };
    return s;
  }

  // A visit of patient Anna Berg under way, with a second of audio in its file.
  void startVisit() {
    Patient patient;
    patient.firstName = QStringLiteral("Anna");
    patient.lastName = QStringLiteral("Berg");
    const auto wavs = [&] { return QDir(recordings.path()).entryList({QStringLiteral("anon_*.wav")}, QDir::Files); };
    const QStringList before = wavs();
    runTask(recorder->start(QStringLiteral("sv"), patient));
    ASSERT_TRUE(recorder->isActive());
    mic->push(QByteArray(32000, '\x05'));
    ASSERT_TRUE(spinUntil([&] {
      for (const QString& wav : wavs())
        if (!before.contains(wav) && QFileInfo(recordings.filePath(wav)).size() > 44) return true;
      return false;
    }));
  }

  // Presses the account card's sign-out button and gives the question it opens.
  KvModalPage* pressSignOut() {
    EXPECT_TRUE(spinUntil([&] { return page->content()->accountCard()->props().userState.isSignedIn; }));
    auto* button = page->content()->accountCard()->findChild<PillButton*>(QStringLiteral("accountAuthButton"));
    EXPECT_TRUE(button);
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    KvModalPage* question = nullptr;
    EXPECT_TRUE(spinUntil([&] { return (question = KvModalPage::find(&window.window)) != nullptr; }));
    return question;
  }
  void answer(KvModalPage* question, const char* button) {
    QTest::mouseClick(question->findChild<KvButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return KvModalPage::find(&window.window) == nullptr; }));
  }

  LocalPipelineHarness pipelineHarness;
  QTemporaryDir recordings;
  std::unique_ptr<LocalPipelineService> pipeline;
  std::unique_ptr<LocalRecordingService> recorder;
  std::shared_ptr<FakeMicrophoneState> mic = std::make_shared<FakeMicrophoneState>();
  FakeTimers recognizerTimers;
  FakeTimers serviceTimers;
};

}  // namespace

// The question comes first: "Keep recording" leaves the user signed in and the visit recording;
// "Stop, keep and sign out" stops the recording, keeps the visit as the user's, then signs out.
// When the store cannot take the visit, the user stays signed in and is told so.
TEST_F(SettingsSignOutRecordingTest, ASignOutDuringARecordingAsksFirstAndKeepsTheVisitWithTheAccount) {
  signIn("a", "a@example.com");
  open();
  startVisit();

  KvModalPage* question = pressSignOut();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->titleView()->text(), QStringLiteral("A visit is being recorded"));
  EXPECT_EQ(question->findChild<KvLabel*>(QString::fromLatin1(settings_dialogs::kBodyText))->text(),
            QStringLiteral("A visit is being recorded on this computer. Stop the recording to keep the visit with your "
                           "account, then sign out, or cancel and go on recording."));
  EXPECT_EQ(question->findChild<KvButton*>(QString::fromLatin1(settings_dialogs::kCancelButton))->props().label,
            QStringLiteral("Keep recording"));
  EXPECT_EQ(question->findChild<KvButton*>(QString::fromLatin1(settings_dialogs::kConfirmButton))->props().label,
            QStringLiteral("Stop, keep and sign out"));
  answer(question, settings_dialogs::kCancelButton);
  EXPECT_TRUE(holdsFor(100, [&] { return recorder->isActive() && user.uid() == QStringLiteral("a"); }));
  EXPECT_TRUE(pipelineHarness.stored().isEmpty());

  answer(pressSignOut(), settings_dialogs::kConfirmButton);
  EXPECT_TRUE(snackShown("Signed out"));
  EXPECT_FALSE(recorder->isActive());
  EXPECT_FALSE(user.uid());
  const QList<LocalRecordingJob> stored = pipelineHarness.stored();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].ownerUid, QStringLiteral("a"));
  EXPECT_EQ(stored[0].patientName, QStringLiteral("Anna Berg"));
  EXPECT_TRUE(pipeline->jobs.value().isEmpty()) << "nobody signed in sees it";

  // The store refuses the visit: no sign-out.
  signIn("a", "a@example.com");
  ASSERT_TRUE(spinUntil([&] { return pipeline->jobs.value().size() == 1; }));
  startVisit();
  const QString storeFolder = pipelineHarness.documents.path();
  ASSERT_TRUE(QDir().rename(storeFolder, storeFolder + QStringLiteral(".aside")));
  {
    QFile standIn(storeFolder);  // a file where the folder was: nothing can be written there
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
  }
  answer(pressSignOut(), settings_dialogs::kConfirmButton);
  EXPECT_TRUE(snackShown("The visit is not saved yet, so you are still signed in."));
  EXPECT_EQ(user.uid(), QStringLiteral("a"));
  EXPECT_FALSE(recorder->isActive());
  ASSERT_TRUE(QFile::remove(storeFolder));
  ASSERT_TRUE(QDir().rename(storeFolder + QStringLiteral(".aside"), storeFolder));
  runTask(pipeline->flush());
  EXPECT_EQ(pipelineHarness.stored().size(), 2);
}

}  // namespace settings_sign_out_recording_test
