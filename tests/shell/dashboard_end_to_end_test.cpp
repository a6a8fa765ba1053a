// The Home tab end to end, as a user records a visit: the speech model's files laid down where the
// model store looks, the scripted microphone fed with espeak-ng speech, the real voice-activity
// detector, the real Whisper worker with a scripted recognizer, the real recording service and the
// real pipeline service with a scripted language model. A press on the mic button, the one-time
// notice, speech, a press on stop: the job lands in the store, the pipeline writes its note, and
// the recent card shows it summarized; the Recordings tab over the same pipeline then lists the
// visit and opens its on-device pane. With DR_HOME_SHOTS set to a folder the window is saved
// there at each step, for a look by eye.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/speech/sherpa_onnx_library.h"
#include "platform/speech/voice_activity_detector.h"
#include "recording/fake_microphone.h"
#include "recording/recording_state.h"
#include "recording/scripted_speech.h"
#include "recording/vad_test_audio.h"
#include "recording/whisper_service.h"
#include "recordings/views/local_recording_detail_pane.h"
#include "recordings/views/recordings_master_row_tile.h"
#include "recordings/views/recordings_page.h"
#include "recordings/views/recordings_state_chip.h"
#include "shell/dashboard_fakes.h"
#include "shell/dashboard_recorder_card.h"
#include "shell/dashboard_side_cards.h"
#include "shell/live_transcript_box.h"
#include "shell/mic_button.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/local_pipeline_harness.h"
#include "support/storage_test_env.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_chip.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace dashboard_end_to_end_test {

using namespace vad_test;

namespace {

const WhisperModel kModel = *WhisperModelRegistry::tryById(QStringLiteral("kb-whisper-small-int8"));

Task<QString> folderTask(QString path) { co_return path; }

// A small constant added to every sample: the scripted recognizer reads a first sample of 0 as
// silence.
QByteArray offset(QByteArray pcm) {
  for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
    qToLittleEndian<qint16>(qint16(qBound(-32768, qFromLittleEndian<qint16>(pcm.constData() + i) + 3, 32767)),
                            pcm.data() + i);
  }
  return pcm;
}

class DashboardEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    speech = spokenPcm(QStringLiteral("Tooth twelve has a mesial caries."));
    if (speech.isEmpty()) GTEST_SKIP() << "espeak-ng or sox is missing";
    ASSERT_TRUE(support.isValid());
    AppClock::setNowForTesting([this] { return now; });
    layDownModel();
    whisper = std::make_unique<WhisperService>(WhisperService::Options{
        .models = std::make_shared<WhisperModelRepo>(ModelDownloadRepo(),
                                                     [folder = support.path()] { return folderTask(folder); }),
        .recognizers = scripted_speech::recognizers(script),
        .logicalProcessors = [] { return 4; }});
    pipeline = harness.make();
    recorder = std::make_unique<LocalRecordingService>(recordingServices());
  }
  void TearDown() override {
    if (IsSkipped()) return;
    window.reset();
    harness.runtime->releaseAnswers();
    EXPECT_TRUE(spinUntil([&] { return !pipeline->busy.value(); }));
    runTask(pipeline->flush());
    recorder.reset();
    runTask(whisper->disposeIsolate());
    whisper.reset();
    pipeline.reset();
    RecordingState::setRecording(false);
    RecordingState::setHasRecentlyRecorded(false);
    AppClock::setNowForTesting({});
  }

  // The model's three files at their catalogue sizes, where the model store looks for them.
  void layDownModel() {
    const QString folder = support.path() + QStringLiteral("/whisper-models/") + kModel.id;
    ASSERT_TRUE(QDir().mkpath(folder));
    const WhisperModelPaths paths = WhisperModelRepo::modelPathsInDirectory(kModel, folder);
    for (const auto& [path, bytes] : {std::pair{paths.encoder, kModel.encoderBytes},
                                      std::pair{paths.decoder, kModel.decoderBytes},
                                      std::pair{paths.tokens, kModel.tokensBytes}}) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.resize(bytes));
    }
  }

  LocalRecordingService::Services recordingServices() {
    const QString folder = harness.documents.path();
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
                                                                    support.filePath(QStringLiteral("meminfo")));
    s.uploads.documents = [folder]() -> Task<QString> { co_return folder; };
    WhisperService* w = whisper.get();
    s.recognizerServices = [this, folder, w] {
      StreamingRecognizer::Services r;
      r.recognize = [w](std::vector<float> samples, QString language, WhisperModel model) {
        return w->recognizeSamples(std::move(samples), std::move(language), std::move(model));
      };
      r.vadModels = VadModelRepo([folder] { return folderTask(folder); }, VadModelRepo::assetPath());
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
    s.disposeWhisper = [w] { return w->disposeIsolate(); };
    s.timers = serviceTimers.factory();
    return s;
  }

  // The Home tab in a window, on the real services; today's patients come from a stand-in register.
  DashboardPage* openHomeTab() {
    window = std::make_unique<QWidget>();
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::light(), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QLocale(QStringLiteral("en"))));
    DashboardPage::Services services = fakes.page();
    DashboardRecorder r = DashboardRecorder::of(*recorder);
    WhisperService* w = whisper.get();
    r.modelDownloaded = [w] { return w->isModelDownloaded(kModel); };
    services.controller.recorder = r;
    services.controller.recordingFlag = nullptr;  // RecordingState, as the recording service sets it
    services.controller.setRecordingFlag = nullptr;
    services.controller.showConsentNotice = nullptr;  // the page's own dialog
    services.layout.jobs = &pipeline->jobs;
    LocalPipelineService* p = pipeline.get();
    services.layout.ensureJobsLoaded = [p] { detach(p->ensureLoaded(), "test: job store"); };
    auto* page = new DashboardPage(std::move(services), {}, window.get());
    messenger = new SnackMessenger(window.get());
    window->resize(1280, 800);
    page->resize(1280, 800);
    window->show();
    return page;
  }

  // A visit of the day's patient Anna Berg recorded on the Home tab: a press on the mic button,
  // the one-time notice, speech, a press on stop. `id` is the new job's once the store has it.
  void recordVisit(DashboardPage* page, QString* id) {
    fakes.signIn();
    ASSERT_TRUE(spinUntil([&] { return page->controller()->selectedPatient().has_value(); }));
    // Taken after the sign-in, which may lay the tab out anew (a new card).
    DashboardRecorderCard* card = page->home()->recorderCard();
    shoot(QStringLiteral("1-idle"));

    // The first press shows the one-time notice; its button lets the recording start.
    QTest::mouseClick(card->micButton(), Qt::LeftButton, {}, card->micButton()->rect().center());
    KvModalPage* notice = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (notice = KvModalPage::find(window.get())) != nullptr; }));
    shoot(QStringLiteral("2-notice"));
    QList<KvButton*> buttons = notice->card()->findChildren<KvButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->props().label, QStringLiteral("Got it"));
    buttons[0]->props().onPressed();
    ASSERT_TRUE(spinUntil([&] { return recorder->isActive() && page->controller()->isRecording(); }));
    EXPECT_TRUE(RecordingState::isRecording());
    EXPECT_EQ(card->title()->text(), QStringLiteral("Anna Berg"));

    // Speech followed by enough silence to end its segment shows as live text.
    harness.answer({QStringLiteral("heard"), QString(), QStringLiteral("Karies 16.")});
    const QByteArray visit = offset(silence(0.5) + speech + silence(1.5));
    for (qsizetype at = 0; at < visit.size(); at += 3200) mic->push(visit.mid(at, 3200));
    ASSERT_TRUE(spinUntil([&] { return card->transcript()->text().contains(QStringLiteral("heard")); }, 60000));
    shoot(QStringLiteral("3-recording"));

    QTest::mouseClick(card->stopButton(), Qt::LeftButton, {}, card->stopButton()->rect().center());
    ASSERT_TRUE(spinUntil([&] { return messenger->currentText() == QStringLiteral("Summarizing in the background"); }, 60000));
    ASSERT_EQ(harness.stored().size(), 1);
    *id = harness.stored()[0].id;
    EXPECT_EQ(harness.stored()[0].patientName, QStringLiteral("Anna Berg"));
    EXPECT_TRUE(QDir(harness.documents.path()).entryList({QStringLiteral("anon_*.wav")}).isEmpty());
  }

  // The Recordings tab in the same window, over the same pipeline and documents folder; the
  // signed-in user's cloud library lives on the storage fake and is empty.
  RecordingsPage* openRecordingsTab(DashboardPage* home) {
    RecordingsPage::Services s;
    const auto uid = [] { return std::optional<QString>(QStringLiteral("u1")); };
    s.recordings.http = storage.http.get();
    s.recordings.storage = storage.client.get();
    s.recordings.currentUid = uid;
    s.recordings.summarizeUrl = QUrl(QStringLiteral("http://127.0.0.1:9/unused"));
    const QString folder = harness.documents.path();
    s.uploads.documents = [folder]() -> Task<QString> { co_return folder; };
    s.uploads.currentUid = uid;
    s.uploads.storage = storage.client.get();
    s.checkConnectivity = []() -> Task<QStringList> { co_return QStringList{QStringLiteral("wifi")}; };
    s.connectivityChanges = [this] { return connectivityChanges.stream(); };
    s.uploadDone = [this] { return uploadDone.stream(); };
    s.uidChanges = [this, uid] {
      return Stream<std::optional<QString>>([this, uid](StreamListener<std::optional<QString>> l) {
        if (l.onData) l.onData(uid());
        return uidChanges.stream().listen(std::move(l));
      });
    };
    s.pipeline = pipeline.get();
    s.cache = &libraryCache;
    s.timers = pollTimers.factory();
    s.panes.cloud = [](std::shared_ptr<RecordingItem> item, RecordingDetailPane::Callbacks, QWidget* parent) -> QWidget* {
      return new QLabel(item->fileName, parent);
    };
    home->hide();
    auto* page = new RecordingsPage(std::move(s), window.get());
    page->resize(window->size());
    page->show();
    return page;
  }

  void shoot(const QString& name) {
    const QString folder = qEnvironmentVariable("DR_HOME_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    window->grab().save(folder + QStringLiteral("/home-") + name + QStringLiteral(".png"));
  }

  QByteArray speech;
  QTemporaryDir support;
  QDateTime now{QDate(2026, 3, 2), QTime(9, 0)};
  LocalPipelineHarness harness;
  std::shared_ptr<scripted_speech::Script> script = std::make_shared<scripted_speech::Script>();
  std::unique_ptr<WhisperService> whisper;
  std::unique_ptr<LocalPipelineService> pipeline;
  FakeTimers recognizerTimers;
  FakeTimers serviceTimers;
  std::shared_ptr<FakeMicrophoneState> mic = std::make_shared<FakeMicrophoneState>();
  std::unique_ptr<LocalRecordingService> recorder;
  DashboardFakes fakes;
  // What the Recordings tab reaches besides the pipeline; they outlive the window.
  StorageTestEnv storage;
  RecordingLibrarySessionCache libraryCache;
  FakeTimers pollTimers;
  StreamController<QStringList> connectivityChanges;
  StreamController<std::monostate> uploadDone;
  StreamController<std::optional<QString>> uidChanges;
  std::unique_ptr<QWidget> window;
  SnackMessenger* messenger = nullptr;
};

