// One whole voice enrolment through a real input device (a PulseAudio pipe source fed with speech
// made by espeak-ng) and the real Silero detector; the speaker embeddings come from a scripted
// extractor, since no speaker-model weights can be had here.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/speech/sherpa_onnx_library.h"
#include "recording/enrollment_fakes.h"
#include "support/host_microphone.h"
#include "recording/pcm_audio_format_repo.h"
#include "support/async_test.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace enrollment_end_to_end_test {

using namespace enrollment_fakes;

namespace {
Task<QString> folderTask(QString folder) { co_return folder; }

// `text` spoken by espeak-ng into a WAV file of the system's format, followed by a second of
// silence (so that the detector closes the segment); empty on failure.
QString spokenWav(const QTemporaryDir& dir, const QString& name, const QString& text) {
  const QString raw = dir.filePath(name + QStringLiteral("_22k.wav"));
  const QString wav = dir.filePath(name + QStringLiteral(".wav"));
  if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), raw, text}) != 0) return {};
  if (QProcess::execute(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                                QStringLiteral("-e"), QStringLiteral("signed-integer"), wav,
                                                QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("1")}) != 0)
    return {};
  return wav;
}
}  // namespace

TEST(EnrollmentEndToEnd, FourTakesAndAVerificationThroughARealMicrophoneSaveTheProfile) {
  if (!PulseAudioServer::missingPrograms().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
    GTEST_SKIP() << "espeak-ng, sox or PulseAudio is missing";
  QString whyNot;
  PulseAudioServer* server = PulseAudioEnvironment::server(&whyNot);
  ASSERT_TRUE(server) << whyNot.toStdString();

  QTemporaryDir dir;
  // Short clips: the pipe source hands a few seconds over at a time.
  const QString take = spokenWav(
      dir, QStringLiteral("take"),
      QStringLiteral("I am examining tooth four six and see an occlusal caries lesion."));
  const QString verification =
      spokenWav(dir, QStringLiteral("verify"), QStringLiteral("The next patient is ready for examination."));
  ASSERT_FALSE(take.isEmpty());
  ASSERT_FALSE(verification.isEmpty());

  HostRecordPlugin host;
  const QString folder = dir.filePath(QStringLiteral("work"));
  ASSERT_TRUE(QDir().mkpath(folder));
  EnrollmentRecorder::Services recording{
      .microphone = {},
      .vadModels = VadModelRepo([folder] { return folderTask(folder); }, VadModelRepo::assetPath()),
      .detectors = [](const VadSettings& settings, const QString& path) -> std::unique_ptr<VoiceActivityDetector> {
        static SherpaOnnxLibrary shipped(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
        return SherpaVoiceActivityDetector::create(shipped, settings, path, VadModelRepo::kModelBytes);
      },
      .takeFiles = VoiceProfileRepoLocal([folder] { return folderTask(folder); }, [folder] { return folderTask(folder); }),
  };
  auto profile = std::make_shared<ProfileLog>();
  VoiceEnrollmentController::Services profiles = services(profile);
  // The scripted extractor: one voice, whatever was said.
  profiles.computeEmbedding = [profile](std::vector<float> samples) -> Task<std::optional<std::vector<float>>> {
    ++profile->embeddings;
    if (samples.size() < 16000) co_return std::nullopt;
    co_return std::vector<float>{0.8f, 0.6f, 0.0f};
  };
  auto recorderOwned = std::make_unique<EnrollmentRecorder>(std::move(recording));
  EnrollmentRecorder* recorder = recorderOwned.get();
  VoiceEnrollmentController controller(std::move(recorderOwned), profiles);

  runTask(controller.onConsent());
  ASSERT_EQ(controller.step(), EnrollmentStep::take) << (controller.error() ? controller.error()->message.toStdString() : "");
  ASSERT_TRUE(recorder->hasDetector());

  // Feeds the clip until the take holds a little more than its minimum of speech (or ended by
  // itself at its target), then ends it with Done.
  const auto recordOne = [&](const QString& wav, double minimum, size_t acceptedBefore) {
    runTask(controller.startTake());
    ASSERT_TRUE(controller.isRecording()) << (controller.error() ? controller.error()->message.toStdString() : "");
    ASSERT_TRUE(spinUntil([&] { return server->recordStreams() > 0; }, 20000)) << "the capture never connected";
    for (int fed = 0; fed < 12 && controller.isRecording() && recorder->progress.value().speechSeconds < minimum + 0.5;
         ++fed) {
      const double before = recorder->progress.value().speechSeconds;
      ASSERT_TRUE(server->feed(wav, 60000));
      // The detector counts a clip's speech once its closing silence arrived.
      spinUntil([&] { return !controller.isRecording() || recorder->progress.value().speechSeconds > before; }, 20000);
    }
    EXPECT_GT(recorder->progress.value().speechSeconds, 0.0) << "the detector found no speech";
    if (controller.isRecording()) runTask(controller.finishTake());
    EXPECT_FALSE(controller.error()) << controller.error()->message.toStdString();
    if (controller.step() == EnrollmentStep::take) {
      EXPECT_EQ(controller.takes().size(), acceptedBefore + 1);
    }
    EXPECT_TRUE(spinUntil([&] { return QDir(folder).entryList({QStringLiteral("enroll_take_*")}).isEmpty(); }, 10000));
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    recordOne(take, VoiceEnrollmentController::kTakeMinimumSeconds, i);
    if (HasFatalFailure()) return;
  }
  ASSERT_EQ(controller.step(), EnrollmentStep::verify);
  recordOne(verification, VoiceEnrollmentController::kVerifyMinimumSeconds, 4);
  if (HasFatalFailure()) return;

  ASSERT_EQ(controller.step(), EnrollmentStep::done);
  ASSERT_EQ(profile->saved.size(), 1u);
  qint64 speech = 0;
  for (const EnrollmentTake& t : controller.takes()) {
    EXPECT_GE(t.speechSeconds, VoiceEnrollmentController::kTakeMinimumSeconds);
    speech += qint64(t.samples.size());
  }
  EXPECT_EQ(profile->saved.front().second.size(), PcmAudioFormatRepo::kHeaderBytes + 2 * speech);
  EXPECT_NEAR(*controller.verifyScore(), 1.0, 1e-6);
  controller.dispose();
  EXPECT_TRUE(spinUntil([&] { return server->recordStreams() == 0; }, 20000)) << "the capture stayed open";
}

}  // namespace enrollment_end_to_end_test
