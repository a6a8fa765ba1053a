// The visit recording on the device: a scripted microphone fed with espeak-ng speech, the real
// voice-activity detector, a scripted Whisper, a scripted voice profile, and either a stand-in
// pipeline or the real pipeline service.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QRegularExpression>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <deque>
#include <sys/stat.h>

#include "base/errors/app_exception.h"
#include "base/time/app_clock.h"
#include "jobs/local_pipeline.h"
#include "jobs/local_pipeline_preferences_repo.h"
#include "jobs/local_pipeline_service.h"
#include "jobs/local_recording_service.h"
#include "platform/speech/sherpa_onnx_library.h"
#include "platform/speech/voice_activity_detector.h"
#include "recording/fake_microphone.h"
#include "recording/recording_draft.h"
#include "recording/recording_state.h"
#include "recording/vad_test_audio.h"
#include "support/async_test.h"
#include "cloud/auth/cloud_auth.h"
#include "support/fake_timers.h"
#include "support/identity_harness.h"
#include "support/local_pipeline_harness.h"
#include "support/log_capture.h"
#include "support/test_paths.h"
#include "base/files/data_folder_lock.h"
#include "jobs/training_upload_service.h"
#include "recordings/recordings_master_rows.h"
#include "recordings/views/recordings_state_chip.h"
#include "shell/dashboard_rules.h"
#include "ui/l10n/app_localizations.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace local_recording_service_test {

using namespace vad_test;
using namespace std::chrono_literals;

namespace {

const WhisperModel kModel = *WhisperModelRegistry::tryById(QStringLiteral("kb-whisper-small-int8"));

// The pipeline as the recorder sees it. A running drain makes a start wait, at most 45 s on the
// fake clock; `enqueue` keeps the fields and, as the store's write would, removes the recording's
// draft and its audio unless the job keeps it, or fails when told to and leaves them.
struct ScriptedPipeline final : LocalPipeline {
  FakeTimers* timers = nullptr;
  std::shared_ptr<QPromise<void>> drain;  // set while "processing"
  QList<LocalJobFields> enqueued;
  QList<std::optional<QDateTime>> bookings;
  bool enqueueFails = false;
  std::optional<QString> account = QStringLiteral("uidAnna");

  std::optional<QString> recordingAccount() const override { return account; }
  Subscription watchRecordingAccount(std::function<void()>) override { return {}; }

  Task<void> interruptForRecording() override {
    if (!drain) co_return;
    auto settled = std::make_shared<QPromise<void>>();
    settled->start();
    auto finish = [settled] {
      if (!settled->future().isFinished()) settled->finish();
    };
    const auto timeout = timers->factory()(kInterruptTimeout, finish);
    drain->future().then([finish] { finish(); });
    co_await settled->future();
  }
  Task<LocalRecordingJob> enqueue(LocalJobFields fields, std::optional<QString> recordedAudio) override {
    recordedFiles.append(recordedAudio);
    if (enqueueFails) throw JobNotStoredError(QStringLiteral("job-x"), QStringLiteral("store unavailable"));
    enqueued.append(fields);
    if (recordedAudio) {
      QFile::remove(RecordingDraft::pathForAudio(*recordedAudio));
      if (fields.audioPath != recordedAudio) QFile::remove(*recordedAudio);
    }
    co_return newJob(std::move(fields));
  }
  QList<std::optional<QString>> recordedFiles;
  bool maybeStartAfterRecording(std::optional<QDateTime> nextBookingStart) override {
    bookings.append(nextBookingStart);
    return !defersFor(nextBookingStart, AppClock::now());
  }
};

// A microphone that allows recording but cannot start its stream (the WAV file is already open).
struct NoInputMicrophone final : FakeMicrophone {
  using FakeMicrophone::FakeMicrophone;
  Stream<QByteArray> startStream(const RecordConfig&) override { throw AppException(QStringLiteral("no input device")); }
};

const QByteArray& spoken(int which) {
  static const QByteArray first = spokenPcm(QStringLiteral("Tooth twelve has a mesial caries."));
  static const QByteArray second = spokenPcm(QStringLiteral("Does it hurt when I drink something cold?"));
  return which == 0 ? first : second;
}

// The PCM with a small constant added, so no sample of speech reads as exact silence.
QByteArray offset(QByteArray pcm) {
  for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
    qToLittleEndian<qint16>(qint16(qBound(-32768, qFromLittleEndian<qint16>(pcm.constData() + i) + 3, 32767)),
                            pcm.data() + i);
  }
  return pcm;
}

