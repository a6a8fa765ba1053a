/*
 * Pins the byte layout of the WAV files, the rounding of samples and times, the names of dictation
 * files and the life of an open recording. The format functions are pure, so they are checked with
 * tables of inputs and results around the rounding and overflow limits. The file tests start a
 * recording with a header for zero bytes, append audio, and then write the final header over the
 * first one at closing. After that the file takes no more writes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <limits>

#include "recording/dictation_audio_repo.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/pcm_recording_repo.h"
#include "recording/precondition_error.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace pcm_audio_format_repo_test {

namespace {
// These readers take the bytes as little-endian on any machine and don't check the offset, so the
// array must be long enough.
quint32 u32At(const QByteArray& b, int offset) { return qFromLittleEndian<quint32>(b.constData() + offset); }
quint16 u16At(const QByteArray& b, int offset) { return qFromLittleEndian<quint16>(b.constData() + offset); }
qint16 s16At(const QByteArray& b, int offset) { return qFromLittleEndian<qint16>(b.constData() + offset); }
}  // namespace

TEST(PcmAudioFormatRepo, HeaderLayout) {
  const QByteArray h = PcmAudioFormatRepo::wavHeader(80000);
  // Stops the test if the header is short, because the reads below go up to byte 43.
  ASSERT_EQ(h.size(), 44);
  EXPECT_EQ(h.mid(0, 4), "RIFF");
  // The RIFF size leaves out its own 8 bytes: 80000 + 44 - 8 = 80036.
  EXPECT_EQ(u32At(h, 4), 80036u);
  EXPECT_EQ(h.mid(8, 4), "WAVE");
  EXPECT_EQ(h.mid(12, 4), "fmt ");
  EXPECT_EQ(u32At(h, 16), 16u);
  EXPECT_EQ(u16At(h, 20), 1u);
  EXPECT_EQ(u16At(h, 22), 1u);
  EXPECT_EQ(u32At(h, 24), 16000u);
  // Bytes a second: 16000 samples of 2 bytes on one channel.
  EXPECT_EQ(u32At(h, 28), 32000u);
  EXPECT_EQ(u16At(h, 32), 2u);
  EXPECT_EQ(u16At(h, 34), 16u);
  EXPECT_EQ(h.mid(36, 4), "data");
  EXPECT_EQ(u32At(h, 40), 80000u);
}

TEST(PcmAudioFormatRepo, LengthFieldsKeepTheLow32BitsWithoutClamping) {
  struct Case {
    qint64 length;
    quint32 riff;
    quint32 data;
  } cases[] = {
      {0, 36, 0},
      {0xFFFFFFFFll, 35, 0xFFFFFFFFu},           // + 36 wraps
      {0x100000000ll + 10, 46, 10},              // above 4 GiB
      {0xFFFFFFDCll, 0, 0xFFFFFFDCu},            // exactly wraps to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // An overlong recording gets a header instead of an error. 4 GiB + 10 bytes keeps 10 as its
    // data size, and 10 + 36 = 46 as its RIFF size.
    const QByteArray h = PcmAudioFormatRepo::wavHeader(c.length);
    EXPECT_EQ(u32At(h, 4), c.riff);
    EXPECT_EQ(u32At(h, 40), c.data);
  }
}

TEST(PcmAudioFormatRepo, WavFromPcmBytes) {
  // The length is given explicitly, so that the bytes are taken by count and not up to a zero
  // byte.
  const QByteArray pcm("\x01\x02\x03\x04", 4);
  const QByteArray wav = PcmAudioFormatRepo::wavFromPcmBytes(pcm);
  EXPECT_EQ(wav.size(), 48);
  EXPECT_EQ(u32At(wav, 40), 4u);
  EXPECT_EQ(wav.mid(44), pcm);
}

TEST(PcmAudioFormatRepo, Float32ToPcm16Wav) {
  // Input is limited to -1 to 1 and scaled by 32767, so -32768 never comes out: -2.0 gives -32767.
  // NaN ends up at the upper limit.
  struct Case {
    float in;
    qint16 out;
  } cases[] = {
      {0.5f, 16384},  // 16383.5 rounds away from zero
      {-0.5f, -16384},
      {-2.0f, -32767},
      {1.0f, 32767},
      {2.0f, 32767},
      {0.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 32767},
      {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32767},
  };
  std::vector<float> in;
  for (const Case& c : cases) in.push_back(c.in);
  const QByteArray wav = PcmAudioFormatRepo::float32ToPcm16Wav(in);
  ASSERT_EQ(wav.size(), 44 + 2 * static_cast<int>(in.size()));
  // Nine samples of two bytes give a data size of 18.
  EXPECT_EQ(u32At(wav, 40), 2 * in.size());
  for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(s16At(wav, 44 + 2 * static_cast<int>(i)), cases[i].out) << i;

  const std::vector<float> documented{0.5f, -2.0f, 1.0f};
  const QByteArray three = PcmAudioFormatRepo::float32ToPcm16Wav(documented);
  EXPECT_EQ(u32At(three, 40), 6u);
  EXPECT_EQ(s16At(three, 44), 16384);
  EXPECT_EQ(s16At(three, 46), -32767);
  EXPECT_EQ(s16At(three, 48), 32767);
}

TEST(PcmAudioFormatRepo, TimeConversions) {
  EXPECT_EQ(PcmAudioFormatRepo::secondsToSamples(2.5), 40000);
  EXPECT_EQ(PcmAudioFormatRepo::secondsToSamples(0.00003125), 1);  // 0.5 sample, away from zero
  EXPECT_EQ(PcmAudioFormatRepo::secondsToSamples(-0.00003125), -1);
  // 0.48 of a sample, just under the half, so it rounds to none.
  EXPECT_EQ(PcmAudioFormatRepo::secondsToSamples(0.00003), 0);

  // 16 samples make a millisecond, so 8 are exactly half and round away from zero, while 7 give
  // 0.4375 and round to 0.
  EXPECT_EQ(PcmAudioFormatRepo::samplesToMilliseconds(8), 1);  // 0.5 ms
  EXPECT_EQ(PcmAudioFormatRepo::samplesToMilliseconds(7), 0);
  EXPECT_EQ(PcmAudioFormatRepo::samplesToMilliseconds(-8), -1);
  EXPECT_EQ(PcmAudioFormatRepo::samplesToMilliseconds(16000), 1000);

  // 32 bytes make a millisecond, and here the result is rounded down, not to the nearest: 31999
  // bytes are 999.97 ms and give 999. Below zero it also goes down, so -1 byte gives -1, where
  // plain integer division would give 0.
  struct Case {
    qint64 bytes;
    qint64 ms;
  } cases[] = {{32001, 1000}, {32000, 1000}, {31999, 999}, {0, 0}, {1, 0}, {31, 0}, {32, 1}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(PcmAudioFormatRepo::pcm16ByteLengthToMilliseconds(c.bytes), c.ms) << c.bytes;
}

TEST(DictationAudioRepo, FileNamesCarryTheMillisecondsRoundedDown) {
  // Rounding down differs from integer division below zero: -1500500 micros are -1500.5 ms and
  // give -1501, not -1500.
  struct Case {
    qint64 micros;
    const char* name;
  } cases[] = {
      {1500000, "odontogram_dict_1500.wav"},
      {1500999, "odontogram_dict_1500.wav"},
      {0, "odontogram_dict_0.wav"},
      {-1, "odontogram_dict_-1.wav"},
      {-1500500, "odontogram_dict_-1501.wav"},
      {-2000000, "odontogram_dict_-2000.wav"},
  };
  for (const Case& c : cases) {
    const auto time = PreciseDateTime::fromMicrosSinceEpoch(c.micros, Qt::UTC);
    EXPECT_EQ(DictationAudioRepo::localWavFileNameForTimestamp(time), QString::fromLatin1(c.name)) << c.micros;
  }
  // No zone is given here, yet the name is the same as for UTC, since it is built from the time
  // since the epoch.
  const auto t = PreciseDateTime::fromMicrosSinceEpoch(1500000);
  EXPECT_EQ(DictationAudioRepo::localWavPathInDirectoryPath("/data/support", t),
            QDir::toNativeSeparators("/data/support/odontogram_dict_1500.wav"));
}

TEST(PcmWavFile, WritesPatchesAndRefusesWritesOnceClosed) {
  QTemporaryDir dir;
  const QString path = dir.filePath("take.wav");
  {
    // An older, longer file at the same path. It is closed at the end of this block, so its 1000
    // bytes are on disk before the repository opens the path.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(1000, 'x'));
  }
  PcmRecordingRepo repo;
  auto file = runTask(repo.openWavFile(PcmAudioFormatRepo::wavHeader(0), path));
  // 44 and not 1000: opening empties the old file, and the header is already on disk before any
  // audio arrives.
  EXPECT_EQ(QFileInfo(path).size(), 44);
  file->writeChunkSync(QByteArray(10, '\x01'));
  // The new header replaces the first 44 bytes in place and the audio behind it stays, so the file
  // ends at 44 + 10 = 54 bytes.
  file->patchHeaderAndCloseSync(PcmAudioFormatRepo::wavHeader(10));
  file->patchHeaderAndCloseSync(PcmAudioFormatRepo::wavHeader(999));  // closed: nothing
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_EQ(bytes.size(), 54);
  EXPECT_EQ(u32At(bytes, 40), 10u);
  // A second close is ignored, but a write after closing throws, because its audio would otherwise
  // be lost without notice.
  try {
    file->writeChunkSync("ab");
    FAIL() << "a closed file took a write";
  } catch (const PreconditionError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("PCM WAV file is already closed: ") + path);
  }
}

TEST(PcmRecordingRepo, AFolderThatDoesNotExistFailsTheOpen) {
  QTemporaryDir dir;
  PcmRecordingRepo repo;
  // Missing parent folders are not created. The failure comes out of the awaited open, so the
  // caller never gets a file object.
  EXPECT_THROW(runTask(repo.openWavFile(PcmAudioFormatRepo::wavHeader(0), dir.filePath("no/such/a.wav"))),
               AppException);
}

}  // namespace pcm_audio_format_repo_test
