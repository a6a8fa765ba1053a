// PCM to the detector's floats and windows, and the detector settings of each user.
#include <gtest/gtest.h>

#include <ranges>

#include "recording/vad_runtime_repo.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace vad_runtime_repo_test {

namespace {
// Copies the converted range into a vector so that it can be compared and printed as a whole.
std::vector<float> floats(const QByteArray& bytes) {
  std::vector<float> out;
  for (float f : VadRuntimeRepo::floatSamplesFromPcm16(bytes)) out.push_back(f);
  return out;
}
}  // namespace

TEST(VadRuntimeRepo, Pcm16BecomesFloatsDividedBy32768) {
  struct Case {
    QByteArray bytes;
    std::vector<float> samples;
  };
  // The lengths are spelled out because the data contains zero bytes, at which a plain C string
  // would end. Bytes ff 7f are 32767 and 00 80 are -32768, so the results reach -1 but stay just
  // below 1. Dividing by a power of two is exact here, which allows comparing with ==.
  const std::vector<Case> cases = {
      {QByteArray(), {}},
      {QByteArray("\x01", 1), {}},
      {QByteArray("\x00\x00", 2), {0.0f}},
      {QByteArray("\xff\x7f\x00\x80", 4), {32767.0f / 32768.0f, -1.0f}},
      {QByteArray("\xff\xff\x00\x40\x12", 5), {-1.0f / 32768.0f, 0.5f}},  // little-endian; the odd byte ignored
  };
  for (const Case& c : cases) EXPECT_EQ(floats(c.bytes), c.samples) << c.bytes.toHex().toStdString();
  // 1023 bytes hold 511 whole samples and one spare byte.
  EXPECT_EQ(std::ranges::size(VadRuntimeRepo::floatSamplesFromPcm16(QByteArray(1023, '\0'))), 511);
}

TEST(VadRuntimeRepo, APaddedWindowHoldsThePendingSamplesThenZeros) {
  std::vector<float> pending(100, 0.25f);
  // The call empties the vector it is given, so the same samples cannot go into a second window.
  // Here 100 samples are followed by 412 zeros, 512 in all.
  const std::vector<float> window = VadRuntimeRepo::paddedWindow(pending);
  ASSERT_EQ(window.size(), 512u);
  EXPECT_EQ(std::count(window.begin(), window.begin() + 100, 0.25f), 100);
  EXPECT_EQ(std::count(window.begin() + 100, window.end(), 0.0f), 412);
  EXPECT_TRUE(pending.empty());

  std::vector<float> none;
  // With nothing pending the result is still a full window of zeros, not an empty one.
  EXPECT_EQ(VadRuntimeRepo::paddedWindow(none), std::vector<float>(512, 0.0f));
}

TEST(VadRuntimeRepo, SecondsToSamples) {
  EXPECT_EQ(VadRuntimeRepo::secondsToSamples(20), 320000);
  EXPECT_EQ(VadRuntimeRepo::secondsToSamples(0.25), 4000);
  // At 16000 samples a second these are 0.48 and 0.64 samples, so the pair shows rounding to the
  // nearest; cutting off would give 0 for both.
  EXPECT_EQ(VadRuntimeRepo::secondsToSamples(0.00003), 0);
  EXPECT_EQ(VadRuntimeRepo::secondsToSamples(0.00004), 1);
}

TEST(VadRuntimeRepo, DetectorSettingsOfEachUser) {
  struct Case {
    const char* user;
    VadSettings settings;
    float minSilence;
    float maxSpeech;
  };
  // The offline chunker differs from the other two in its shorter closing silence and lower speech
  // limit; the remaining values are common to all three.
  for (const Case& c : {Case{"streaming", VadRuntimeRepo::streamingRecognizerSettings(), 0.5f, 8.0f},
                        Case{"enrolment", VadRuntimeRepo::enrolmentRecorderSettings(), 0.5f, 8.0f},
                        Case{"offline chunker", VadRuntimeRepo::offlineChunkerSettings(), 0.4f, 5.0f}}) {
    // Names the user in each failure message, since the three cases run through the same
    // expectations.
    SCOPED_TRACE(c.user);
    EXPECT_FLOAT_EQ(c.settings.threshold, 0.45f);
    EXPECT_FLOAT_EQ(c.settings.minSilenceSeconds, c.minSilence);
    EXPECT_FLOAT_EQ(c.settings.minSpeechSeconds, 0.25f);
    EXPECT_EQ(c.settings.windowSize, 512);
    EXPECT_FLOAT_EQ(c.settings.maxSpeechSeconds, c.maxSpeech);
    EXPECT_EQ(c.settings.sampleRate, 16000);
    EXPECT_EQ(c.settings.numThreads, 1);
    EXPECT_EQ(c.settings.provider, QStringLiteral("cpu"));
    EXPECT_FALSE(c.settings.debug);
    EXPECT_FLOAT_EQ(c.settings.bufferSeconds, 30.0f);
  }
}

}  // namespace vad_runtime_repo_test