template <typename T>
struct Pending {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
};
template <typename T>
Task<void> runInto(Task<T> task, std::shared_ptr<Pending<T>> out) {
  try {
    out->value.emplace(co_await std::move(task));
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}
struct Done {};
Task<Done> asDone(Task<void> task) {
  co_await std::move(task);
  co_return Done{};
}
template <typename T>
std::shared_ptr<Pending<T>> launchTask(Task<T> task) {
  auto out = std::make_shared<Pending<T>>();
  detach(runInto(std::move(task), out), "test");
  return out;
}

class LocalRecordingServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (spoken(0).isEmpty() || spoken(1).isEmpty()) GTEST_SKIP() << "espeak-ng or sox is missing";
    ASSERT_TRUE(documents.isValid());
    AppClock::setNowForTesting([this] { return base.addMSecs(nowMs); });
    pipeline.timers = &pipelineTimers;
    writeRam(16384);
  }
  void TearDown() override {
    service.reset();
    AppClock::setNowForTesting({});
    RecordingState::setRecording(false);
  }

  void writeRam(int mb) {
    QFile f(documents.filePath(QStringLiteral("meminfo")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("MemTotal:       %1 kB\n").arg(qint64(mb) * 1024).toUtf8());
  }

  LocalRecordingService& make() {
    const QString folder = documents.path();
    LocalRecordingService::Services s;
    s.pipeline = pipelineUnderTest;
    s.syncCorrections = [this] { ++syncs; };
    s.resolveModel = [this]() -> Task<WhisperModel> {
      ++modelAsks;
      if (modelGate) {
        QFuture<void> open = modelGate->future();
        co_await open;
      }
      if (modelFails) throw AppException(QStringLiteral("no model"));
      co_return kModel;
    };
    s.speakerId = {
        .ensureLoaded = [this]() -> Task<std::optional<VoiceProfile>> {
          if (!hasProfile) co_return std::nullopt;
          VoiceProfile p;
          p.embedding = {1, 0, 0};
          co_return p;
        },
        .isModelDownloaded = [this]() -> Task<bool> { co_return speakerModel; },
        .acquireEmbedder = [this]() -> Task<void> {
          ++holders;
          co_return;
        },
        .releaseEmbedder = [this]() -> Task<void> {
          --holders;
          co_return;
        },
        .effectiveThreshold = []() -> Task<double> { co_return 0.5; },
        .computeEmbedding = [this](std::vector<float>) -> Task<std::optional<SpeakerTagger::Embedding>> {
          SpeakerTagger::Embedding next = voices.front();
          if (voices.size() > 1) voices.pop_front();
          co_return next;
        },
        .activeModelId = [] { return QStringLiteral("spk-model"); },
        .embeddingDim = [this] { return modelDim; },
    };
    s.deviceCapabilities = std::make_shared<DeviceCapabilitiesRepo>(DeviceHostPlatform::linux, nullptr,
                                                                    documents.filePath(QStringLiteral("meminfo")));
    s.uploads.documents = [this, folder]() -> Task<QString> {
      if (documentsFail) throw AppException(QStringLiteral("no documents folder"));
      co_return folder;
    };
    s.recognizerServices = [this, folder] {
      StreamingRecognizer::Services r;
      r.recognize = [this](std::vector<float> samples, QString, WhisperModel) { return recognize(std::move(samples)); };
      r.vadModels = VadModelRepo([folder]() -> Task<QString> { co_return folder; }, VadModelRepo::assetPath());
      r.detectors = [this](const VadSettings& settings, const QString& path) -> std::unique_ptr<VoiceActivityDetector> {
        if (detectorFails) throw AppException(QStringLiteral("detector refused"));
        static SherpaOnnxLibrary shipped(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
        return SherpaVoiceActivityDetector::create(shipped, settings, path, VadModelRepo::kModelBytes);
      };
      r.timers = recognizerTimers.factory();
      r.correct = [](const QString& t) { return t; };
      return r;
    };
    s.labelFor = [](int speaker) { return QStringLiteral("S%1").arg(speaker); };
    s.microphone = [this]() -> std::unique_ptr<MicrophoneRecorder> {
      if (streamFails) return std::make_unique<NoInputMicrophone>(mic);
      return std::make_unique<FakeMicrophone>(mic);
    };
    s.disposeWhisper = [this]() -> Task<void> {
      ++whisperDisposals;
      co_return;
    };
    s.timers = serviceTimers.factory();
    s.retainAudioForTraining = retain;
    service = std::make_unique<LocalRecordingService>(std::move(s));
    return *service;
  }

  // Each new piece of audio is heard as the next text of the script; audio heard before, alone or
  // joined with other such pieces, gives the same texts again. A held reply waits for the test.
  Task<std::optional<QString>> recognize(std::vector<float> samples) {
    // A damaged model or a dead worker: every request fails.
    if (recognitionFails) throw AppException(QStringLiteral("the speech model could not be loaded"));
    if (holdRecognition) {
      auto reply = std::make_shared<QPromise<void>>();
      reply->start();
      heldReplies.push_back(reply);
      co_await reply->future();
      ++releasedReplies;
    }
    if (const auto known = textOf(samples)) co_return known;
    const QString text = script.at(std::min(heard.size(), script.size() - 1));
    heard.emplace_back(samples, text);
    co_return text;
  }
  std::optional<QString> textOf(const std::vector<float>& samples) const {
    QStringList parts;
    size_t at = 0;
    while (at < samples.size()) {
      const auto piece = std::find_if(heard.begin(), heard.end(), [&](const auto& h) {
        return h.first.size() <= samples.size() - at && std::equal(h.first.begin(), h.first.end(), samples.begin() + qsizetype(at));
      });
      if (piece == heard.end()) return std::nullopt;
      parts << piece->second;
      at += piece->first.size();
    }
    return parts.join(QLatin1Char(' '));
  }

  void speak(const QByteArray& pcm) {
    for (qsizetype at = 0; at < pcm.size(); at += 3200) mic->push(pcm.mid(at, 3200));
  }
  QByteArray visit() const { return offset(silence(1.0) + spoken(0) + silence(1.5) + spoken(1) + silence(0.3)); }

  QStringList wavFiles() const {
    return QDir(documents.path()).entryList({QStringLiteral("anon_*.wav")}, QDir::Files);
  }

  QTemporaryDir documents;
  QDateTime base = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
  qint64 nowMs = 0;
  ScriptedPipeline pipeline;
  LocalPipeline* pipelineUnderTest = &pipeline;
  FakeTimers pipelineTimers;
  FakeTimers recognizerTimers;
  FakeTimers serviceTimers;
  std::shared_ptr<FakeMicrophoneState> mic = std::make_shared<FakeMicrophoneState>();
  std::deque<SpeakerTagger::Embedding> voices = {{1, 0, 0}, {0, 1, 0}};
  bool hasProfile = true;
  bool speakerModel = true;
  qint64 modelDim = 3;  // the profile's vectors have 3 values
  bool modelFails = false;
  bool documentsFail = false;
  bool detectorFails = false;
  bool streamFails = false;
  bool holdRecognition = false;
  bool recognitionFails = false;
  // The training capture's answer at the stop; empty: the product's (switched off in this build).
  std::function<bool(const std::optional<QString>&, const std::optional<QString>&)> retain;
  // While set, a start waits at its model until the test finishes it.
  std::shared_ptr<QPromise<void>> modelGate;
  int modelAsks = 0;
  std::vector<std::shared_ptr<QPromise<void>>> heldReplies;
  size_t releasedReplies = 0;  // held replies that went on after their release
  std::vector<QString> script = {QStringLiteral("16 karies."), QStringLiteral("24 karies.")};
  std::vector<std::pair<std::vector<float>, QString>> heard;
  int syncs = 0;
  int holders = 0;
  int whisperDisposals = 0;
  std::unique_ptr<LocalRecordingService> service;
};

Patient anna() {
  Patient p;
  p.firstName = QStringLiteral("Anna");
  p.lastName = QStringLiteral("Berg");
  p.personalId = QStringLiteral("19800101-1234");
  return p;
}

}  // namespace

TEST_F(LocalRecordingServiceTest, AStopWithoutARecordingChangesNothing) {
  auto& s = make();
  const LocalStopResult r = runTask(s.stop(base.addSecs(60)));
  EXPECT_FALSE(r.job);
  EXPECT_FALSE(r.processingStarted);
  EXPECT_TRUE(pipeline.enqueued.isEmpty());
  EXPECT_TRUE(pipeline.bookings.isEmpty());
  EXPECT_EQ(whisperDisposals, 0);
}

