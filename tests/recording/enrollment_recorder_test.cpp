// The enrolment recorder with a scripted microphone and a scripted detector: its reports, the
// speech it keeps, and the take files it leaves behind (none).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include "base/time/app_clock.h"
#include "recording/enrollment_recorder.h"
#include "recording/fake_microphone.h"
#include "recording/precondition_error.h"
#include "recording/vad_test_audio.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace enrollment_recorder_test {

namespace {

// `count` samples at `value` (−32768…32767) as PCM16 bytes.
QByteArray pcm(qint16 value, int count) {
  QByteArray out(count * 2, '\0');
  for (int i = 0; i < count; ++i) qToLittleEndian<qint16>(value, out.data() + 2 * i);
  return out;
}

Task<QString> folderTask(QString folder) { co_return folder; }

class EnrollmentRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppClock::setNowForTesting([this] { return now; });
    const QString folder = temp.path();
    EnrollmentRecorder::Services s{
        .microphone = FakeMicrophone::factory(mic),
        .vadModels = VadModelRepo([folder] { return folderTask(folder); }, VadModelRepo::assetPath()),
        .detectors = [log = detector](const VadSettings& settings, const QString& path)
            -> std::unique_ptr<VoiceActivityDetector> {
          log->settings = settings;
          log->modelPath = path;
          return std::make_unique<vad_test::ScriptedDetector>(log);
        },
        .takeFiles = VoiceProfileRepoLocal([folder] { return folderTask(folder); }, [folder] { return folderTask(folder); }),
    };
    recorder = std::make_unique<EnrollmentRecorder>(std::move(s));
  }
  void TearDown() override {
    recorder.reset();
    AppClock::setNowForTesting({});
  }

  // Pushes a chunk at the current time, then moves the clock on by `ms`.
  void push(const QByteArray& chunk, int ms = 0) {
    mic->push(chunk);
    now = now.addMSecs(ms);
  }
  QStringList takeFiles() const { return QDir(temp.path()).entryList({QStringLiteral("enroll_take_*.wav")}, QDir::Files); }

  QDateTime now = QDateTime(QDate(2024, 6, 2), QTime(10, 0));
  QTemporaryDir temp;
  std::shared_ptr<FakeMicrophoneState> mic = std::make_shared<FakeMicrophoneState>();
  std::shared_ptr<vad_test::DetectorLog> detector = std::make_shared<vad_test::DetectorLog>();
  std::unique_ptr<EnrollmentRecorder> recorder;
};

}  // namespace

TEST_F(EnrollmentRecorderTest, TheDetectorIsMadeOnceWithTheEnrolmentSettings) {
  runTask(recorder->init());
  runTask(recorder->init());
  runTask(recorder->startTake());
  EXPECT_EQ(detector->created, 1);
  EXPECT_FLOAT_EQ(detector->settings.threshold, 0.45f);
  EXPECT_FLOAT_EQ(detector->settings.minSilenceSeconds, 0.5f);
  EXPECT_FLOAT_EQ(detector->settings.maxSpeechSeconds, 8.0f);
  EXPECT_EQ(detector->settings.windowSize, 512);
  EXPECT_EQ(QFileInfo(detector->modelPath).fileName(), QStringLiteral("silero_vad.onnx"));
  runTask(recorder->cancelTake());
}

TEST_F(EnrollmentRecorderTest, ReportsComeAtMostEvery250MsWithLevelClippingAndQuiet) {
  runTask(recorder->startTake());
  ASSERT_TRUE(recorder->isRecording());

  push(pcm(16384, 512), 100);  // the first chunk reports at once
  EXPECT_EQ(recorder->progress.value(), (EnrollmentTakeProgress{0, 0.5, false, false}));
  push(pcm(32767, 100), 200);  // within 250 ms: no report, but its peak counts
  EXPECT_DOUBLE_EQ(recorder->progress.value().level, 0.5);
  push(pcm(100, 100), 250);
  EXPECT_TRUE(recorder->progress.value().clipping);
  EXPECT_NEAR(recorder->progress.value().level, 32767.0 / 32768.0, 1e-9);

  // A report without such samples clears it; eight quiet reports in a row make the take too quiet.
  for (int report = 1; report <= 8; ++report) {
    push(pcm(100, 100), 250);
    const EnrollmentTakeProgress p = recorder->progress.value();
    EXPECT_FALSE(p.clipping) << report;
    EXPECT_EQ(p.tooQuiet, report == 8) << report;  // until then a loud level is among the last eight
  }
  // The windows reach the detector in exact 512-sample pieces.
  for (const auto& window : detector->windows) EXPECT_EQ(window.size(), 512u);

  // A silent take collects nothing.
  const EnrollmentTake take = runTask(recorder->stopTake());
  EXPECT_TRUE(take.samples.empty());
  EXPECT_EQ(take.speechSeconds, 0.0);
}

