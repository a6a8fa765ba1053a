/*
 * Drives a PcmRecorder from a fake microphone and checks what ends up in the WAV file, on the
 * recorder's stream and in the log. A test pushes byte chunks through the shared microphone state,
 * runs the recorder's tasks to their end with `runTask`, then reads the file back from a temporary
 * directory. An expected file is a 44-byte header followed by the pushed samples, so sizes and
 * header fields can be worked out by hand at 32000 bytes a second. One test swaps in a repo that
 * writes to memory, so that writes can be made to fail in the middle of a recording.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include "fake_microphone.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/pcm_recorder.h"
#include "recording/precondition_error.h"
#include "support/async_test.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace pcm_recorder_test {

namespace {
// Gives an empty array when the file can't be opened, so a missing file and an empty one look the
// same here; tests that care about existence ask QFileInfo instead.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Reads four bytes with no bounds check: `b` must hold at least offset + 4 bytes.
quint32 u32At(const QByteArray& b, int offset) { return qFromLittleEndian<quint32>(b.constData() + offset); }

QByteArray chunk(int bytes, char fill) { return QByteArray(bytes, fill); }

// Opens WAV files in memory whose writes fail while `failWrites` is set.
class FlakyDevice : public QBuffer {
 public:
  // The flag is shared because the device itself is handed over to the PcmWavFile; the test keeps
  // its own pointer and can switch failures on and off while the file is open.
  explicit FlakyDevice(std::shared_ptr<bool> fail) : _fail(std::move(fail)) {}

 protected:
  // -1 is how a QIODevice reports a failed write, and nothing reaches the buffer in that case.
  qint64 writeData(const char* data, qint64 len) override { return *_fail ? -1 : QBuffer::writeData(data, len); }

 private:
  std::shared_ptr<bool> _fail;
};

class FlakyRepo : public PcmRecordingRepo {
 public:
  // The method is const but still fills `contents`, since constness stops at the shared pointer.
  // The path is only passed on to the PcmWavFile; no file is created for it.
  Task<std::unique_ptr<PcmWavFile>> openWavFile(QByteArray header, QString path) const override {
    auto device = std::make_unique<FlakyDevice>(failWrites);
    // The buffer has to be set before the open, because QBuffer refuses to change it on an open
    // device.
    device->setBuffer(contents.get());
    device->open(QIODevice::WriteOnly);
    device->write(header);
    co_return std::make_unique<PcmWavFile>(path, std::move(device));
  }
  std::shared_ptr<bool> failWrites = std::make_shared<bool>(false);
  std::shared_ptr<QByteArray> contents = std::make_shared<QByteArray>();
};

class PcmRecorderTest : public ::testing::Test {
 protected:
  // Disposes whichever recorder the fixture holds at the end, so a test may replace it. The test
  // that disposes by itself gets a second dispose here, which therefore has to be harmless.
  void TearDown() override { runTask(recorder->dispose()); }

  std::unique_ptr<PcmRecorder> makeRecorder(std::shared_ptr<PcmRecordingRepo> repo = {}) {
    return std::make_unique<PcmRecorder>(FakeMicrophone::factory(mic), std::move(repo));
  }

  // Members are initialised in this order and depend on it: `path` needs `dir`, and `makeRecorder`
  // reads `mic`. Destruction runs the other way, so the recorder goes before the microphone state
  // and the directory.
  QTemporaryDir dir;
  QString path = dir.filePath("anon_take.wav");
  std::shared_ptr<FakeMicrophoneState> mic = std::make_shared<FakeMicrophoneState>();
  std::unique_ptr<PcmRecorder> recorder = makeRecorder();
};
}  // namespace

TEST_F(PcmRecorderTest, TwoAndAHalfSecondsGiveAPatchedHeader) {
  QList<QByteArray> streamed;
  auto sub = recorder->pcmStream().listen([&](const QByteArray& b) { streamed << b; });
  runTask(recorder->start(path));
  EXPECT_EQ(readAll(path), PcmAudioFormatRepo::wavHeader(0));  // header at once, length 0
  // Masks out the owner's bits and expects nothing to be left, checked while the recording is
  // still running rather than after the stop.
  EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                        QFileDevice::WriteOther),
            QFileDevice::Permissions())
      << "patient audio is the user's only";
  QByteArray expected;
  for (int i = 0; i < 25; ++i) {
    // Each chunk has its own fill byte, 0 to 24, so a lost, doubled or reordered chunk shows up in
    // the comparison with `expected`.
    const QByteArray c = chunk(3200, static_cast<char>(i));
    expected += c;
    mic->push(c);
  }
  EXPECT_EQ(runTask(recorder->stop()), std::optional<QString>(path));
  const QByteArray wav = readAll(path);
  // 25 chunks of 3200 bytes make 80000. This is an ASSERT because the header reads below need the
  // bytes to be there.
  ASSERT_EQ(wav.size(), 44 + 80000);
  // The size field at offset 4 leaves out the first 8 bytes of the file: 80044 - 8 = 80036. The
  // one at offset 40 counts the samples alone.
  EXPECT_EQ(u32At(wav, 4), 80036u);
  EXPECT_EQ(u32At(wav, 40), 80000u);
  EXPECT_EQ(wav.mid(44), expected);
  EXPECT_EQ(streamed.size(), 25);
  // 16000 mono samples of 2 bytes are 32000 bytes a second, so 80000 bytes last 2500 ms.
  EXPECT_EQ(PcmAudioFormatRepo::pcm16ByteLengthToMilliseconds(wav.size() - 44), 2500);

  // The settings of every recording.
  ASSERT_TRUE(mic->config);
  EXPECT_EQ(mic->config->sampleRate, 16000);
  EXPECT_EQ(mic->config->numChannels, 1);
  EXPECT_EQ(mic->config->encoder, "pcm16bits");
  EXPECT_EQ(mic->config->bitRate, 128000);
  EXPECT_TRUE(mic->config->autoGain && mic->config->echoCancel && mic->config->noiseSuppress);
  EXPECT_TRUE(mic->config->deviceId.isEmpty());
  EXPECT_TRUE(mic->config->pauseOnInterruption);
}

TEST_F(PcmRecorderTest, AFileAlreadyAtTheStartPathIsReplaced) {
  {
    // The old file is longer than the new recording on purpose: if it were overwritten without
    // being emptied, the size would stay 5000 instead of 44 + 4 = 48.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'z'));
  }
  runTask(recorder->start(path));
  mic->push(chunk(4, 'a'));
  runTask(recorder->stop());
  const QByteArray wav = readAll(path);
  EXPECT_EQ(wav.size(), 48);
  EXPECT_EQ(wav.mid(44), "aaaa");
}

TEST_F(PcmRecorderTest, StopWithoutAStartAndStopTwice) {
  // With nothing started, the stop gives no path and does not reach the microphone.
  EXPECT_EQ(runTask(recorder->stop()), std::nullopt);
  EXPECT_TRUE(mic->calls.isEmpty());

  runTask(recorder->start(path));
  mic->push(chunk(6, 'b'));
  EXPECT_EQ(runTask(recorder->stop()), std::optional<QString>(path));
  const QStringList callsAfterFirst = mic->calls;
  EXPECT_EQ(callsAfterFirst, QStringList({"hasPermission", "startStream", "stop"}));
  const QByteArray first = readAll(path);

  // Something else writes the file now; the second stop must not patch it.
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("tail");
  }
  // A repeated stop still answers with the last path, but makes no native call and leaves the file
  // alone. Patching the header again would touch a file the recorder has already let go of.
  EXPECT_EQ(runTask(recorder->stop()), std::optional<QString>(path));
  EXPECT_EQ(mic->calls, callsAfterFirst);
  EXPECT_EQ(readAll(path), first + "tail");
}

TEST_F(PcmRecorderTest, ChunksWhilePausedReachNeitherFileNorStream) {
  QList<QByteArray> streamed;
  auto sub = recorder->pcmStream().listen([&](const QByteArray& b) { streamed << b; });
  mic->push(chunk(2, 'x'));  // before the start: dropped
  runTask(recorder->start(path));
  mic->push(chunk(2, 'a'));
  runTask(recorder->pause());
  EXPECT_TRUE(recorder->isPaused());
  mic->push(chunk(2, 'p'));
  mic->push(chunk(2, 'q'));
  runTask(recorder->resume());
  mic->push(chunk(2, 'b'));
  runTask(recorder->stop());
  mic->push(chunk(2, 'y'));  // after the stop: dropped
  EXPECT_EQ(readAll(path).mid(44), "aabb");
  EXPECT_EQ(streamed, QList<QByteArray>({"aa", "bb"}));
  // Six chunks are pushed and two are taken; the count leaves out those dropped before the start,
  // during the pause and after the stop.
  EXPECT_EQ(recorder->chunkCount(), 2);
}

TEST_F(PcmRecorderTest, PauseAndResumeChangeTheMarkEvenWhenTheNativeCallFails) {
  LogCapture log;
  // The fake still notes a call in `calls` when it is set to fail, so the order of native calls
  // can be checked along with the failures.
  mic->failing = QStringList{"pause", "resume", "stop"};
  runTask(recorder->pause());  // not started: nothing
  EXPECT_TRUE(mic->calls.isEmpty());
  runTask(recorder->start(path));
  runTask(recorder->pause());
  runTask(recorder->pause());  // already paused: no second native call
  EXPECT_TRUE(recorder->isPaused());
  runTask(recorder->resume());
  EXPECT_FALSE(recorder->isPaused());
  runTask(recorder->pause());
  // A stop while paused resumes first (its failure ignored), then stops (its failure logged).
  EXPECT_EQ(runTask(recorder->stop()), std::optional<QString>(path));
  EXPECT_FALSE(recorder->isPaused());
  EXPECT_EQ(mic->calls,
            QStringList({"hasPermission", "startStream", "pause", "resume", "pause", "resume", "stop"}));
  // Three pauses are asked for after the start, but the second finds the recorder already paused,
  // which leaves two native calls and two log lines. Of the two native resumes only the explicit
  // one is logged.
  EXPECT_EQ(log.startingWith("PcmRecorder(desktop) native pause failed: ").size(), 2);
  EXPECT_EQ(log.startingWith("PcmRecorder(desktop) native resume failed: ").size(), 1);
  EXPECT_EQ(log.startingWith("record stop error: ").size(), 1);
  EXPECT_EQ(readAll(path), PcmAudioFormatRepo::wavHeader(0));  // still patched and closed
}

// A chunk that cannot be written would leave a silent gap in the visit: the recorder says so once
// on its stream and takes nothing more; what was written stays, with a valid header.
TEST_F(PcmRecorderTest, AFailedWriteEndsTheCaptureWithOneErrorOnTheStream) {
  auto repo = std::make_shared<FlakyRepo>();
  recorder = makeRecorder(repo);
  LogCapture log;
  QList<QByteArray> streamed;
  QStringList errors;
  auto sub = recorder->pcmStream().listen([&](const QByteArray& b) { streamed << b; },
                                          [&](std::exception_ptr e) { errors << describeError(e); });
  runTask(recorder->start(path));
  mic->push("aa");
  *repo->failWrites = true;
  mic->push("xxxx");
  *repo->failWrites = false;
  // Writes work again by now, yet this chunk must be dropped too: taking it would join "aa" and
  // "bb" with the lost bytes missing between them. The working device also lets the stop patch the
  // header.
  mic->push("bb");
  // Waits for the error instead of expecting it to be there as soon as the push returns.
  ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
  runTask(recorder->stop());
  EXPECT_EQ(streamed, QList<QByteArray>({"aa"}));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("The recording could not be written: ")) << errors[0].toStdString();
  EXPECT_EQ(log.startingWith("PcmRecorder write failed: ").size(), 1);
  // The failed four bytes are not counted, so the patched header says 2 and matches the samples
  // that were kept.
  EXPECT_EQ(recorder->bytesWritten(), 2);
  EXPECT_EQ(*repo->contents, PcmAudioFormatRepo::wavHeader(2) + "aa");
  EXPECT_FALSE(QFileInfo::exists(path));  // the repo decides where files go
}

TEST_F(PcmRecorderTest, PermissionDeniedFailsTheStartAndOpensNothing) {
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous take");
  }
  // A refusal can come as a plain no or as an exception from the permission call; both must end in
  // the same PreconditionError.
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    mic->permission = false;
    mic->permissionThrows = throws;
    try {
      runTask(recorder->start(path));
      FAIL() << "the start went through";
    } catch (const PreconditionError& e) {
      EXPECT_EQ(e.message(), "Microphone permission denied");
    }
    EXPECT_FALSE(recorder->isStarted());
    EXPECT_EQ(mic->listens, 0);
    // The earlier take survives because permission is settled before the file is opened, which
    // would have replaced it.
    EXPECT_EQ(readAll(path), "previous take");
    EXPECT_EQ(runTask(recorder->stop()), std::nullopt);
  }
  // Once allowed, the same recorder starts.
  mic->permission = true;
  mic->permissionThrows = false;
  runTask(recorder->start(path));
  EXPECT_TRUE(recorder->isStarted());
}

// A crash mid-visit must not leave a file whose header says it is empty: the header follows the
// samples every 3 s while the recording goes on.
TEST_F(PcmRecorderTest, TheHeaderFollowsTheSamplesEveryThreeSeconds) {
  runTask(recorder->start(path));
  // A chunk of 3200 bytes is 0.1 s, so 29 of them make 92800 bytes, just short of the 96000 that 3
  // s take. The thirtieth reaches it and triggers the patch.
  for (int i = 0; i < 29; ++i) mic->push(chunk(3200, 'a'));
  EXPECT_EQ(u32At(readAll(path), 40), 0u);  // 2.9 s
  mic->push(chunk(3200, 'a'));
  QByteArray wav = readAll(path);
  EXPECT_EQ(wav.size(), 44 + 96000);
  EXPECT_EQ(wav.left(44), PcmAudioFormatRepo::wavHeader(96000));
  for (int i = 0; i < 31; ++i) mic->push(chunk(3200, 'b'));
  wav = readAll(path);
  // 61 chunks are in by now, 195200 bytes, but the last patch came at the sixtieth, with 192000.
  // The header trails the samples until the stop writes the final length.
  EXPECT_EQ(wav.left(44), PcmAudioFormatRepo::wavHeader(192000));
  EXPECT_EQ(wav.mid(44 + 96000, 1), "b");  // the samples go on after the patch, not over it
  runTask(recorder->stop());
  EXPECT_EQ(readAll(path).left(44), PcmAudioFormatRepo::wavHeader(195200));
}

// The host opens the device after the listen; until it answers the recording has not started.
TEST_F(PcmRecorderTest, ADeviceThatOpensLateDecidesTheStart) {
  mic->opensAtOnce = false;
  // The timer has to be set before `runTask`, which does not return until the start completes, and
  // the start is waiting for this very chunk.
  QTimer::singleShot(30, [this] { mic->push("first!"); });
  Task<void> starting = recorder->start(path);
  runTask(std::move(starting));
  EXPECT_TRUE(recorder->isStarted());
  EXPECT_EQ(recorder->bytesWritten(), 6);  // the chunk that opened it is the visit's first
  runTask(recorder->stop());
  EXPECT_EQ(readAll(path), PcmAudioFormatRepo::wavHeader(6) + "first!");
}

TEST_F(PcmRecorderTest, ADeviceThatOpensLateAndRefusesFailsTheStart) {
  mic->opensAtOnce = false;
  QList<QString> errors;
  auto sub = recorder->pcmStream().listen([](const QByteArray&) {},
                                          [&](std::exception_ptr e) { errors << describeError(e); });
  QTimer::singleShot(30, [this] { mic->refuse("the input device did not open"); });
  try {
    runTask(recorder->start(path));
    FAIL() << "the start went through";
  } catch (const AppException& e) {
    // The reason given by the microphone is kept and put after the recorder's own prefix.
    EXPECT_EQ(e.message(), "The microphone did not open: the input device did not open");
  }
  EXPECT_FALSE(recorder->isStarted());
  EXPECT_TRUE(errors.isEmpty());  // the start's caller has the failure
  EXPECT_EQ(readAll(path), PcmAudioFormatRepo::wavHeader(0));  // closed; the owner removes it
}

TEST_F(PcmRecorderTest, LogsTheFirstChunksAndEveryFiftieth) {
  LogCapture log;
  runTask(recorder->start(path));
  // Of 100 chunks, numbers 1, 2, 3, 50 and 100 are logged, so a long recording doesn't flood the
  // log.
  for (int i = 0; i < 100; ++i) mic->push(chunk(2, 'c'));
  runTask(recorder->stop());
  EXPECT_EQ(log.startingWith("🎤 PcmRecorder chunk #"),
            QStringList({"🎤 PcmRecorder chunk #1: 2 bytes", "🎤 PcmRecorder chunk #2: 2 bytes",
                         "🎤 PcmRecorder chunk #3: 2 bytes", "🎤 PcmRecorder chunk #50: 2 bytes",
                         "🎤 PcmRecorder chunk #100: 2 bytes"}));
  EXPECT_EQ(log.startingWith("🎤 PcmRecorder(desktop): starting (16000 Hz mono PCM16)").size(), 1);
  EXPECT_EQ(log.startingWith("🎤 PcmRecorder: started").size(), 1);
}

TEST_F(PcmRecorderTest, StartsAgainWithANewFileAndStartTwiceDoesNothing) {
  runTask(recorder->start(path));
  // Ignored as a whole: the running recording keeps its path, and no file is created at the new
  // one.
  runTask(recorder->start(dir.filePath("other.wav")));  // already started
  mic->push("one1");
  runTask(recorder->stop());
  const QString second = dir.filePath("second.wav");
  runTask(recorder->start(second));
  mic->push("two2two2");
  // The path comes from the latest start, not from the first.
  EXPECT_EQ(runTask(recorder->stop()), std::optional<QString>(second));
  EXPECT_EQ(readAll(path).mid(44), "one1");
  EXPECT_EQ(readAll(second).mid(44), "two2two2");
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("other.wav")));
  EXPECT_EQ(mic->created, 1);  // one platform recorder for the recorder's life
}

TEST_F(PcmRecorderTest, TheStreamHasNoBufferAndDisposeEndsIt) {
  runTask(recorder->start(path));
  mic->push("early");
  QList<QByteArray> late;
  bool done = false;
  // This listener joins after "early" was pushed and is not given it afterwards; it sees "later"
  // and then the end of the stream.
  auto sub = recorder->pcmStream().listen([&](const QByteArray& b) { late << b; }, {}, [&] { done = true; });
  mic->push("later");
  runTask(recorder->dispose());
  EXPECT_EQ(late, QList<QByteArray>({"later"}));
  EXPECT_TRUE(done);
  // Disposing during a recording stops the microphone first and releases it after that.
  EXPECT_EQ(mic->calls.mid(mic->calls.size() - 2), QStringList({"stop", "dispose"}));
  // Both chunks are in the file, 5 + 5 = 10 bytes, although the late listener got one of them. The
  // header holds the full length even though no stop was called.
  EXPECT_EQ(u32At(readAll(path), 40), 10u);
}

TEST_F(PcmRecorderTest, MicrophoneErrorsAndTheStreamEndAreLogged) {
  LogCapture log;
  runTask(recorder->start(path));
  mic->push("ab");
  mic->chunks.addError(std::make_exception_ptr(AppException("device unplugged")));
  mic->push("cd");  // the recording goes on after an error
  // The microphone's stream ends before the stop. That is logged with the number of chunks, and
  // the stop afterwards still leaves a complete file.
  mic->chunks.close();
  EXPECT_EQ(log.startingWith("PcmRecorder(desktop) mic error: "),
            QStringList({"PcmRecorder(desktop) mic error: device unplugged"}));
  EXPECT_EQ(log.startingWith("🎤 PcmRecorder(desktop) stream done"),
            QStringList({"🎤 PcmRecorder(desktop) stream done (chunks=2)"}));
  runTask(recorder->stop());
  EXPECT_EQ(readAll(path).mid(44), "abcd");
}

}  // namespace pcm_recorder_test