// A visit of the dentist and the patient, paused for 30 s before the stop: the job's fields, the
// dentist filter of its marks, the workers ended and the audio gone.
TEST_F(LocalRecordingServiceTest, AStoppedVisitBecomesAJobWithTheDentistsMarksAndNoAudio) {
  auto& s = make();
  runTask(s.start(QStringLiteral("sv"), anna()));
  ASSERT_TRUE(s.isActive());
  EXPECT_TRUE(RecordingState::isRecording());
  EXPECT_FALSE(LocalRecordingService::recorderBusy());
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(holders, 1);
  ASSERT_EQ(wavFiles().size(), 1);
  EXPECT_TRUE(wavFiles().first().contains(QRegularExpression(QStringLiteral("^anon_[0-9a-f-]{36}\\.wav$"))));

  speak(visit());
  ASSERT_TRUE(spinUntil([&] { return !s.liveText.value().isEmpty(); }));
  nowMs = 20'500;
  runTask(s.pause());
  EXPECT_TRUE(s.isPaused());
  nowMs = 50'500;
  EXPECT_EQ(s.elapsed(), 20'500ms);
  const LocalStopResult r = runTask(s.stop());

  EXPECT_FALSE(s.isActive());
  EXPECT_FALSE(s.isPaused());
  EXPECT_FALSE(RecordingState::isRecording());
  EXPECT_FALSE(LocalRecordingService::recorderBusy());
  EXPECT_TRUE(mic->calls.contains(QStringLiteral("stop")));
  EXPECT_TRUE(wavFiles().isEmpty());
  EXPECT_EQ(holders, 0);
  EXPECT_TRUE(spinUntil([&] { return whisperDisposals == 1; }));
  ASSERT_TRUE(r.job);
  EXPECT_TRUE(r.processingStarted);
  ASSERT_EQ(pipeline.enqueued.size(), 1);
  const LocalJobFields& job = pipeline.enqueued.first();
  EXPECT_EQ(job.rawTranscript, QStringLiteral("16 karies. 24 karies."));
  EXPECT_EQ(s.liveText.value(), job.rawTranscript);
  EXPECT_EQ(job.languageTag, QStringLiteral("sv"));
  EXPECT_EQ(job.asrModelId, kModel.id);
  EXPECT_EQ(job.durationSec, 50) << "pauses count, the fraction is cut off";
  EXPECT_EQ(job.patientName, QStringLiteral("Anna Berg"));
  EXPECT_EQ(job.patientSsn, QStringLiteral("19800101-1234"));
  ASSERT_TRUE(job.turns);
  ASSERT_EQ(job.turns->size(), 2);
  EXPECT_EQ(job.turns->at(0).speaker, 0);
  EXPECT_EQ(job.turns->at(1).speaker, 1);
  EXPECT_EQ(job.speakerModelId, QStringLiteral("spk-model"));
  ASSERT_TRUE(job.asrSegments);
  EXPECT_EQ(job.asrSegments->size(), 2);
  EXPECT_FALSE(job.audioPath);
  ASSERT_EQ(job.odontogramMarks.size(), 1) << "the patient's 24 is not the dentist's finding";
  EXPECT_EQ(job.odontogramMarks.first().fdi, 16);
}

// Without a tagger every segment is unknown: no turns, no speaker model, every mark kept; the
// transcript is whole.
TEST_F(LocalRecordingServiceTest, WithoutAProfileTheSpeakerModelOrEnoughMemoryNoSpeakersAreToldApart) {
  struct Case {
    const char* why;
    bool profile;
    bool model;
    int ramMb;
    qint64 modelDim = 3;
  };
  for (const Case c : {Case{"no profile", false, true, 16384}, Case{"no speaker model", true, false, 16384},
                       Case{"4095 MB", true, true, 4095},
                       Case{"a profile of another model's length", true, true, 16384, 192}}) {
    SCOPED_TRACE(c.why);
    hasProfile = c.profile;
    speakerModel = c.model;
    modelDim = c.modelDim;
    writeRam(c.ramMb);
    pipeline.enqueued.clear();
    auto& s = make();
    runTask(s.start(QString(), std::nullopt));
    EXPECT_EQ(holders, 0);
    speak(visit());
    const LocalStopResult r = runTask(s.stop());
    ASSERT_EQ(pipeline.enqueued.size(), 1);
    const LocalJobFields& job = pipeline.enqueued.first();
    EXPECT_FALSE(job.turns);
    EXPECT_FALSE(job.speakerModelId);
    EXPECT_EQ(job.odontogramMarks.size(), 2);
    EXPECT_EQ(job.patientName, QString());
    EXPECT_EQ(job.patientSsn, QString());
  }
}

// Two seconds of silence: nothing recognised, but the audio is the visit. It becomes a job with no
// words that keeps the file; nothing is processed.
TEST_F(LocalRecordingServiceTest, NothingRecognisedKeepsTheAudioAsAJobWithNoWords) {
  auto& s = make();
  runTask(s.start(QStringLiteral("sv"), anna()));
  const QString wav = documents.filePath(wavFiles().value(0));
  speak(silence(2.0));
  const LocalStopResult r = runTask(s.stop());
  ASSERT_TRUE(r.job);
  EXPECT_EQ(r.job->status, LocalJobStatus::noWords);
  EXPECT_FALSE(r.processingStarted);
  ASSERT_EQ(pipeline.enqueued.size(), 1);
  EXPECT_EQ(pipeline.enqueued[0].rawTranscript, QString());
  EXPECT_EQ(pipeline.enqueued[0].audioPath, wav);
  EXPECT_EQ(pipeline.enqueued[0].patientName, QStringLiteral("Anna Berg"));
  EXPECT_TRUE(pipeline.bookings.isEmpty()) << "nothing to process";
  EXPECT_EQ(wavFiles(), QStringList{QFileInfo(wav).fileName()});
  EXPECT_GE(QFileInfo(wav).size(), 44 + 2 * 32000) << "the audio with its patched header";
  EXPECT_FALSE(QFile::exists(RecordingDraft::pathForAudio(wav)));
  EXPECT_EQ(s.liveText.value(), QString());
}

TEST_F(LocalRecordingServiceTest, ANextBookingWithinFifteenMinutesDefersProcessing) {
  struct Case {
    const char* why;
    std::optional<qint64> bookingInSec;
    bool started;
  };
  hasProfile = false;
  for (const Case c : {Case{"10 minutes ahead", 600, false}, Case{"16 minutes ahead", 960, true},
                       Case{"recorder pill, no booking", std::nullopt, true}}) {
    SCOPED_TRACE(c.why);
    auto& s = make();
    runTask(s.start(QStringLiteral("sv"), std::nullopt));
    speak(offset(silence(0.5) + spoken(0) + silence(0.5)));
    std::optional<QDateTime> booking;
    if (c.bookingInSec) booking = AppClock::now().addSecs(*c.bookingInSec);
    const LocalStopResult r = runTask(s.stop(booking));
    ASSERT_TRUE(r.job);
    EXPECT_EQ(r.processingStarted, c.started);
  }
}

// Whatever step of a start fails, the service is idle again with nothing held and no file left.
TEST_F(LocalRecordingServiceTest, AFailedStartReleasesEverythingAndStaysIdle) {
  struct Case {
    const char* why;
    std::function<void()> arrange;
    QString error;
  };
  const std::vector<Case> cases = {
      {"microphone refused", [this] { mic->permission = false; }, QStringLiteral("Microphone permission denied")},
      {"model resolution", [this] { modelFails = true; }, QStringLiteral("no model")},
      {"documents folder", [this] { documentsFail = true; }, QStringLiteral("no documents folder")},
      {"recognizer init", [this] { detectorFails = true; }, QString()},
      {"recorder fails after opening its file", [this] { streamFails = true; }, QStringLiteral("no input device")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    mic = std::make_shared<FakeMicrophoneState>();
    modelFails = documentsFail = detectorFails = streamFails = false;
    c.arrange();
    auto& s = make();
    auto started = launchTask(asDone(s.start(QStringLiteral("sv"), anna())));
    ASSERT_TRUE(spinUntil([&] { return started->done; }));
    ASSERT_TRUE(started->error);
    if (!c.error.isEmpty()) {
      EXPECT_EQ(describeError(started->error), c.error);
    }
    EXPECT_FALSE(s.isActive());
    EXPECT_FALSE(RecordingState::isRecording());
    EXPECT_FALSE(LocalRecordingService::recorderBusy());
    EXPECT_FALSE(s.pcmStream());
    EXPECT_EQ(holders, 0);
    EXPECT_TRUE(wavFiles().isEmpty());
  }
}

TEST_F(LocalRecordingServiceTest, AStartDuringProcessingWaitsForTheJobAtMost45Seconds) {
  hasProfile = false;
  auto& s = make();
  for (const bool drainEnds : {true, false}) {
    SCOPED_TRACE(drainEnds ? "the job stops" : "the job overruns");
    pipeline.drain = std::make_shared<QPromise<void>>();
    pipeline.drain->start();
    auto started = launchTask(asDone(s.start(QStringLiteral("sv"), std::nullopt)));
    pipelineTimers.advance(44s);
    EXPECT_TRUE(holdsFor(50, [&] { return !started->done && !LocalRecordingService::recorderBusy(); }));
    if (drainEnds) {
      pipeline.drain->finish();
    } else {
      pipelineTimers.advance(1s);
    }
    ASSERT_TRUE(spinUntil([&] { return started->done; }));
    EXPECT_FALSE(started->error);
    EXPECT_TRUE(s.isActive());
    runTask(s.stop());
    pipeline.drain.reset();
  }
}

// A finalize that hangs falls back after 90 s to the text shown so far; meanwhile a new recording
// starts and keeps its own live text.
TEST_F(LocalRecordingServiceTest, AHungFinalizeFallsBackToTheShownTextWithoutTouchingTheNextRecording) {
  hasProfile = false;
  auto& s = make();
  runTask(s.start(QStringLiteral("sv"), std::nullopt));
  speak(offset(silence(0.5) + spoken(0) + silence(1.5)));
  ASSERT_TRUE(spinUntil([&] { return s.liveText.value() == QStringLiteral("16 karies."); }));

  // The second utterance is still in the detector when the stop comes; its decode never answers.
  holdRecognition = true;
  speak(offset(spoken(1)));
  auto stopped = launchTask(s.stop());
  ASSERT_TRUE(spinUntil([&] { return LocalRecordingService::recorderBusy(); }));
  EXPECT_FALSE(s.isActive());

  holdRecognition = false;
  runTask(s.start(QStringLiteral("sv"), std::nullopt));
  ASSERT_TRUE(s.isActive());
  s.liveText.set(QStringLiteral("new visit"));

  serviceTimers.advance(89s);
  EXPECT_TRUE(holdsFor(50, [&] { return !stopped->done; }));
  serviceTimers.advance(1s);
  ASSERT_TRUE(spinUntil([&] { return stopped->done; }));
  ASSERT_FALSE(stopped->error);
  ASSERT_TRUE(stopped->value->job);
  EXPECT_EQ(pipeline.enqueued.last().rawTranscript, QStringLiteral("16 karies."));
  EXPECT_EQ(s.liveText.value(), QStringLiteral("new visit"));
  EXPECT_TRUE(s.isActive());
  for (const auto& reply : heldReplies) reply->finish();
  // A released reply goes on in this fixture: it must be done before the fixture goes.
  ASSERT_TRUE(spinUntil([&] { return releasedReplies == heldReplies.size(); }));
  runTask(s.stop());
}

// The previous stop ends while the next start is still under way: the shared recognition worker
// and the busy mark stay with the new recording, whose stop ends the worker.
TEST_F(LocalRecordingServiceTest, AStopEndingDuringTheNextStartLeavesItTheWorkerAndTheBusyMark) {
  hasProfile = false;
  auto& s = make();
  runTask(s.start(QStringLiteral("sv"), std::nullopt));
  speak(offset(silence(0.5) + spoken(0) + silence(1.5)));
  ASSERT_TRUE(spinUntil([&] { return s.liveText.value() == QStringLiteral("16 karies."); }));
  holdRecognition = true;
  speak(offset(spoken(1)));
  auto stopped = launchTask(s.stop());
  ASSERT_TRUE(spinUntil([&] { return LocalRecordingService::recorderBusy() && !s.isActive(); }));

  holdRecognition = false;
  modelGate = std::make_shared<QPromise<void>>();
  modelGate->start();
  auto started = launchTask(asDone(s.start(QStringLiteral("sv"), std::nullopt)));
  ASSERT_TRUE(spinUntil([&] { return modelAsks == 2; }));
  serviceTimers.advance(90s);
  ASSERT_TRUE(spinUntil([&] { return stopped->done; }));
  EXPECT_TRUE(LocalRecordingService::recorderBusy()) << "the next start still runs";
  EXPECT_EQ(whisperDisposals, 0);

  modelGate->finish();
  ASSERT_TRUE(spinUntil([&] { return started->done; }));
  ASSERT_FALSE(started->error);
  EXPECT_FALSE(LocalRecordingService::recorderBusy());
  EXPECT_EQ(whisperDisposals, 0);
  for (const auto& reply : heldReplies) reply->finish();
  ASSERT_TRUE(spinUntil([&] { return releasedReplies == heldReplies.size(); }));
  speak(offset(silence(0.5) + spoken(1) + silence(1.5)));
  ASSERT_TRUE(spinUntil([&] { return s.liveText.value() == QStringLiteral("24 karies."); }));
  const LocalStopResult second = runTask(s.stop());
  ASSERT_TRUE(second.job);
  EXPECT_EQ(pipeline.enqueued.last().rawTranscript, QStringLiteral("24 karies."));
  EXPECT_EQ(whisperDisposals, 1);
}

// The store did not take the job: the failure reaches the caller and the audio and the draft, with
// the final words in it, stay for the next start to take up.
TEST_F(LocalRecordingServiceTest, AFailedEnqueueReachesTheCallerAndKeepsTheAudioAndTheDraft) {
  hasProfile = false;
  pipeline.enqueueFails = true;
  auto& s = make();
  runTask(s.start(QStringLiteral("sv"), std::nullopt));
  const QString wav = documents.filePath(wavFiles().value(0));
  speak(offset(silence(0.5) + spoken(0) + silence(0.5)));
  auto stopped = launchTask(s.stop());
  ASSERT_TRUE(spinUntil([&] { return stopped->done; }));
  ASSERT_TRUE(stopped->error);
  EXPECT_EQ(describeError(stopped->error), QStringLiteral("The visit could not be saved: store unavailable"));
  EXPECT_EQ(pipeline.recordedFiles, (QList<std::optional<QString>>{wav}));
  EXPECT_EQ(wavFiles(), QStringList{QFileInfo(wav).fileName()});
  ASSERT_TRUE(RecordingDraft::readFor(wav));
  EXPECT_EQ(RecordingDraft::readFor(wav)->transcript, QStringLiteral("16 karies."));
  EXPECT_FALSE(LocalRecordingService::ownsRecordingFile(wav)) << "the next load may take it up";
  EXPECT_EQ(s.liveText.value(), QStringLiteral("16 karies."));
  EXPECT_TRUE(spinUntil([&] { return whisperDisposals == 1; }));
  EXPECT_TRUE(pipeline.bookings.isEmpty());
}

// The application started a second time, as a real process, for the user whose visit is being
// recorded: it says that it runs already and touches nothing of the recording; the recording goes
// on and becomes its job.
TEST_F(LocalRecordingServiceTest, ASecondStartOfTheApplicationLeavesTheRunningRecordingAlone) {
  hasProfile = false;
  // As the product's start does before anything else.
  ASSERT_EQ(data_folder_lock::claim(documents.path()), data_folder_lock::Claim::held);
  auto& s = make();
  runTask(s.start(QStringLiteral("sv"), anna()));
  const QString wav = documents.filePath(wavFiles().value(0));
  const QString draftPath = RecordingDraft::pathForAudio(wav);
  speak(offset(silence(0.5) + spoken(0) + silence(0.5)));
  ASSERT_TRUE(tickUntil(serviceTimers, LocalRecordingService::kDraftInterval, [&] {
    const std::optional<RecordingDraft> draft = RecordingDraft::readFor(wav);
    return draft && !draft->transcript.isEmpty();
  }));
  const auto bytesOf = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray draftBefore = bytesOf(draftPath);
  const qint64 audioBefore = QFileInfo(wav).size();

  // The second process's documents folder is the one being recorded into.
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  ASSERT_TRUE(QFile::link(documents.path(), home.filePath(QStringLiteral("Documents"))));
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(home.path());
  QByteArray said;
  second.start(QStringLiteral(DR_BIN_DIR "/notara"), QStringList{});
  ASSERT_TRUE(second.waitForStarted());
  const bool refused = spinUntil(
      [&] {
        said += second.readAllStandardError();
        return said.contains("already runs for this user") || second.state() == QProcess::NotRunning;
      },
      60000);
  said += second.readAllStandardError();
  const bool stillRunning = second.state() != QProcess::NotRunning;
  if (stillRunning) {
    second.kill();
    second.waitForFinished();
  }
  ASSERT_TRUE(refused);
  EXPECT_TRUE(said.contains("already runs for this user")) << said.toStdString();
  EXPECT_TRUE(stillRunning) << "it shows that it runs already until the user closes it";

  EXPECT_TRUE(s.isActive());
  EXPECT_TRUE(QFile::exists(wav));
  EXPECT_GE(QFileInfo(wav).size(), audioBefore);
  EXPECT_EQ(bytesOf(draftPath), draftBefore);
  EXPECT_TRUE(data_folder_lock::isHeld(documents.path()));
  EXPECT_FALSE(QFile::exists(documents.filePath(LocalPipelinePreferencesRepo::kFileName)))
      << "no job store written over the folder";

  speak(offset(spoken(1) + silence(0.5)));
  const LocalStopResult r = runTask(s.stop(AppClock::now().addSecs(600)));
  data_folder_lock::release(documents.path());
  ASSERT_TRUE(r.job);
  EXPECT_TRUE(pipeline.enqueued.last().rawTranscript.startsWith(QStringLiteral("16 karies.")));
}

namespace {

// The same recorder in front of the real pipeline service: the job store in a temporary folder,
// the scripted model runtime, the 45 s interrupt limit on a fake clock.
class LocalRecordingWithPipelineServiceTest : public LocalRecordingServiceTest {
 protected:
  void SetUp() override {
    LocalRecordingServiceTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(harness.documents.isValid());
    real = std::make_unique<LocalPipelineService>(sharedFolderOptions());
    pipelineUnderTest = real.get();
    hasProfile = false;
  }
  void TearDown() override {
    harness.runtime->releaseAnswers();
    if (real) {
      EXPECT_TRUE(spinUntil([&] { return !real->busy.value(); }));
      runTask(real->flush());  // every rewrite of the store has landed
    }
    LocalRecordingServiceTest::TearDown();
    real.reset();
  }

  std::optional<LocalRecordingJob> stored(const QString& id) const {
    for (const LocalRecordingJob& j : storedHere())
      if (j.id == id) return j;
    return std::nullopt;
  }
  // The pipeline over the recorder's documents folder, as in the product: the store beside the
  // recordings, whose files it removes.
  LocalPipelineService::Options sharedFolderOptions() {
    LocalPipelineService::Options o = harness.options();
    o.store = LocalPipelinePreferencesRepo(
        LocalPipelinePreferencesRepo::Options{[folder = documents.path()]() -> Task<QString> { co_return folder; }});
    return o;
  }
  QList<LocalRecordingJob> storedHere() const {
    return LocalPipelinePreferencesRepo::readJobsFromDirectory(documents.path()).value_or(QList<LocalRecordingJob>{});
  }
  std::optional<LocalRecordingJob> listed(const QString& id) const {
    for (const LocalRecordingJob& j : real->jobs.value())
      if (j.id == id) return j;
    return std::nullopt;
  }

  LocalPipelineHarness harness;
  std::unique_ptr<LocalPipelineService> real;
};

}  // namespace

// A stopped visit becomes a queued job in the store, and the note is written at once unless the
// next booking starts within 15 minutes.
TEST_F(LocalRecordingWithPipelineServiceTest, AStoppedVisitIsStoredAndProcessedUnlessTheNextBookingIsNear) {
  struct Case {
    const char* why;
    std::optional<qint64> bookingInSec;
    bool started;
  };
  auto& s = make();
  // The deferred job comes last: a later drain would take it up first.
  for (const Case c : {Case{"20 minutes ahead", 1200, true}, Case{"recorder pill, no booking", std::nullopt, true},
                       Case{"10 minutes ahead", 600, false}}) {
    SCOPED_TRACE(c.why);
    harness.answer({QStringLiteral("16 karies."), QString(), QStringLiteral("Karies 16.")});
    runTask(s.start(QStringLiteral("sv"), anna()));
    speak(offset(silence(0.5) + spoken(0) + silence(0.5)));
    std::optional<QDateTime> booking;
    if (c.bookingInSec) booking = AppClock::now().addSecs(*c.bookingInSec);
    const LocalStopResult r = runTask(s.stop(booking));
    ASSERT_TRUE(r.job);
    EXPECT_EQ(r.processingStarted, c.started);
    const std::optional<LocalRecordingJob> job = stored(r.job->id);
    ASSERT_TRUE(job) << "the job is in the store before the stop returns";
    EXPECT_EQ(job->rawTranscript, QStringLiteral("16 karies."));
    EXPECT_EQ(job->patientName, QStringLiteral("Anna Berg"));
    EXPECT_EQ(job->odontogramMarks.size(), 1);
    if (c.started) {
      ASSERT_TRUE(spinUntil([&] { return listed(r.job->id) && listed(r.job->id)->status == LocalJobStatus::done; }));
      EXPECT_EQ(listed(r.job->id)->summary, QStringLiteral("Karies 16."));
    } else {
      EXPECT_TRUE(holdsFor(50, [&] { return !real->busy.value(); }));
      EXPECT_EQ(listed(r.job->id)->status, LocalJobStatus::queued);
    }
    ASSERT_TRUE(spinUntil([&] { return !real->busy.value(); }));
    harness.runtime->script().answers.clear();
  }
}

// A start while the note of the last visit is being written: the running job is asked to stop and
// the start waits for it, at most 45 s; either way the next recording starts.
TEST_F(LocalRecordingWithPipelineServiceTest, AStartDuringProcessingWaitsForTheJobAtMost45Seconds) {
  auto& s = make();
  for (const bool drainEnds : {true, false}) {
    SCOPED_TRACE(drainEnds ? "the job stops" : "the job overruns");
    harness.runtime->script().answers.clear();
    harness.answer({QStringLiteral("16 karies.")});
    harness.runtime->holdAnswers();
    const int callsBefore = harness.modelCalls();
    runTask(s.start(QStringLiteral("sv"), std::nullopt));
    speak(offset(silence(0.5) + spoken(0) + silence(0.5)));
    const LocalStopResult r = runTask(s.stop());
    ASSERT_TRUE(r.job);
    ASSERT_TRUE(r.processingStarted);
    ASSERT_TRUE(spinUntil([&] { return harness.modelCalls() == callsBefore + 1; }));

    auto started = launchTask(asDone(s.start(QStringLiteral("sv"), std::nullopt)));
    harness.limits.advance(44s);
    EXPECT_TRUE(holdsFor(50, [&] { return !started->done && !s.isActive(); }));
    if (drainEnds) {
      harness.runtime->releaseAnswers();
    } else {
      harness.limits.advance(1s);
    }
    ASSERT_TRUE(spinUntil([&] { return started->done; }));
    EXPECT_FALSE(started->error);
    EXPECT_TRUE(s.isActive());
    if (drainEnds) {
      EXPECT_FALSE(real->busy.value());
      EXPECT_EQ(listed(r.job->id)->status, LocalJobStatus::queued);
      EXPECT_EQ(listed(r.job->id)->correctedTranscript, QStringLiteral("16 karies."));
    } else {
      EXPECT_TRUE(real->busy.value()) << "the old job ends at its next stop check";
      harness.runtime->releaseAnswers();
    }
    ASSERT_TRUE(spinUntil([&] { return !real->busy.value(); }));
    EXPECT_EQ(listed(r.job->id)->status, LocalJobStatus::queued);
    EXPECT_EQ(harness.engine.referenceCount(), 0);
    runTask(s.stop(AppClock::now().addSecs(60)));
  }
}

// What was recognised is written beside the audio while the visit goes on; a kill before the stop
// leaves both, and the next start of the pipeline over that folder makes the visit a queued job
// that keeps the audio (it holds the seconds after the last draft) and removes the draft. Writing
// the note keeps the audio; deleting the job deletes it.
TEST_F(LocalRecordingWithPipelineServiceTest, AVisitCutOffByAKillIsTakenUpAsAJobAtTheNextStart) {
  harness.signInAs(QStringLiteral("uidAnna"));
  auto& s = make();
  runTask(s.start(QStringLiteral("sv"), anna()));
  ASSERT_EQ(wavFiles().size(), 1);
  const QString wav = documents.filePath(wavFiles().first());
  ASSERT_TRUE(RecordingDraft::readFor(wav)) << "the draft is written at the start";
  EXPECT_TRUE(RecordingDraft::readFor(wav)->transcript.isEmpty());
  EXPECT_EQ(RecordingDraft::readFor(wav)->ownerUid, QStringLiteral("uidAnna")) << "the account recording";
  speak(visit());
  ASSERT_TRUE(spinUntil([&] { return !s.liveText.value().isEmpty(); }));
  ASSERT_TRUE(tickUntil(serviceTimers, LocalRecordingService::kDraftInterval, [&] {
    const std::optional<RecordingDraft> draft = RecordingDraft::readFor(wav);
    return draft && !draft->transcript.isEmpty() && draft->transcript == s.liveText.value();
  }));
  const QString heard = RecordingDraft::readFor(wav)->transcript;

  // The process ends without a stop: the recorder closes its file as it stands.
  service.reset();
  RecordingState::setRecording(false);
  ASSERT_TRUE(QFile::exists(wav));
  ASSERT_TRUE(QFile::exists(RecordingDraft::pathForAudio(wav)));

  LocalPipelineService::Options o = harness.options();
  const QString folder = documents.path();
  o.store = LocalPipelinePreferencesRepo(
      LocalPipelinePreferencesRepo::Options{[folder]() -> Task<QString> { co_return folder; }});
  ASSERT_EQ(data_folder_lock::claim(folder), data_folder_lock::Claim::held);
  LocalPipelineService next(o);
  runTask(next.ensureLoaded());
  data_folder_lock::release(folder);
  ASSERT_EQ(next.jobs.value().size(), 1);
  const LocalRecordingJob job = next.jobs.value().first();
  EXPECT_EQ(job.status, LocalJobStatus::queued);
  EXPECT_EQ(job.rawTranscript, heard.trimmed());
  EXPECT_EQ(job.patientName, QStringLiteral("Anna Berg"));
  EXPECT_EQ(job.patientSsn, QStringLiteral("19800101-1234"));
  EXPECT_EQ(job.languageTag, QStringLiteral("sv"));
  EXPECT_EQ(job.asrModelId, kModel.id);
  EXPECT_EQ(job.ownerUid, QStringLiteral("uidAnna"));
  EXPECT_EQ(job.audioPath, wav);
  EXPECT_EQ(job.recordingId, QFileInfo(wav).completeBaseName());
  EXPECT_TRUE(next.keptRecordings.value().isEmpty());
  runTask(next.flush());
  const std::optional<QList<LocalRecordingJob>> stored = LocalPipelinePreferencesRepo::readJobsFromDirectory(folder);
  ASSERT_TRUE(stored && stored->size() == 1);
  EXPECT_EQ(stored->first().id, job.id);
  EXPECT_EQ(stored->first().audioPath, wav);
  EXPECT_TRUE(QFile::exists(wav));
  EXPECT_FALSE(QFile::exists(RecordingDraft::pathForAudio(wav)));

  harness.answer({QStringLiteral("16 karies."), QString(), QStringLiteral("Karies 16.")});
  runTask(next.process(job.id));
  ASSERT_EQ(next.jobs.value().first().status, LocalJobStatus::done);
  EXPECT_TRUE(holdsFor(50, [&] { return QFile::exists(wav); })) << "the training capture does not take it";
  EXPECT_EQ(next.jobs.value().first().audioPath, wav);
  runTask(next.deleteJob(job.id));
  EXPECT_TRUE(next.jobs.value().isEmpty());
  EXPECT_FALSE(QFile::exists(wav));
  runTask(next.flush());
}

// Every file of patient data a visit leaves on the disk (the audio and its draft while it runs, the
// job store after the stop) and every folder that holds them is the user's only, whatever the
// process's file-creation mask lets others have.
TEST_F(LocalRecordingWithPipelineServiceTest, EveryFileAndFolderAVisitWritesIsTheUsersOnly) {
  const mode_t previousMask = ::umask(022);
  struct MaskBack {
    mode_t mask;
    ~MaskBack() { ::umask(mask); }
  } maskBack{previousMask};
  // Not patient data: the test's own memory figures and the voice-activity model copied from the
  // application's resources.
  const QStringList notPatientData = {QStringLiteral("meminfo"), QStringLiteral("silero_vad.onnx")};
  const auto modes = [&](const QString& root) {
    QStringList wrong;
    int files = 0;
    if ((QFile::permissions(root) & 0x0077) != 0) wrong << root;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo entry(it.next());
      if (notPatientData.contains(entry.fileName())) continue;
      const QFileDevice::Permissions mode = entry.permissions() & 0x0777;
      const QFileDevice::Permissions expected = entry.isDir() ? QFileDevice::Permissions(0x0700) : QFileDevice::Permissions(0x0600);
      if (mode != expected) wrong << entry.fileName() + QStringLiteral(": ") + QString::number(int(mode), 16);
      if (entry.isFile()) ++files;
    }
    return std::make_pair(wrong, files);
  };

  auto& s = make();
  harness.answer({QStringLiteral("16 karies."), QString(), QStringLiteral("Karies 16.")});
  runTask(s.start(QStringLiteral("sv"), anna()));
  speak(visit());
  ASSERT_TRUE(spinUntil([&] { return !s.liveText.value().isEmpty(); }));
  ASSERT_TRUE(tickUntil(serviceTimers, LocalRecordingService::kDraftInterval, [&] {
    const std::optional<RecordingDraft> draft = RecordingDraft::readFor(documents.filePath(wavFiles().value(0)));
    return draft && !draft->transcript.isEmpty();
  }));
  const auto [whileRecording, recordingFiles] = modes(documents.path());
  EXPECT_TRUE(whileRecording.isEmpty()) << whileRecording.join(QStringLiteral("; ")).toStdString();
  EXPECT_EQ(recordingFiles, 2) << "the audio and its draft";

  const LocalStopResult r = runTask(s.stop());
  ASSERT_TRUE(r.job);
  ASSERT_TRUE(spinUntil([&] { return listed(r.job->id) && listed(r.job->id)->status == LocalJobStatus::done; }));
  runTask(real->flush());
  const auto [wrong, files] = modes(documents.path());
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();
  EXPECT_TRUE(QFile::exists(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(documents.path()))) << "the job store";
}

namespace {

// The job store in `folder` made unwritable: a folder stands under its name (a new copy cannot be
// renamed over it; modes do not bind root), the file waits beside it.
class BlockedStore {
 public:
  explicit BlockedStore(const QString& folder) : _store(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder)) {
    _had = QFile::exists(_store);
    if (_had) {
      EXPECT_TRUE(QFile::rename(_store, _store + QStringLiteral(".aside")));
    }
    EXPECT_TRUE(QDir().mkdir(_store));
  }
  ~BlockedStore() { lift(); }
  void lift() {
    if (_lifted) return;
    _lifted = true;
    QDir().rmdir(_store);
    if (_had) QFile::rename(_store + QStringLiteral(".aside"), _store);
  }

 private:
  QString _store;
  bool _had = false;
  bool _lifted = false;
};

// The job store's folder made unwritable: a plain file stands in its place (modes do not bind
// root), the folder waits beside it.
class BlockedFolder {
 public:
  explicit BlockedFolder(QString folder) : _folder(std::move(folder)) {
    EXPECT_TRUE(QDir().rename(_folder, _folder + QStringLiteral(".aside")));
    QFile stand(_folder);
    EXPECT_TRUE(stand.open(QIODevice::WriteOnly));
  }
  ~BlockedFolder() { lift(); }
  void lift() {
    if (_lifted) return;
    _lifted = true;
    QFile::remove(_folder);
    QDir().rename(_folder + QStringLiteral(".aside"), _folder);
  }

 private:
  QString _folder;
  bool _lifted = false;
};

}  // namespace

