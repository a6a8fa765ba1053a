// The recorder over the host's audio-recorder plugin: a real input device (a PulseAudio pipe
// source fed with speech made by espeak-ng) and hosts without one.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include "recording/pcm_recorder.h"
#include "recording/precondition_error.h"
#include "support/async_test.h"
#include "support/host_microphone.h"
#include "support/pulse_audio_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace microphone_capture_test {

namespace {
// A file that cannot be opened reads as empty, so a missing recording fails the caller's size
// check rather than the read itself.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads each byte pair as a little-endian sample, whatever the byte order of the machine. The
// division drops an odd last byte: 5 bytes give 2 samples.
std::vector<qint16> samplesOf(const QByteArray& pcm) {
  std::vector<qint16> out(static_cast<size_t>(pcm.size() / 2));
  for (size_t i = 0; i < out.size(); ++i) out[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
  return out;
}


// Checks a refused start from all sides: the error's words, the recorder not being started, no
// file at `path`, and a stop afterwards that gives no path instead of failing.
void expectPermissionDenied(PcmRecorder& recorder, const QString& path) {
  try {
    runTask(recorder.start(path));
    FAIL() << "the start went through";
  } catch (const PreconditionError& e) {
    EXPECT_EQ(e.message(), "Microphone permission denied");
  }
  EXPECT_FALSE(recorder.isStarted());
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(runTask(recorder.stop()), std::nullopt);
}
}  // namespace

TEST(MicrophoneCapture, AHostWithoutAnInputDeviceRefusesTheStart) {
  // A default-made QAudioDevice is a null device. The host is declared before the recorder, so it
  // is destroyed after it.
  HostRecordPlugin host([] { return QAudioDevice(); });
  QTemporaryDir dir;
  PcmRecorder recorder;
  EXPECT_FALSE(runTask(recorder.hasPermission()));
  expectPermissionDenied(recorder, dir.filePath("take.wav"));
  runTask(recorder.dispose());
}

TEST(MicrophoneCapture, AHostWithoutTheRecorderPluginRefusesTheStart) {
  QTemporaryDir dir;
  PcmRecorder recorder;
  expectPermissionDenied(recorder, dir.filePath("take.wav"));
  runTask(recorder.dispose());
}

TEST(MicrophoneCapture, RecordsSpeechFromARealInputDevice) {
  QString whyNot;
  // Without espeak-ng the test is skipped, but a sound server that does not come up is a failure,
  // told with its reason.
  if (QStandardPaths::findExecutable("espeak-ng").isEmpty()) GTEST_SKIP() << "espeak-ng is not installed";
  PulseAudioServer* server = PulseAudioEnvironment::server(&whyNot);
  ASSERT_TRUE(server) << whyNot.toStdString();

  QTemporaryDir dir;
  // The source: speech at 22.05 kHz from espeak-ng, converted to the system's format by sox.
  const QString spoken = dir.filePath("spoken.wav");
  const QString source = dir.filePath("source16k.wav");
  ASSERT_EQ(QProcess::execute("espeak-ng", {"-w", spoken, "Tooth eleven, mesial caries. Tooth twelve is missing."}), 0);
  ASSERT_EQ(QProcess::execute("sox", {spoken, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", source}), 0);
  const QByteArray sourceWav = readAll(source);
  // The header plus at least one second of sound: 16000 samples of 2 bytes are 32000 bytes.
  ASSERT_GT(sourceWav.size(), 44 + 32000);
  const std::vector<qint16> expected = samplesOf(sourceWav.mid(44));  // sox writes the plain 44-byte header

  HostRecordPlugin host;
  PcmRecorder recorder;
  qint64 streamed = 0;
  // Listening begins before the start, so `streamed` counts from the first chunk and can be
  // compared with the bytes in the file.
  auto sub = recorder.pcmStream().listen([&](const QByteArray& b) {
    EXPECT_EQ(b.size() % 2, 0) << "a chunk split a sample";
    streamed += b.size();
  });
  const QString path = dir.filePath("anon_take.wav");
  ASSERT_TRUE(runTask(recorder.hasPermission()));
  runTask(recorder.start(path));
  // The speech is fed only once the server sees a capture connected; sound played earlier could be
  // missing from the take.
  ASSERT_TRUE(spinUntil([&] { return server->recordStreams() > 0; }, 20000)) << "the capture never connected";

  ASSERT_TRUE(server->feed(source));
  const qint64 wanted = static_cast<qint64>(expected.size()) * 2;
  ASSERT_TRUE(spinUntil([&] { return recorder.bytesWritten() >= wanted; }, 30000))
      << "captured " << recorder.bytesWritten() << " of " << wanted << " bytes";
  EXPECT_EQ(runTask(recorder.stop()), std::optional<QString>(path));
  runTask(recorder.dispose());
  EXPECT_TRUE(spinUntil([&] { return server->recordStreams() == 0; }, 20000)) << "the capture stayed open";

  const QByteArray wav = readAll(path);
  ASSERT_GE(wav.size(), 44);
  // The data length sits at byte 40 of the 44-byte WAV header. It must agree with the file's real
  // size, the recorder's own count and the streamed bytes, which shows that the header was
  // completed at stop.
  const quint32 dataLength = qFromLittleEndian<quint32>(wav.constData() + 40);
  EXPECT_EQ(qint64(dataLength), wav.size() - 44);
  EXPECT_EQ(qint64(dataLength), recorder.bytesWritten());
  EXPECT_EQ(streamed, recorder.bytesWritten());
  const std::vector<qint16> got = samplesOf(wav.mid(44));

  // Align on the first clearly audible sample of each, then compare sample by sample.
  auto firstLoud = [](const std::vector<qint16>& s) {
    // Without a loud sample the result is the size, one past the last index, which the two
    // ASSERT_LT checks turn into a failure.
    for (size_t i = 0; i < s.size(); ++i)
      if (std::abs(int(s[i])) > 500) return i;
    return s.size();
  };
  const size_t a = firstLoud(expected);
  const size_t b = firstLoud(got);
  ASSERT_LT(a, expected.size());
  ASSERT_LT(b, got.size()) << "the recording holds no speech";
  // Both recordings have at least `start` quiet samples before the speech, so these count as
  // arrived. With 30000 source samples, a = 800 and b = 2000, at most 29200 are compared, and 800
  // more make up the whole.
  const size_t start = std::min(a, b);
  const size_t count = std::min(expected.size() - a, got.size() - b);
  ASSERT_GE(count + start, expected.size() * 9 / 10) << "too little of the source arrived";
  size_t off = 0;
  int worst = 0;
  for (size_t i = 0; i < count; ++i) {
    const int diff = std::abs(int(expected[a + i]) - int(got[b + i]));
    worst = std::max(worst, diff);
    // A difference of up to 2 steps passes. Larger ones may occur in one sample of a hundred, so
    // 300 of 30000.
    if (diff > 2) ++off;
  }
  EXPECT_LE(off, count / 100) << "samples off by more than 2: " << off << " of " << count << ", worst " << worst;
}

}  // namespace microphone_capture_test
