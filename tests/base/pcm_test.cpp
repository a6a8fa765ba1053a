/*
 * Feeds short byte strings, written in hex, to the PCM conversion and compares the resulting
 * floats exactly, edge lengths included.
 */
#include <gtest/gtest.h>

#include "base/audio/pcm.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace pcm_test {

// Each byte pair is a signed number, low byte first, divided by 32768: "0080" is 0x8000, or
// -32768, giving -1. That divisor is a power of two, so the floats are exact and need no
// tolerance.
TEST(Pcm, SixteenBitLittleEndianSamplesBecomeFloats) {
  struct Case {
    const char* name;
    QByteArray bytes;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"empty", QByteArray(), {}},
      {"most negative", QByteArray::fromHex("0080"), {-1.0f}},
      {"most positive", QByteArray::fromHex("ff7f"), {32767.0f / 32768.0f}},
      {"silence", QByteArray::fromHex("0000"), {0.0f}},
      {"one step below zero", QByteArray::fromHex("ffff"), {-1.0f / 32768.0f}},
      {"low byte first", QByteArray::fromHex("0001"), {256.0f / 32768.0f}},
      {"odd byte dropped", QByteArray::fromHex("0040ff"), {0.5f}},
      {"a single byte", QByteArray::fromHex("7f"), {}},
      {"order kept", QByteArray::fromHex("00c00040"), {-0.5f, 0.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pcm::pcm16ToFloat32(c.bytes), c.expected);
  }
}

}  // namespace pcm_test