// Every recognition request fails (a damaged model, a dead worker): the visit's audio is all there
// is. It becomes a stored job with no words that keeps the WAV; Home and the Recordings tab show
// that state in the user's language; only the user's delete removes the audio.
TEST_F(LocalRecordingWithPipelineServiceTest, AVisitWithNothingRecognisedKeepsItsAudioAsAJobTheUserCanDelete) {
  recognitionFails = true;
  auto& s = make();
  runTask(s.start(QStringLiteral("sv"), anna()));
  const QString wav = documents.filePath(wavFiles().value(0));
  speak(visit());
  ASSERT_TRUE(tickUntil(serviceTimers, LocalRecordingService::kDraftInterval,
                        [&] { return QFileInfo(wav).size() > 44 + 5 * 32000; }));
  const LocalStopResult r = runTask(s.stop());

  ASSERT_TRUE(r.job);
  EXPECT_EQ(r.job->status, LocalJobStatus::noWords);
  EXPECT_FALSE(r.processingStarted);
  const std::optional<LocalRecordingJob> job = stored(r.job->id);
  ASSERT_TRUE(job) << "the store holds it";
  EXPECT_EQ(job->status, LocalJobStatus::noWords);
  EXPECT_EQ(job->audioPath, wav);
  EXPECT_EQ(job->patientName, QStringLiteral("Anna Berg"));
  EXPECT_TRUE(QFile::exists(wav));
  EXPECT_GT(QFileInfo(wav).size(), 44 + 5 * 32000);
  EXPECT_FALSE(QFile::exists(RecordingDraft::pathForAudio(wav)));
  ASSERT_TRUE(listed(r.job->id));

  // Processing leaves it alone and keeps its audio.
  runTask(real->process(r.job->id));
  EXPECT_EQ(listed(r.job->id)->status, LocalJobStatus::noWords);
  EXPECT_EQ(harness.modelCalls(), 0);
  EXPECT_TRUE(QFile::exists(wav));

  for (const char* language : {"en", "sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QString::fromLatin1(language)));
    EXPECT_EQ(dashboard_rules::chipFor(listed(r.job->id)->status, *l10n).label, l10n->visit_keeping_chipNoWords());
    const LocalJobMasterRow row(*listed(r.job->id));
    EXPECT_EQ(row.state(), RecordingsMasterState::noWords);
    EXPECT_EQ(RecordingsStateChip::chipProps(row.state(), *l10n).label, l10n->visit_keeping_chipNoWords());
  }

  runTask(real->deleteJob(r.job->id));
  EXPECT_FALSE(listed(r.job->id));
  EXPECT_FALSE(QFile::exists(wav));
  runTask(real->flush());
  EXPECT_FALSE(stored(r.job->id));
}

// The job store cannot be written at the stop: the stop says so, the audio and the draft (with
// the final words) stay, and the job stays listed. The retry that lands removes them; a quit before
// it leaves them for the next start, which makes the visit a job that keeps the audio.
TEST_F(LocalRecordingWithPipelineServiceTest, AVisitTheStoreDoesNotTakeKeepsItsAudioAndDraftUntilItIsStored) {
  harness.answer({QStringLiteral("16 karies."), QString(), QStringLiteral("Karies 16.")});
  runTask(real->ensureLoaded());
  auto& s = make();
  {
    BlockedStore blocked(documents.path());
    runTask(s.start(QStringLiteral("sv"), anna()));
    const QString wav = documents.filePath(wavFiles().value(0));
    speak(offset(silence(0.5) + spoken(0) + silence(0.5)));
    auto stopped = launchTask(s.stop(AppClock::now().addSecs(600)));
    ASSERT_TRUE(spinUntil([&] { return stopped->done; }));
    ASSERT_TRUE(stopped->error);
    EXPECT_THROW(std::rethrow_exception(stopped->error), JobNotStoredError);
    EXPECT_TRUE(real->storeUnwritable.value());
    EXPECT_TRUE(QFile::exists(wav));
    ASSERT_TRUE(RecordingDraft::readFor(wav));
    EXPECT_EQ(RecordingDraft::readFor(wav)->transcript, QStringLiteral("16 karies."));
    ASSERT_EQ(real->jobs.value().size(), 1);
    const QString id = real->jobs.value()[0].id;

    blocked.lift();
    harness.limits.advance(2s);
    ASSERT_TRUE(spinUntil([&] { return stored(id).has_value(); }));
    ASSERT_TRUE(spinUntil([&] { return !QFile::exists(wav) && !QFile::exists(RecordingDraft::pathForAudio(wav)); }));
    EXPECT_FALSE(real->storeUnwritable.value());
  }

  // Again, and the application quits before the retry.
  const QString otherStore = harness.documents.filePath(QStringLiteral("second"));
  ASSERT_TRUE(QDir().mkpath(otherStore));
  LocalPipelineService::Options o = harness.options();
  o.store = LocalPipelinePreferencesRepo(
      LocalPipelinePreferencesRepo::Options{[otherStore]() -> Task<QString> { co_return otherStore; }});
  auto quitting = std::make_unique<LocalPipelineService>(o);
  pipelineUnderTest = quitting.get();
  auto& again = make();
  QString wav;
  {
    BlockedFolder blocked(otherStore);
    runTask(again.start(QStringLiteral("sv"), anna()));
    wav = documents.filePath(wavFiles().value(0));
    speak(offset(silence(0.5) + spoken(0) + silence(0.5)));
    auto stopped = launchTask(again.stop(AppClock::now().addSecs(600)));
    ASSERT_TRUE(spinUntil([&] { return stopped->done; }));
    ASSERT_TRUE(stopped->error);
    service.reset();
    quitting.reset();
  }
  ASSERT_TRUE(QFile::exists(wav));
  ASSERT_EQ(data_folder_lock::claim(documents.path()), data_folder_lock::Claim::held);
  o.store = LocalPipelinePreferencesRepo(
      LocalPipelinePreferencesRepo::Options{[folder = documents.path()]() -> Task<QString> { co_return folder; }});
  LocalPipelineService next(o);
  runTask(next.ensureLoaded());
  data_folder_lock::release(documents.path());
  // Beside the visit stored in the first part, the one taken up keeps the audio.
  QList<LocalRecordingJob> takenUp = next.jobs.value();
  takenUp.removeIf([&wav](const LocalRecordingJob& j) { return j.audioPath != wav; });
  ASSERT_EQ(next.jobs.value().size(), 2);
  ASSERT_EQ(takenUp.size(), 1) << "the job keeps the audio";
  EXPECT_EQ(takenUp[0].rawTranscript, QStringLiteral("16 karies."));
  EXPECT_EQ(takenUp[0].patientName, QStringLiteral("Anna Berg"));
  runTask(next.flush());
  EXPECT_TRUE(spinUntil([&] { return !QFile::exists(RecordingDraft::pathForAudio(wav)); }));
  EXPECT_TRUE(QFile::exists(wav));
  pipelineUnderTest = real.get();
}

// With the capture's switch on (and a signed-in user, Swedish speech), the stop keeps the audio and
// names it in the job; with it off, as in this build, the audio goes once the job is stored. The
// draft goes either way.
TEST_F(LocalRecordingWithPipelineServiceTest, TheTrainingCaptureDecidesWhetherTheAudioOfAVisitWithWordsIsKept) {
  // A user who said yes to the capture.
  const auto consented = [] {
    UserSettingsData settings;
    settings.helpImproveEnabled = true;
    return std::optional<UserSettingsData>(settings);
  };
  TrainingDataService switchedOn{
      std::make_shared<TrainingDataRepo>(TrainingDataRepo::Options{[] { return std::optional<QString>(QStringLiteral("uid-1")); },
                                                                   [] { return true; },
                                                                   [this]() -> Task<QString> { co_return documents.path(); }}),
      TrainingDataService::Options{true, QString(), {},
                                   [consented]() -> Task<std::optional<UserSettingsData>> { co_return consented(); },
                                   consented, nullptr}};
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "switch on" : "switch off");
    QList<std::pair<std::optional<QString>, std::optional<QString>>> asked;
    retain = [&](const std::optional<QString>& tag, const std::optional<QString>& model) {
      asked.append({tag, model});
      return (on ? switchedOn : harness.training).shouldRetainAudioForTraining(tag, model);
    };
    auto& s = make();
    runTask(s.start(QStringLiteral("sv"), anna()));
    const QString wav = documents.filePath(wavFiles().value(0));
    speak(offset(silence(0.5) + spoken(0) + silence(0.5)));
    const LocalStopResult r = runTask(s.stop(AppClock::now().addSecs(600)));
    ASSERT_TRUE(r.job);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].first, QStringLiteral("sv"));
    EXPECT_EQ(asked[0].second, kModel.id);
    const std::optional<LocalRecordingJob> job = stored(r.job->id);
    ASSERT_TRUE(job);
    EXPECT_FALSE(QFile::exists(RecordingDraft::pathForAudio(wav)));
    if (on) {
      EXPECT_EQ(job->audioPath, wav);
      EXPECT_TRUE(QFile::exists(wav));
      runTask(real->deleteJob(r.job->id));
      EXPECT_FALSE(QFile::exists(wav));
    } else {
      EXPECT_FALSE(job->audioPath);
      EXPECT_FALSE(QFile::exists(wav));
    }
  }
}