TEST_F(DashboardEndToEndTest, ARecordedVisitBecomesASummarizedJobAmongTheRecentRecordings) {
  fakes.dayPatients = {bookedPatient(QStringLiteral("p1"), QStringLiteral("Anna"), QStringLiteral("11:00"), now.date())};
  DashboardPage* page = openHomeTab();
  QString id;
  ASSERT_NO_FATAL_FAILURE(recordVisit(page, &id));

  DashboardRecentCard* recent = page->home()->recentCard();
  ASSERT_TRUE(spinUntil([&] {
    const QList<LocalRecordingJob> jobs = pipeline->jobs.value();
    return jobs.size() == 1 && jobs[0].status == LocalJobStatus::done && recent->shownJobIds() == QStringList{id};
  }, 60000));
  EXPECT_EQ(pipeline->jobs.value()[0].summary, QStringLiteral("Karies 16."));
  const QList<KvStateChip*> chips = recent->rows()[0]->findChildren<KvStateChip*>();
  ASSERT_EQ(chips.size(), 1);
  EXPECT_EQ(chips[0]->props().label, QStringLiteral("Summarized"));
  EXPECT_FALSE(page->controller()->isRecording());
  shoot(QStringLiteral("4-summarized"));
}

TEST_F(DashboardEndToEndTest, AVisitRecordedOnHomeShowsInTheRecordingsTabAndItsOnDevicePane) {
  fakes.dayPatients = {bookedPatient(QStringLiteral("p1"), QStringLiteral("Anna"), QStringLiteral("11:00"), now.date())};
  DashboardPage* home = openHomeTab();
  QString id;
  ASSERT_NO_FATAL_FAILURE(recordVisit(home, &id));
  ASSERT_TRUE(spinUntil([&] {
    const QList<LocalRecordingJob> jobs = pipeline->jobs.value();
    return jobs.size() == 1 && jobs[0].status == LocalJobStatus::done;
  }, 60000));

  RecordingsPage* page = openRecordingsTab(home);
  const QString rowId = QStringLiteral("job:") + id;
  RecordingsMasterRowTile* tile = nullptr;
  const auto findTile = [&] {
    tile = nullptr;
    if (!page->view() || page->isLoading()) return false;
    for (RecordingsMasterRowTile* t : page->view()->tiles()) {
      if (t->rowId() == rowId) tile = t;
    }
    // On screen once the list has laid it out.
    return tile && tile->isVisible() && !tile->visibleRegion().isEmpty();
  };
  // Listed once the page has loaded and has had its refresh after the new recording.
  ASSERT_TRUE(spinUntil([&] { return !RecordingState::hasRecentlyRecorded() && !page->isRefreshing() && findTile(); }));
  EXPECT_EQ(tile->title()->text(), QStringLiteral("Anna Berg"));
  ASSERT_TRUE(tile->meta());
  // The test's clock stands still: the visit lasted no whole second, so no duration is shown.
  EXPECT_EQ(tile->meta()->text(), QStringLiteral("Mon 2 Mar · 09:00"));
  EXPECT_EQ(tile->chip()->state(), RecordingsMasterState::summarized);
  shoot(QStringLiteral("5-recordings"));

  // Choosing the row opens the on-device pane of the job, with its note.
  QTest::mouseClick(tile, Qt::LeftButton);
  LocalRecordingDetailPane* pane = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    pane = qobject_cast<LocalRecordingDetailPane*>(page->view()->detail());
    return page->view()->chosenId() == rowId && pane && pane->isVisible() && pane->noteLabel() &&
           pane->noteLabel()->isVisible();
  }));
  EXPECT_EQ(pane->jobId(), id);
  EXPECT_EQ(pane->body(), LocalRecordingDetailPane::Body::summary);
  EXPECT_EQ(pane->noteLabel()->property("plainText").toString(), QStringLiteral("Karies 16."));
  ASSERT_TRUE(findTile());
  EXPECT_TRUE(tile->isSelected());
  shoot(QStringLiteral("6-recordings-pane"));

  // The page's reads run on the storage fake: it goes once they are over.
  ASSERT_TRUE(spinUntil([&] { return !page->poller().isBusy() && !page->isLoading() && !page->isRefreshing(); }));
  delete page;
}

