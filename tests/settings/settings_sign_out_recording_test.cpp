// A sign-out on the Settings tab while a visit is being recorded: the real tab over the document
// database emulator, the real recording service (a scripted microphone, the real voice-activity
// detector, a scripted recognizer) and the real pipeline service with its store, all following
// one signed-in user. The real question is answered through its buttons. While another account
// than the recording one is signed in, the Home tab and the floating recorder over the same
// services keep the visit's patient to themselves.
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
#include "shell/dashboard_fakes.h"
#include "shell/dashboard_recorder_card.h"
#include "shell/live_transcript_box.h"
#include "shell/mic_button.h"
#include "shell/recorder_pill.h"
#include "shell/recorder_pill_props.h"
#include "support/fake_timers.h"
#include "support/local_pipeline_harness.h"
#include "support/snack_log.h"
#include "support/test_paths.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "ui/settings_kit/pill_button.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_sign_out_recording_test {

namespace {

const WhisperModel kModel = *WhisperModelRegistry::tryById(QStringLiteral("kb-whisper-small-int8"));

// The Home tab and the floating recorder in an English window of their own, over the real
// recording service; the rest of Home is faked.
struct HomeViews {
  explicit HomeViews(LocalRecordingService& recorder) {
    window.setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::light(), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QLocale(QStringLiteral("en"))));
    DashboardPage::Services services = fakes.page();
    services.controller.recorder = DashboardRecorder::of(recorder);
    services.controller.recordingFlag = nullptr;  // the recording service's
    services.controller.setRecordingFlag = nullptr;
    page = new DashboardPage(std::move(services), {}, &window);
    page->setGeometry(0, 0, 1280, 760);
    new SnackMessenger(&window);
    pill = new RecorderPill(recorderPillPropsFor(&window, {}, [this](bool another) { pillStops << another; }), &window,
                            RecorderPill::Services{.session = RecorderPill::Session::of(recorder)});
    pill->move(500, 770);
    window.resize(1280, 820);
    window.show();
    fakes.signIn();
  }
  DashboardRecorderCard* card() const { return page->home()->recorderCard(); }
  // Every text the two show now.
  QStringList texts() const {
    QStringList out{pill->nameText(), card()->transcript()->shownText()};
    for (const KvLabel* label : window.findChildren<KvLabel*>()) out << label->text();
    for (const QLabel* label : window.findChildren<QLabel*>()) out << label->text();
    return out;
  }
  bool showsPatient() const { return texts().join(u'\n').contains(QStringLiteral("Anna")); }

  DashboardFakes fakes;
  QWidget window;
  DashboardPage* page = nullptr;
  RecorderPill* pill = nullptr;
  QList<bool> pillStops;
};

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
    s.state.recordingVisit = [r] { return r->recordsForSignedInAccount(); };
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
  // What the Settings tab said, also when a short snack bar came and went between two looks.
  SnackLog said{snacks()};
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
  EXPECT_TRUE(said.next(QStringLiteral("Signed out")));
  EXPECT_FALSE(recorder->isActive());
  EXPECT_FALSE(user.uid());
  const QList<LocalRecordingJob> stored = pipelineHarness.stored();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].ownerUid, QStringLiteral("a"));
  EXPECT_EQ(stored[0].patientName, QStringLiteral("Anna Berg"));
  EXPECT_TRUE(spinUntil([&] { return pipeline->jobs.value().isEmpty(); })) << "nobody signed in sees it";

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
  EXPECT_TRUE(said.next(QStringLiteral("The visit is not saved yet, so you are still signed in.")));
  EXPECT_EQ(user.uid(), QStringLiteral("a"));
  EXPECT_FALSE(recorder->isActive());
  ASSERT_TRUE(QFile::remove(storeFolder));
  ASSERT_TRUE(QDir().rename(storeFolder + QStringLiteral(".aside"), storeFolder));
  runTask(pipeline->flush());
  EXPECT_EQ(pipelineHarness.stored().size(), 2);
}

// Anna's session ends while she records her patient Anna Berg, and Bo signs in: Home and the
// floating recorder name no patient and offer only the stop; Bo's sign-out asks nothing and leaves
// the visit recording; Bo's stop keeps the visit as Anna's, in none of Bo's lists.
TEST_F(SettingsSignOutRecordingTest, AnotherAccountsVisitShowsNoPatientAsksNothingAndStaysItsRecorders) {
  signIn("a", "a@example.com");
  open();
  HomeViews home(*recorder);
  startVisit();
  ASSERT_TRUE(spinUntil([&] { return home.card()->title()->text() == QStringLiteral("Anna Berg"); }));
  ASSERT_TRUE(spinUntil([&] { return home.pill->nameText() == QStringLiteral("Anna Berg"); }));
  EXPECT_FALSE(home.pill->pauseButton()->isHidden());

  user.signOut();  // the session ended by itself
  signIn("b", "b@example.com");
  ASSERT_TRUE(spinUntil([&] { return home.card()->title()->text() == QStringLiteral("Another account's visit"); }));
  ASSERT_TRUE(spinUntil([&] { return home.pill->nameText() == QStringLiteral("Another account's visit"); }));
  EXPECT_FALSE(home.showsPatient()) << home.texts().join(u'|').toStdString();
  EXPECT_EQ(home.card()->lockedPatientName()->text(), QStringLiteral("Another account"));
  EXPECT_EQ(home.card()->hint()->text(), QString::fromUtf8("Tap the square to stop · the visit stays with that account"));
  EXPECT_TRUE(home.card()->micButton()->isHidden()) << "no pause or resume of Anna's visit";
  EXPECT_FALSE(home.card()->stopButton()->isHidden());
  EXPECT_TRUE(home.pill->pauseButton()->isHidden());
  EXPECT_FALSE(home.pill->stopButton()->isHidden());
  mic->push(QByteArray(32000, '\x05'));  // more of the visit: still nothing of it shows
  EXPECT_TRUE(holdsFor(300, [&] { return !home.showsPatient(); }));

  // Bo's sign-out is no question about Anna's visit, which goes on.
  auto* button = page->content()->accountCard()->findChild<PillButton*>(QStringLiteral("accountAuthButton"));
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  EXPECT_TRUE(said.next(QStringLiteral("Signed out")));
  EXPECT_FALSE(user.uid());
  EXPECT_EQ(KvModalPage::find(&window.window), nullptr);
  EXPECT_TRUE(recorder->isActive());
  EXPECT_FALSE(home.showsPatient());

  signIn("b", "b@example.com");
  ASSERT_TRUE(spinUntil([&] { return home.pill->nameText() == QStringLiteral("Another account's visit"); }));
  QTest::mouseClick(home.pill->stopButton(), Qt::LeftButton, {}, home.pill->stopButton()->rect().center());
  ASSERT_TRUE(spinUntil([&] { return home.pillStops == QList<bool>{true}; })) << "kept for its recorder";
  ASSERT_TRUE(spinUntil([&] { return home.card()->title()->text() == QStringLiteral("Start a visit recording"); }));
  EXPECT_FALSE(home.showsPatient());
  const QList<LocalRecordingJob> stored = pipelineHarness.stored();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].ownerUid, QStringLiteral("a"));
  EXPECT_EQ(stored[0].patientName, QStringLiteral("Anna Berg"));
  EXPECT_TRUE(pipeline->jobs.value().isEmpty()) << "not Bo's";

  user.signOut();
  signIn("a", "a@example.com");
  ASSERT_TRUE(spinUntil([&] { return pipeline->jobs.value().size() == 1; }));
}

}  // namespace settings_sign_out_recording_test