namespace {

// The recorder and the pipeline over one documents folder, and later starts over it: a later start
// takes up what a process left there.
class RecordingAndStoreInOneFolderTest : public LocalRecordingWithPipelineServiceTest {
 protected:
  // The next start of the application over the folder: it holds the folder's lock while it loads.
  std::unique_ptr<LocalPipelineService> nextStart() {
    EXPECT_EQ(data_folder_lock::claim(documents.path()), data_folder_lock::Claim::held);
    auto next = std::make_unique<LocalPipelineService>(sharedFolderOptions());
    runTask(next->ensureLoaded());
    data_folder_lock::release(documents.path());
    return next;
  }
};

}  // namespace

// A visit belongs to the account that started its recording, over the real sign-in (the Auth
// emulator): Anna records patient Anna Berg; she signs out, or her session ends by itself (the
// identity service refuses the token refresh), and Bo signs in before or after the stop. The visit
// is stored as Anna's, never listed for Bo nor processed or signed by him, and listed for Anna
// when she is back.
TEST_F(LocalRecordingWithPipelineServiceTest, AVisitStaysTheRecordingAccountsWhoeverIsSignedInAtItsStop) {
  const std::optional<QString> authority = IdentityHarness::emulatorAuthority();
  if (!authority) GTEST_SKIP() << IdentityHarness::missingEmulatorMessage().toStdString();
  IdentityHarness identity(*authority);
  // The pipeline follows the sign-in itself, as in the product.
  LocalPipelineService::Options o = sharedFolderOptions();
  o.accountUid = nullptr;
  o.watchAccount = nullptr;
  real = std::make_unique<LocalPipelineService>(o);
  pipelineUnderTest = real.get();
  runTask(real->ensureLoaded());
  const QString password = QStringLiteral("pw-123456");
  const QString boEmail = IdentityHarness::uniqueEmail();
  const QString bo = identity.createVerifiedUser(boEmail, password);
  const auto signedIn = [](const QString& uid) {
    return CloudAuth::currentUser() && CloudAuth::currentUser()->uid == uid;
  };

  enum class AnnaLeaves { signingOut, sessionRefused };
  struct Case {
    const char* name;
    AnnaLeaves how;
    bool boBeforeTheStop;
  };
  for (const Case c : {Case{"Anna signs out, Bo signs in before the stop", AnnaLeaves::signingOut, true},
                       Case{"Anna's session is refused during the visit, Bo signs in before the stop",
                            AnnaLeaves::sessionRefused, true},
                       Case{"Anna's session is refused during the visit, Bo signs in after the stop",
                            AnnaLeaves::sessionRefused, false}}) {
    SCOPED_TRACE(c.name);
    const QString annaEmail = IdentityHarness::uniqueEmail();
    const QString annaUid = identity.createVerifiedUser(annaEmail, password);
    runTask(CloudAuth::signInWithEmailPassword(annaEmail, password));
    auto& s = make();
    runTask(s.start(QStringLiteral("sv"), anna()));
    speak(offset(silence(0.5) + spoken(0) + silence(0.5)));
    ASSERT_TRUE(spinUntil([&] { return !s.liveText.value().isEmpty(); }));

    if (c.how == AnnaLeaves::signingOut) {
      runTask(CloudAuth::signOut());
    } else {
      identity.disableUser(annaUid);
      EXPECT_FALSE(runTask(CloudAuth::getIdToken(true)));
    }
    ASSERT_TRUE(spinUntil([] { return !CloudAuth::currentUser(); }));
    if (c.boBeforeTheStop) runTask(CloudAuth::signInWithEmailPassword(boEmail, password));
    // The next booking is near: nothing is processed at the stop.
    const LocalStopResult r = runTask(s.stop(AppClock::now().addSecs(600)));
    ASSERT_TRUE(r.job);
    if (!c.boBeforeTheStop) runTask(CloudAuth::signInWithEmailPassword(boEmail, password));
    ASSERT_TRUE(signedIn(bo));

    ASSERT_TRUE(stored(r.job->id));
    EXPECT_EQ(stored(r.job->id)->ownerUid, annaUid);
    EXPECT_EQ(stored(r.job->id)->patientName, QStringLiteral("Anna Berg"));
    EXPECT_TRUE(holdsFor(100, [&] { return !listed(r.job->id); })) << "never listed for Bo";
    EXPECT_FALSE(real->hasQueued());
    runTask(real->process(r.job->id));
    EXPECT_EQ(harness.modelCalls(), 0);
    EXPECT_FALSE(runTask(real->signJob(r.job->id)));
    EXPECT_EQ(stored(r.job->id)->ownerUid, annaUid);
    EXPECT_EQ(stored(r.job->id)->status, LocalJobStatus::queued);

    runTask(CloudAuth::signOut());
    if (c.how == AnnaLeaves::signingOut) {
      runTask(CloudAuth::signInWithEmailPassword(annaEmail, password));
      EXPECT_TRUE(spinUntil([&] { return listed(r.job->id).has_value(); })) << "Anna's once she is back";
      runTask(CloudAuth::signOut());
    }
    ASSERT_TRUE(spinUntil([&] { return real->jobs.value().isEmpty(); }));
  }
  service.reset();
  runTask(real->flush());
  real.reset();  // before the sign-in it follows goes
}

