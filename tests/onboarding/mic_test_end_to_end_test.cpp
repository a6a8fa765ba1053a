// The microphone test through a real input device: a PulseAudio pipe source fed with a sentence
// spoken by espeak-ng and scaled by sox into each band of the verdict, and with silence.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "onboarding/mic_test_controller.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/host_microphone.h"
#include "support/pulse_audio_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace mic_test_end_to_end_test {

namespace {

// Renders one spoken sentence to a WAV file, derives clips with different peaks from it, adds a
// silent one, and plays each into a PulseAudio source while a take of the controller records. A
// single controller serves all the cases in turn, so a pass ends only when its scratch file has
// gone and its record stream has closed. The clock is faked, so the test itself stops each take
// once enough bytes have arrived. Missing programs skip the test instead of failing it.
Task<QString> folderTask(QString folder) { co_return folder; }


}  // namespace

TEST(MicTestEndToEnd, SpeechAtEachLevelAndSilenceGetTheirVerdicts) {
  if (!PulseAudioServer::missingPrograms().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
    GTEST_SKIP() << "espeak-ng, sox or PulseAudio is missing";
  QString whyNot;
  PulseAudioServer* server = PulseAudioEnvironment::server(&whyNot);
  ASSERT_TRUE(server) << whyNot.toStdString();

  QTemporaryDir dir;
  const QString spoken = dir.filePath(QStringLiteral("spoken.wav"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("espeak-ng"),
                              {QStringLiteral("-w"), spoken,
                               QStringLiteral("I am examining tooth four six and see an occlusal caries lesion.")}),
            0);
  // Each clip in the system's format with its loudest sample at the given level (dB of full scale).
  const auto scaled = [&](const QString& name, const QString& peakDb) {
    const QString out = dir.filePath(name + QStringLiteral(".wav"));
    // `gain -n` normalises the peak before applying the level, so the result does not depend on
    // how loud espeak-ng spoke.
    const int rc = QProcess::execute(QStringLiteral("sox"), {spoken, QStringLiteral("-r"), QStringLiteral("16000"),
                                                             QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                                             QStringLiteral("16"), QStringLiteral("-e"),
                                                             QStringLiteral("signed-integer"), out, QStringLiteral("gain"),
                                                             QStringLiteral("-n"), peakDb});
    // An ASSERT cannot stand in a lambda that returns a value, so a failed sox run comes back as
    // an empty path, which the loop checks before it starts the take.
    return rc == 0 ? out : QString();
  };
  const QString silence = dir.filePath(QStringLiteral("silence.wav"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                                      QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                                      QStringLiteral("16"), QStringLiteral("-e"),
                                                      QStringLiteral("signed-integer"), silence, QStringLiteral("trim"),
                                                      QStringLiteral("0"), QStringLiteral("2")}),
            0);
  struct Case {
    const char* name;
    QString wav;
    MicTestVerdict verdict;
  };
  // -6 dB is a peak of 0.5, -30 dB one of 0.03; +6 dB clips.
  const std::vector<Case> cases{
      {"good", scaled(QStringLiteral("good"), QStringLiteral("-6")), MicTestVerdict::good},
      {"too quiet", scaled(QStringLiteral("quiet"), QStringLiteral("-30")), MicTestVerdict::tooQuiet},
      {"too loud", scaled(QStringLiteral("loud"), QStringLiteral("6")), MicTestVerdict::clipping},
      {"silence", silence, MicTestVerdict::noSignal},
  };

  HostRecordPlugin host;
  // The takes get a folder of their own because the clips lie in `dir` itself, where the check for
  // an empty folder would find them.
  const QString temp = dir.filePath(QStringLiteral("temp"));
  ASSERT_TRUE(QDir().mkpath(temp));
  FakeTimers timers;  // the takes end when the clip has arrived, however slow the machine
  MicTestController::Services services = MicTestController::defaultServices();
  // The coroutine takes its string by value, so the path lives in its own frame and does not
  // depend on this lambda's capture.
  services.temporaryFolder = [temp] { return folderTask(temp); };
  services.timers = timers.factory();
  MicTestController controller(services);
  qint64 received = 0;
  Subscription live = controller.liveChunks().listen([&](const QByteArray& chunk) { received += chunk.size(); });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.wav.isEmpty());
    // Bytes of the previous take would otherwise count towards this clip and could end the take
    // too early.
    received = 0;
    runTask(controller.startTake(MicTestPhase::normal));
    ASSERT_EQ(controller.activePhase(), MicTestPhase::normal) << "microphone unavailable: " << controller.microphoneUnavailable();
    // The clip is fed only once the capture is connected, so that a recorder is there for its
    // first samples.
    ASSERT_TRUE(spinUntil([&] { return server->recordStreams() > 0; }, 20000)) << "the capture never connected";
    ASSERT_TRUE(server->feed(c.wav, 60000));
    // The size without the 44-byte WAV header, less a tenth as tolerance. The silent clip has 2 s
    // × 16000 samples × 2 bytes = 64000 bytes, so 57600 have to arrive.
    const qint64 wanted = (QFileInfo(c.wav).size() - 44) * 9 / 10;
    ASSERT_TRUE(spinUntil([&] { return received >= wanted; }, 30000)) << "received " << received << " of " << wanted;
    runTask(controller.stopTake());
    ASSERT_TRUE(controller.resultFor(MicTestPhase::normal));
    EXPECT_EQ(controller.resultFor(MicTestPhase::normal)->verdict(), c.verdict)
        << "peak " << controller.resultFor(MicTestPhase::normal)->peak;
    EXPECT_TRUE(spinUntil([&] { return QDir(temp).isEmpty(); })) << "the scratch file stayed";
    // The next pass waits for a count above zero, which a stream left over from this one would
    // satisfy before the new capture had connected.
    EXPECT_TRUE(spinUntil([&] { return server->recordStreams() == 0; }, 20000)) << "the capture stayed open";
  }
}

}  // namespace mic_test_end_to_end_test