TEST_F(DashboardEndToEndTest, AMicrophoneThatOpensLateAndRefusesShowsTheFailedStart) {
  fakes.dayPatients = {bookedPatient(QStringLiteral("p1"), QStringLiteral("Anna"), QStringLiteral("11:00"), now.date())};
  DashboardPage* page = openHomeTab();
  fakes.signIn();
  ASSERT_TRUE(spinUntil([&] { return page->controller()->selectedPatient().has_value(); }));
  // Taken after the sign-in, which may lay the tab out anew (a new card).
  DashboardRecorderCard* card = page->home()->recorderCard();
  mic->opensAtOnce = false;

  QTest::mouseClick(card->micButton(), Qt::LeftButton, {}, card->micButton()->rect().center());
  KvModalPage* notice = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (notice = KvModalPage::find(window.get())) != nullptr; }));
  notice->card()->findChildren<KvButton*>()[0]->props().onPressed();
  // The device answers only once the recording service waits for it, and then refuses.
  ASSERT_TRUE(spinUntil([&] { return mic->listens == 1; }));
  mic->refuse(QStringLiteral("the input device did not open"));

  ASSERT_TRUE(spinUntil([&] {
    return messenger->currentText() == QStringLiteral("Could not start recording: The microphone did not open: "
                                                      "the input device did not open");
  }));
  EXPECT_FALSE(page->controller()->isRecording());
  EXPECT_FALSE(page->controller()->isStarting());
  EXPECT_FALSE(recorder->isActive());
  EXPECT_FALSE(RecordingState::isRecording());
  EXPECT_TRUE(QDir(harness.documents.path()).entryList({QStringLiteral("anon_*.wav")}).isEmpty());
  EXPECT_TRUE(harness.stored().isEmpty());
}