// The process ends once the store holds a stopped visit and before its files are removed (the
// removal left out stands for it): both files, or the audio alone once the draft went. The next
// start knows the recording by the job's recording id: the visit is there once, and the files go.
TEST_F(RecordingAndStoreInOneFolderTest, AKillBetweenTheStoresWriteAndTheRemovalOfTheFilesGivesTheVisitOnce) {
  harness.signInAs(QStringLiteral("uidAnna"));
  struct Case {
    const char* name;
    bool draftRemoved;
  };
  int visits = 0;
  for (const Case c : {Case{"audio and draft left", false}, Case{"the audio left", true}}) {
    SCOPED_TRACE(c.name);
    LocalPipelineService::Options o = sharedFolderOptions();
    o.removeRecordingFiles = [c](const QString& audio, bool) {
      if (c.draftRemoved) QFile::remove(RecordingDraft::pathForAudio(audio));
    };
    auto ending = std::make_unique<LocalPipelineService>(o);
    pipelineUnderTest = ending.get();
    auto& s = make();
    runTask(s.start(QStringLiteral("sv"), anna()));
    const QString wav = documents.filePath(wavFiles().value(0));
    speak(offset(silence(0.5) + spoken(0) + silence(0.5)));
    const LocalStopResult r = runTask(s.stop(AppClock::now().addSecs(600)));
    ASSERT_TRUE(r.job);
    ++visits;
    ASSERT_EQ(storedHere().size(), visits);
    EXPECT_EQ(r.job->recordingId, QFileInfo(wav).completeBaseName());
    ASSERT_TRUE(QFile::exists(wav));
    ASSERT_EQ(QFile::exists(RecordingDraft::pathForAudio(wav)), !c.draftRemoved);
    if (!c.draftRemoved) {
      EXPECT_EQ(RecordingDraft::readFor(wav).value_or(RecordingDraft{}).transcript, r.job->rawTranscript);
    }
    service.reset();
    ending.reset();
    pipelineUnderTest = real.get();

    const std::unique_ptr<LocalPipelineService> next = nextStart();
    int copies = 0;
    for (const LocalRecordingJob& j : next->jobs.value()) copies += j.recordingId == r.job->recordingId;
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(next->jobs.value().size(), visits);
    EXPECT_TRUE(next->keptRecordings.value().isEmpty());
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_FALSE(QFile::exists(RecordingDraft::pathForAudio(wav)));
    runTask(next->flush());
    EXPECT_EQ(storedHere().size(), visits);
  }
}