TEST_F(EnrollmentRecorderTest, SpeechCountsFinishedSegmentsAndTheLastWordsAreKeptAtStop) {
  runTask(recorder->startTake());
  detector->ready.push_back(VadSegment{0, std::vector<float>(8000, 0.1f)});
  push(pcm(1000, 700), 300);  // one window handed over, 188 samples pending
  EXPECT_DOUBLE_EQ(recorder->progress.value().speechSeconds, 0.5);
  ASSERT_EQ(detector->windows.size(), 1u);

  detector->onFlush.push_back(VadSegment{8000, std::vector<float>(4000, 0.2f)});
  const EnrollmentTake take = runTask(recorder->stopTake());
  ASSERT_EQ(detector->windows.size(), 2u);
  EXPECT_EQ(detector->windows[1].size(), 512u);  // the pending samples padded with zeros
  EXPECT_FLOAT_EQ(detector->windows[1][187], 1000.0f / 32768.0f);
  EXPECT_EQ(detector->windows[1][188], 0.0f);
  EXPECT_EQ(detector->flushes, 1);
  ASSERT_EQ(take.samples.size(), 12000u);
  EXPECT_FLOAT_EQ(take.samples.front(), 0.1f);
  EXPECT_FLOAT_EQ(take.samples.back(), 0.2f);
  EXPECT_DOUBLE_EQ(take.speechSeconds, 0.75);

  // The next take starts from the initial report.
  push(pcm(16384, 512), 300);
  runTask(recorder->startTake());
  EXPECT_EQ(recorder->progress.value(), EnrollmentTakeProgress{});
  runTask(recorder->cancelTake());
}

TEST_F(EnrollmentRecorderTest, NoTakeFileOutlivesItsTake) {
  struct Case {
    const char* ending;
    std::function<void(EnrollmentRecorder&)> end;
  };
  const std::vector<Case> cases{
      {"stop", [](EnrollmentRecorder& r) { runTask(r.stopTake()); }},
      {"cancel", [](EnrollmentRecorder& r) { runTask(r.cancelTake()); }},
      {"dispose", [](EnrollmentRecorder& r) { r.dispose(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    runTask(recorder->startTake());
    push(pcm(2000, 1600), 300);
    const std::optional<QString> path = recorder->takeWavPath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("enroll_take_")));
    ASSERT_TRUE(QFileInfo::exists(*path));
    c.end(*recorder);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(spinUntil([&] { return takeFiles().isEmpty(); }, 10000)) << takeFiles().join(u' ').toStdString();
    now = now.addSecs(1);  // a new file name for the next take
  }
  EXPECT_FALSE(recorder->hasDetector());  // disposed last
}

TEST_F(EnrollmentRecorderTest, ARefusedStartKeepsNothing) {
  mic->permission = false;
  try {
    runTask(recorder->startTake());
    FAIL() << "the take started";
  } catch (const PreconditionError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Microphone permission denied"));
  }
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_TRUE(takeFiles().isEmpty());

  // A detector that cannot be made fails the start the same way.
  auto failing = std::make_unique<EnrollmentRecorder>(EnrollmentRecorder::Services{
      .microphone = FakeMicrophone::factory(mic),
      .vadModels = VadModelRepo([f = temp.path()] { return folderTask(f); }, VadModelRepo::assetPath()),
      .detectors = [](const VadSettings&, const QString&) -> std::unique_ptr<VoiceActivityDetector> {
        throw AppException(QStringLiteral("the model is damaged"));
      },
      .takeFiles = VoiceProfileRepoLocal([f = temp.path()] { return folderTask(f); },
                                         [f = temp.path()] { return folderTask(f); }),
  });
  EXPECT_THROW(runTask(failing->startTake()), AppException);
  EXPECT_FALSE(failing->isRecording());
}

}  // namespace enrollment_recorder_test