// The input device fails in the middle of the visit: the recording ends at once with what was
// heard as its job, and the tab says why instead of showing a recording that hears nothing.
TEST_F(DashboardEndToEndTest, AMicrophoneFailingDuringTheVisitEndsTheRecordingWithWhatWasHeard) {
  fakes.dayPatients = {bookedPatient(QStringLiteral("p1"), QStringLiteral("Anna"), QStringLiteral("11:00"), now.date())};
  DashboardPage* page = openHomeTab();
  fakes.signIn();
  ASSERT_TRUE(spinUntil([&] { return page->controller()->selectedPatient().has_value(); }));
  // Taken after the sign-in, which may lay the tab out anew (a new card).
  DashboardRecorderCard* card = page->home()->recorderCard();
  QTest::mouseClick(card->micButton(), Qt::LeftButton, {}, card->micButton()->rect().center());
  KvModalPage* notice = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (notice = KvModalPage::find(window.get())) != nullptr; }));
  notice->card()->findChildren<KvButton*>()[0]->props().onPressed();
  ASSERT_TRUE(spinUntil([&] { return recorder->isActive() && page->controller()->isRecording(); }));

  harness.answer({QStringLiteral("heard"), QString(), QStringLiteral("Karies 16.")});
  const QByteArray visit = offset(silence(0.5) + speech + silence(1.5));
  for (qsizetype at = 0; at < visit.size(); at += 3200) mic->push(visit.mid(at, 3200));
  ASSERT_TRUE(spinUntil([&] { return card->transcript()->text().contains(QStringLiteral("heard")); }, 60000));
  mic->chunks.addError(std::make_exception_ptr(AppException(QStringLiteral("audio input error 2"))));

  ASSERT_TRUE(spinUntil([&] {
    return messenger->currentText() ==
           QStringLiteral("The recording stopped: audio input error 2. What was recorded so far is kept.");
  }));
  // The stop the failure made runs on to the note, as a stop by hand does.
  ASSERT_TRUE(spinUntil([&] {
    const QList<LocalRecordingJob> jobs = pipeline->jobs.value();
    return jobs.size() == 1 && jobs[0].status == LocalJobStatus::done;
  }, 60000));
  EXPECT_TRUE(pipeline->jobs.value()[0].rawTranscript.startsWith(QStringLiteral("heard")));
  EXPECT_FALSE(recorder->isActive());
  EXPECT_FALSE(page->controller()->isRecording());
  EXPECT_FALSE(RecordingState::isRecording());
}

}  // namespace

}  // namespace dashboard_end_to_end_test