// A recording with no words left behind, killed in its first seconds or stopped while the store
// refused its visit and then quit, becomes at the next start a no-words visit of the account that
// recorded it, with its patient, time and audio; another account signed in then does not see it,
// and deleting it deletes the audio.
TEST_F(RecordingAndStoreInOneFolderTest, ANoWordsRecordingLeftBehindBecomesANoWordsVisitOfItsRecorder) {
  recognitionFails = true;
  struct Case {
    const char* name;
    bool stoppedWhileRefused;
  };
  for (const Case c :
       {Case{"killed in its first seconds", false}, Case{"stopped while the store refused it, then quit", true}}) {
    SCOPED_TRACE(c.name);
    harness.signInAs(QStringLiteral("uidAnna"));
    auto& s = make();
    const QDateTime started = AppClock::now();
    runTask(s.start(QStringLiteral("sv"), anna()));
    const QString wav = documents.filePath(wavFiles().value(0));
    speak(offset(silence(3.0)));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(wav).size() > 44 + 2 * 32000; }));
    if (c.stoppedWhileRefused) {
      BlockedStore blocked(documents.path());
      EXPECT_THROW(runTask(s.stop()), JobNotStoredError);
    }
    service.reset();  // the process ends
    RecordingState::setRecording(false);
    ASSERT_TRUE(QFile::exists(wav));

    harness.signInAs(QStringLiteral("uidBo"));
    std::unique_ptr<LocalPipelineService> next = nextStart();
    EXPECT_TRUE(next->jobs.value().isEmpty()) << "not Bo's";
    EXPECT_TRUE(next->keptRecordings.value().isEmpty()) << "no bare file on Home";
    runTask(next->flush());
    ASSERT_EQ(storedHere().size(), 1);
    const LocalRecordingJob job = storedHere().first();
    EXPECT_EQ(job.status, LocalJobStatus::noWords);
    EXPECT_EQ(job.ownerUid, QStringLiteral("uidAnna"));
    EXPECT_EQ(job.patientName, QStringLiteral("Anna Berg"));
    EXPECT_EQ(job.patientSsn, QStringLiteral("19800101-1234"));
    EXPECT_EQ(job.audioPath, wav);
    EXPECT_GE(job.durationSec, 2);
    EXPECT_GE(job.createdAt.dateTime(), started);
    EXPECT_TRUE(QFile::exists(wav));
    EXPECT_FALSE(QFile::exists(RecordingDraft::pathForAudio(wav)));

    harness.signInAs(QStringLiteral("uidAnna"));
    ASSERT_TRUE(spinUntil([&] { return next->jobs.value().size() == 1; }));
    runTask(next->deleteJob(job.id));
    EXPECT_FALSE(QFile::exists(wav));
    runTask(next->flush());
    EXPECT_TRUE(storedHere().isEmpty());
  }
}

}  // namespace local_recording_service_test
